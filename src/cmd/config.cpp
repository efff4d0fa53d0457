#include "cmd/root.h"

namespace cmd {

void initConfig() { directoryInit(); }

}  // namespace cmd
