#include "logger/logger.h"

namespace logger {

void Lgr(const Log&) {}

}  // namespace logger
