// The model wipes its buffers with the kit's own wipe.
#pragma once

#include "sys/wipe.h"

namespace tui {
using sys::wipe;
}  // namespace tui
