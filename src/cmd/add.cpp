#include "cmd/add.h"

#include <cstdlib>

#include "cmd/form.h"
#include "cmd/prompts.h"
#include "cmd/root.h"

namespace cmd {

cli::Command addCmd("add", "A brief description of your command",
                    std::string(commandDescriptionStart) + aboutPellorin,
                    [](cli::Command&, const std::vector<std::string>&) {
                      if (wantsPrompts(std::getenv("ACCESSIBLE"), std::getenv("TERM"))) {
                        loadPrompts();
                      } else {
                        loadForm();
                      }
                    });

}  // namespace cmd
