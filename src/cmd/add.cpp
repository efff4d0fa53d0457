#include "cmd/add.h"

#include "cmd/form.h"
#include "cmd/root.h"

namespace cmd {

cli::Command addCmd("add", "A brief description of your command",
                    std::string(commandDescriptionStart) + aboutPellorin,
                    [](cli::Command&, const std::vector<std::string>&) { loadForm(); });

}  // namespace cmd
