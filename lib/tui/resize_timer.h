// When to redraw after window-size changes. Every change is redrawn at once;
// a change that comes within 50 ms of the previous redraw also gets one more
// redraw 50 ms later (replacing one still pending), so a burst of changes
// always ends drawn at the final size. Times are milliseconds on one clock.
#pragma once

#include <cstdint>
#include <optional>

namespace tui {

class ResizeTimer {
 public:
  static constexpr std::int64_t delayMs = 50;

  // A size change at `now`; call before its own redraw.
  void changed(std::int64_t now);
  // Any redraw at `now`.
  void redrawn(std::int64_t now) { lastRedraw_ = now; }

  // How long an event loop may wait at `now`: -1 for as long as it likes, 0
  // when the follow-up redraw is due, else the milliseconds until it is.
  int waitMs(std::int64_t now) const;

  // True when the follow-up redraw is due at `now`; it is then no longer pending.
  bool takeDue(std::int64_t now);

 private:
  std::optional<std::int64_t> lastRedraw_;
  std::optional<std::int64_t> pending_;
};

}  // namespace tui
