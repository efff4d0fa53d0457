/*
 * Holds one optional deadline: changes set it, takeDue() clears it.
 */
#include "resize_timer.h"

#include <algorithm>

namespace tui {

void ResizeTimer::changed(std::int64_t now) {
  // At a gap of exactly 50 ms, pending_ stays as it was.
  if (lastRedraw_ && now - *lastRedraw_ < delayMs) pending_ = now + delayMs;
}

int ResizeTimer::waitMs(std::int64_t now) const {
  if (!pending_) return -1;
  return static_cast<int>(std::max<std::int64_t>(0, *pending_ - now));
}

bool ResizeTimer::takeDue(std::int64_t now) {
  if (!pending_ || now < *pending_) return false;
  pending_.reset();
  return true;
}

}  // namespace tui
