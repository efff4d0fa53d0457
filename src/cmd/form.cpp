#include "cmd/add.h"

namespace cmd {

void loadForm() {}

}  // namespace cmd
