#include "click.h"

namespace tui {

namespace {

bool isClickButton(MouseButton b) {
  return b == MouseButton::left || b == MouseButton::middle || b == MouseButton::right;
}

}  // namespace

Click ClickTracker::feed(const MouseEvent& event) {
  if (event.press) {
    // A drag reports the held button again: only the first press marks the cell.
    if (isClickButton(event.button) && event.button != down_) {
      down_ = event.button;
      downX_ = event.x;
      downY_ = event.y;
    }
    return {};  // movement and wheel steps are no clicks
  }
  // A release; terminals that cannot tell which button was released send none.
  if (down_ == MouseButton::none || (event.button != down_ && event.button != MouseButton::none)) {
    return {};
  }
  MouseButton button = down_;
  down_ = MouseButton::none;
  if (event.x != downX_ || event.y != downY_) return {};
  if (counted_ && event.timeMs - countedMs_ <= doubleClickMs_) {
    counted_ = false;
    return {ClickKind::doubled, button, event.x, event.y};
  }
  counted_ = true;
  countedMs_ = event.timeMs;
  return {ClickKind::single, button, event.x, event.y};
}

}  // namespace tui
