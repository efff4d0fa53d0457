// A full-screen form widget: text fields (optionally masked) and buttons in a
// frame, as a pure model: it takes events and draws onto a Screen.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "click.h"
#include "event.h"
#include "screen.h"
#include "text_field.h"

namespace tui {

// Where the elements of a form go on a screen of a given size: inside a
// one-cell frame and a one-cell margin, the fields on every other row with
// their labels in a column of their own, the buttons side by side on the row
// after the next, scrolled up so that the focused element stays in view.
struct FieldSlot {
  int row = 0;
  bool shown = false;    // the row lies inside the content area
  int labelColumns = 0;  // columns the label may use, from the content's left edge
  int cellsX = 0;        // first field cell
  int cells = 0;         // field cells drawn (0: none)
};

struct ButtonSlot {
  int row = 0;
  bool shown = false;
  int x = 0;
  int width = 0;  // narrowed to what is left of the content area
};

struct FormGeometry {
  int contentLeft = 0;   // first column of the content area
  int contentRight = 0;  // one past its last column
  std::vector<FieldSlot> fields;
  std::vector<ButtonSlot> buttons;
};

// Palette indexes for each part of the form; defaultColor is the terminal's own.
struct FormColors {
  int frame = palette::white;      // frame lines, on the terminal's background
  int title = palette::yellow;     // on the terminal's background
  int background = palette::gray;  // every cell inside the frame
  int label = palette::yellow;
  int fieldText = palette::white;
  int field = palette::blue;
  int buttonLabel = palette::white;  // a focused button swaps these two
  int button = palette::blue;
};

class Form {
 public:
  // Builders, called before the first event.
  void setTitle(std::string title);
  // A text field of `width` field cells; a masked field shows one `mask` per code point.
  void addTextField(std::string label, int width, char32_t mask = 0);
  void addButton(std::string label, std::function<void()> action);
  // Gives a field a text, with the cursor at its end (index < fieldCount()).
  void setText(int field, std::string text);

  // Handles one event; returns true when something changed that must be redrawn.
  // Ctrl-C is left to the application: the form ignores it.
  bool handle(const Event& event);

  // Lays the form out for the screen's size and draws every cell and the
  // cursor. Remembers the size and each field's view start, so that clicks
  // can be placed until the next draw.
  void draw(Screen& screen);

  // The current texts of the text fields, in the order they were added.
  std::vector<std::string> fieldTexts() const;
  // Overwrites the memory of every field's text and leaves the fields empty.
  void wipeTexts();

  // Index of the focused element: fields first, then buttons.
  int focus() const;

  // Field state, for tests and callers that inspect one field (index < fieldCount()).
  int fieldCount() const { return static_cast<int>(fields_.size()); }
  int buttonCount() const { return static_cast<int>(buttons_.size()); }
  const std::string& text(int field) const { return fields_[field].text(); }
  size_t cursor(int field) const { return fields_[field].cursor(); }
  // The view start the next draw shows.
  size_t viewStart(int field) const;

 private:
  struct Button {
    std::string label;
    std::function<void()> action;
  };

  int elementCount() const { return fieldCount() + buttonCount(); }
  bool setFocus(int index);
  bool handleKey(const KeyEvent& key);
  bool handleFieldKey(TextField& field, const KeyEvent& key);
  bool backspace(int field);
  bool handleRune(TextField& field, const KeyEvent& key);
  bool handlePaste(const PasteEvent& paste);
  bool handleCtrl(TextField& field, char32_t letter);
  bool handleMouse(const MouseEvent& mouse);
  bool clickAt(int x, int y);
  bool press(int button);

  FormGeometry layOut() const;
  void drawFrame(Screen& screen) const;
  void drawTitle(Screen& screen) const;
  void drawField(Screen& screen, const FieldSlot& slot, int k) const;
  void drawButton(Screen& screen, const ButtonSlot& slot, int i) const;
  void placeCursor(Screen& screen, const FormGeometry& g) const;

  std::string title_;
  std::vector<TextField> fields_;
  std::vector<Button> buttons_;
  int focus_ = 0;
  FormColors colors_;

  // What the last draw showed: the size (or that of a resize since), and
  // each field's view start, from which the next draw's follows the cursor.
  int width_ = 0;
  int height_ = 0;
  std::vector<size_t> views_;
  ClickTracker clicks_;
};

}  // namespace tui
