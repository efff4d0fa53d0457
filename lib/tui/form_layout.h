// Where the elements of a form go on a screen of a given size: inside a
// one-cell frame and a one-cell margin, the fields on every other row with
// their labels in a column of their own, the buttons side by side on the row
// after the next, scrolled up so that the focused element stays in view.
#pragma once

#include <span>
#include <vector>

namespace tui {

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
  int width = 0;
  int height = 0;
  int contentLeft = 2;   // first column of the content area
  int contentRight = 0;  // one past its last column
  std::vector<FieldSlot> fields;
  std::vector<ButtonSlot> buttons;
};

struct FormShape {
  int labelColumn = 0;                // the widest label plus one
  std::span<const int> fieldWidths;   // field cells each field asks for
  std::span<const int> buttonWidths;  // each button's label width
};

// Lays `shape` out on a `width` x `height` screen with element `focus`
// (fields first, then buttons) in view; reuses `out`'s storage.
void layOutForm(const FormShape& shape, int width, int height, int focus, FormGeometry& out);

}  // namespace tui
