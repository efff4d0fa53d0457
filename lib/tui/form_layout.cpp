#include "form_layout.h"

#include <algorithm>

namespace tui {

namespace {

constexpr int inset = 2;      // frame plus margin, on every side
constexpr int buttonPad = 4;  // a button is this much wider than its label
constexpr int buttonGap = 1;

int fieldRow(int k) { return inset + 2 * k; }

// Rows to move every element up by so that the focused row `y` shows above
// `bottom`, the first row below the content area.
int scrollFor(int y, int bottom) {
  if (y + 1 <= bottom) return 0;
  int shift = y + 1 - bottom;
  if (y - shift < inset) shift = y - inset;
  return shift;
}

}  // namespace

void layOutForm(const FormShape& shape, int width, int height, int focus, FormGeometry& out) {
  int fieldCount = static_cast<int>(shape.fieldWidths.size());
  int buttonRow = fieldRow(fieldCount);
  int bottom = height - inset;
  int focusRow = focus < fieldCount ? fieldRow(focus) : buttonRow;
  int shift = scrollFor(focusRow, bottom);
  auto shown = [&](int row) { return row >= inset && row < bottom; };

  out.width = width;
  out.height = height;
  out.contentLeft = inset;
  out.contentRight = width - inset;
  out.fields.resize(shape.fieldWidths.size());
  int cellsX = inset + shape.labelColumn;
  for (int k = 0; k < fieldCount; ++k) {
    FieldSlot& slot = out.fields[k];
    slot.row = fieldRow(k) - shift;
    slot.shown = shown(slot.row);
    slot.labelColumns = std::max(0, std::min(shape.labelColumn, width - 2 * inset));
    slot.cellsX = cellsX;
    slot.cells = std::max(0, std::min(shape.fieldWidths[k], out.contentRight - cellsX));
  }

  out.buttons.resize(shape.buttonWidths.size());
  int x = inset;
  for (size_t i = 0; i < shape.buttonWidths.size(); ++i) {
    ButtonSlot& slot = out.buttons[i];
    int full = shape.buttonWidths[i] + buttonPad;
    slot.row = buttonRow - shift;
    slot.x = x;
    slot.width = std::max(0, std::min(full, out.contentRight - x));
    slot.shown = shown(slot.row) && slot.width > 0;
    x += full + buttonGap;
  }
}

}  // namespace tui
