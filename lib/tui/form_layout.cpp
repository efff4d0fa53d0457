#include "form_layout.h"

#include <algorithm>

namespace tui {

namespace {

constexpr int kInset = 2;      // frame plus margin, on every side
constexpr int kButtonPad = 4;  // a button is this much wider than its label
constexpr int kButtonGap = 1;

int fieldRow(int k) { return kInset + 2 * k; }

// Rows to move every element up by so that the focused row `y` shows above
// `bottom`, the first row below the content area.
int scrollFor(int y, int bottom) {
  if (y + 1 <= bottom) return 0;
  int shift = y + 1 - bottom;
  if (y - shift < kInset) shift = y - kInset;
  return shift;
}

}  // namespace

void layOutForm(const FormShape& shape, int width, int height, int focus, FormGeometry& out) {
  int fieldCount = static_cast<int>(shape.fieldWidths.size());
  int buttonRow = fieldRow(fieldCount);
  int bottom = height - kInset;
  int focusRow = focus < fieldCount ? fieldRow(focus) : buttonRow;
  int shift = scrollFor(focusRow, bottom);
  auto shown = [&](int row) { return row >= kInset && row < bottom; };

  out.width = width;
  out.height = height;
  out.contentLeft = kInset;
  out.contentRight = width - kInset;
  out.fields.resize(shape.fieldWidths.size());
  int cellsX = kInset + shape.labelColumn;
  for (int k = 0; k < fieldCount; ++k) {
    FieldSlot& slot = out.fields[k];
    slot.row = fieldRow(k) - shift;
    slot.shown = shown(slot.row);
    slot.labelColumns = std::max(0, std::min(shape.labelColumn, width - 2 * kInset));
    slot.cellsX = cellsX;
    slot.cells = std::max(0, std::min(shape.fieldWidths[k], out.contentRight - cellsX));
  }

  out.buttons.resize(shape.buttonWidths.size());
  int x = kInset;
  for (size_t i = 0; i < shape.buttonWidths.size(); ++i) {
    ButtonSlot& slot = out.buttons[i];
    int full = shape.buttonWidths[i] + kButtonPad;
    slot.row = buttonRow - shift;
    slot.x = x;
    slot.width = std::max(0, std::min(full, out.contentRight - x));
    slot.shown = shown(slot.row) && slot.width > 0;
    x += full + kButtonGap;
  }
}

}  // namespace tui
