// A full-screen form widget: text fields (optionally masked) and buttons in a
// frame, as a pure model: it takes events and draws onto a Screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "event.h"
#include "screen.h"

namespace tui {

class Form {
 public:
  // Builders, called before the first event.
  void setTitle(std::string title);
  // A text field of `width` field cells; a masked field shows one `mask` per code point.
  void addTextField(std::string label, int width, char32_t mask = 0);
  void addButton(std::string label, std::function<void()> action);

  // Handles one event; returns true when something changed that must be redrawn.
  bool handle(const Event& event);

  // Lays the form out for the screen's size and draws every cell and the cursor.
  void draw(Screen& screen);

  // The current texts of the text fields, in the order they were added.
  std::vector<std::string> fieldTexts() const;

  // Index of the focused element: fields first, then buttons.
  int focus() const;
};

}  // namespace tui
