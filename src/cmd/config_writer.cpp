#include "cmd/add.h"

namespace cmd {

void configWriter(const std::vector<std::string>&) {}

}  // namespace cmd
