// Turns raw mouse events into clicks: a button pressed and released on the
// same cell. A click that comes within a double-click interval of the
// previous counted click (of any button), the interval's last millisecond
// included, is a double click; the click after a double click counts again.
#pragma once

#include <cstdint>

#include "event.h"

namespace tui {

enum class ClickKind { none, single, doubled };

struct Click {
  ClickKind kind = ClickKind::none;
  MouseButton button = MouseButton::none;
  int x = 0;
  int y = 0;
};

class ClickTracker {
 public:
  explicit ClickTracker(std::int64_t doubleClickMs = 500) : doubleClickMs_(doubleClickMs) {}

  // Feeds one event; returns the click it completes, if any.
  Click feed(const MouseEvent& event);

 private:
  std::int64_t doubleClickMs_;
  MouseButton down_ = MouseButton::none;  // the button pressed, until it is released
  int downX_ = 0;
  int downY_ = 0;
  bool counted_ = false;  // a counted click happened, at countedMs_
  std::int64_t countedMs_ = 0;
};

}  // namespace tui
