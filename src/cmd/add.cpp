#include "cmd/add.h"

#include <sys/prctl.h>

#include <cstdlib>

#include "cmd/form.h"
#include "cmd/prompts.h"
#include "cmd/root.h"

namespace cmd {

cli::Command addCmd("add", "A brief description of your command", subcommandDescription,
                    [](cli::Command&, const std::vector<std::string>&) {
                      // The password lives in this process from now on: no
                      // core file, and no other process of the user may read
                      // its memory, until the run ends.
                      prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
                      if (wantsPrompts(std::getenv("ACCESSIBLE"), std::getenv("TERM"))) {
                        loadPrompts();
                      } else {
                        loadForm();
                      }
                    });

}  // namespace cmd
