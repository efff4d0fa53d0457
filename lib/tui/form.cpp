#include "form.h"

#include <algorithm>
#include <variant>

#include "input.h"
#include "text/grapheme.h"
#include "text/utf8.h"

namespace tui {

// --- building ------------------------------------------------------------

void Form::setTitle(std::string title) { title_ = std::move(title); }

void Form::addTextField(std::string label, int width, char32_t mask) {
  fields_.emplace_back(std::move(label), width, mask);
  views_.push_back(0);
}

void Form::addButton(std::string label, std::function<void()> action) {
  buttons_.push_back({std::move(label), std::move(action)});
}

void Form::setText(int field, std::string text) {
  fields_[field].setText(std::move(text));
  views_[field] = 0;
}

std::vector<std::string> Form::fieldTexts() const {
  std::vector<std::string> texts;
  texts.reserve(fields_.size());
  for (const TextField& field : fields_) texts.push_back(field.text());
  return texts;
}

void Form::wipeTexts() {
  for (TextField& field : fields_) field.wipeText();
  std::fill(views_.begin(), views_.end(), 0);
}

int Form::focus() const { return focus_; }

// --- events --------------------------------------------------------------

bool Form::handle(const Event& event) {
  if (const auto* key = std::get_if<KeyEvent>(&event)) return handleKey(*key);
  if (const auto* mouse = std::get_if<MouseEvent>(&event)) return handleMouse(*mouse);
  if (const auto* paste = std::get_if<PasteEvent>(&event)) return handlePaste(*paste);
  const auto& resize = std::get<ResizeEvent>(event);
  width_ = resize.width;
  height_ = resize.height;
  return true;
}

bool Form::setFocus(int index) {
  if (index == focus_) return false;
  focus_ = index;
  return true;
}

bool Form::handleKey(const KeyEvent& key) {
  int count = elementCount();
  if (count == 0) return false;
  if (key.key == Key::ctrl && key.rune == U'c') return false;  // stopping is the application's
  switch (key.key) {
    case Key::tab: return setFocus((focus_ + 1) % count);
    case Key::backtab: return setFocus((focus_ + count - 1) % count);
    case Key::escape: return setFocus(0);
    default: break;
  }
  if (focus_ >= fieldCount()) return key.key == Key::enter && press(focus_ - fieldCount());
  if (key.key == Key::enter) return setFocus((focus_ + 1) % count);
  if (key.key == Key::backspace || (key.key == Key::ctrl && key.rune == U'h'))
    return backspace(focus_);
  return handleFieldKey(fields_[focus_], key);
}

// With the view start then at or after the cursor, the text shows from its
// start again.
bool Form::backspace(int k) {
  if (!fields_[k].backspace()) return false;
  if (views_[k] >= fields_[k].cursor()) views_[k] = 0;
  return true;
}

bool Form::handleFieldKey(TextField& field, const KeyEvent& key) {
  switch (key.key) {
    case Key::rune: return handleRune(field, key);
    case Key::ctrl: return handleCtrl(field, key.rune);
    case Key::left: return key.alt ? field.moveWordLeft() : field.moveLeft();
    case Key::right: return key.alt ? field.moveWordRight() : field.moveRight();
    case Key::home: return field.moveHome();
    case Key::end: return field.moveEnd();
    case Key::del: return field.deleteForward();
    default: return false;  // Up, Down, Insert, pages, function keys and the rest
  }
}

// A paste goes into the focused field as one edit; on a button it does
// nothing, so that pasted text can never press one.
bool Form::handlePaste(const PasteEvent& paste) {
  return focus_ < fieldCount() && fields_[focus_].insert(paste.text);
}

bool Form::handleRune(TextField& field, const KeyEvent& key) {
  if (text::isControl(key.rune) || key.rune > 0x10FFFF ||
      (key.rune >= 0xD800 && key.rune <= 0xDFFF)) {
    return false;
  }
  if (key.alt) {
    switch (key.rune) {
      case U'a': return field.moveHome();
      case U'b': return field.moveWordLeft();
      case U'e': return field.moveEnd();
      case U'f': return field.moveWordRight();
      default: break;  // any other Alt+character types the character
    }
  }
  std::string utf8;
  text::appendUtf8(utf8, key.rune);
  return field.insert(utf8);
}

bool Form::handleCtrl(TextField& field, char32_t letter) {
  switch (letter) {
    case U'a': return field.moveHome();
    case U'e': return field.moveEnd();
    case U'k': return field.deleteToEnd();
    case U'u': return field.deleteAll();
    case U'w': return field.deleteWordBefore();
    default: return false;
  }
}

bool Form::press(int button) {
  if (buttons_[button].action) buttons_[button].action();
  return true;
}

bool Form::handleMouse(const MouseEvent& mouse) {
  Click click = clicks_.feed(mouse);
  if (click.kind != ClickKind::single || click.button != MouseButton::left) return false;
  return clickAt(click.x, click.y);
}

bool Form::clickAt(int x, int y) {
  FormGeometry g = layOut();
  if (x < g.contentLeft || x >= g.contentRight) return false;
  for (int k = 0; k < fieldCount(); ++k) {
    const FieldSlot& slot = g.fields[k];
    if (!slot.shown || y != slot.row) continue;
    bool changed = setFocus(k);
    size_t view = fields_[k].viewStart(views_[k], slot.cells);
    return (x >= slot.cellsX && fields_[k].placeCursorAt(view, x - slot.cellsX)) || changed;
  }
  for (int i = 0; i < buttonCount(); ++i) {
    const ButtonSlot& slot = g.buttons[i];
    if (!slot.shown || y != slot.row || x < slot.x || x >= slot.x + slot.width) continue;
    setFocus(fieldCount() + i);
    return press(i);
  }
  return false;
}

// --- drawing -------------------------------------------------------------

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

// Laid out for the size of the last draw or resize, with the focused element in view.
FormGeometry Form::layOut() const {
  int labelColumn = 1;  // the widest label plus one
  for (const TextField& field : fields_)
    labelColumn = std::max(labelColumn, field.labelWidth() + 1);
  int buttonRow = fieldRow(fieldCount());
  int bottom = height_ - inset;
  int shift = scrollFor(focus_ < fieldCount() ? fieldRow(focus_) : buttonRow, bottom);
  auto shown = [&](int row) { return row >= inset && row < bottom; };

  FormGeometry g{inset, width_ - inset, {}, {}};
  int cellsX = inset + labelColumn;
  for (int k = 0; k < fieldCount(); ++k) {
    int row = fieldRow(k) - shift;
    g.fields.push_back({row, shown(row), std::max(0, std::min(labelColumn, width_ - 2 * inset)),
                        cellsX,
                        std::max(0, std::min(fields_[k].width(), g.contentRight - cellsX))});
  }
  int x = inset;
  for (const Button& button : buttons_) {
    int full = text::displayWidth(button.label) + buttonPad;
    int row = buttonRow - shift;
    int width = std::max(0, std::min(full, g.contentRight - x));
    g.buttons.push_back({row, shown(row) && width > 0, x, width});
    x += full + buttonGap;
  }
  return g;
}

size_t Form::viewStart(int field) const {
  return fields_[field].viewStart(views_[field], layOut().fields[field].cells);
}

void Form::draw(Screen& screen) {
  width_ = screen.width();
  height_ = screen.height();
  FormGeometry g = layOut();
  for (int k = 0; k < fieldCount(); ++k)
    views_[k] = fields_[k].viewStart(views_[k], g.fields[k].cells);
  screen.fill(" ", defaultColor, colors_.background);
  drawFrame(screen);
  drawTitle(screen);
  for (int k = 0; k < fieldCount(); ++k) drawField(screen, g.fields[k], k);
  for (int i = 0; i < buttonCount(); ++i) drawButton(screen, g.buttons[i], i);
  placeCursor(screen, g);
}

void Form::drawFrame(Screen& screen) const {
  int w = width_, h = height_;
  if (w < 2 || h < 2) return;
  int fg = colors_.frame, bg = defaultColor;
  screen.putRun(1, 0, w - 2, "\u2550", fg, bg);
  screen.putRun(1, h - 1, w - 2, "\u2550", fg, bg);
  screen.putColumn(0, 1, h - 2, "\u2551", fg, bg);
  screen.putColumn(w - 1, 1, h - 2, "\u2551", fg, bg);
  screen.put(0, 0, "\u2554", 1, fg, bg);
  screen.put(w - 1, 0, "\u2557", 1, fg, bg);
  screen.put(0, h - 1, "\u255A", 1, fg, bg);
  screen.put(w - 1, h - 1, "\u255D", 1, fg, bg);
}

// Left-aligned over the top line from column 1, in at most width - 2
// columns; a title that does not fit ends in an ellipsis in the last of them.
void Form::drawTitle(Screen& screen) const {
  if (width_ < 4 || height_ < 1) return;
  int room = width_ - 2;
  if (text::displayWidth(title_) <= room) {
    screen.putText(1, 0, title_, 1, 1 + room, colors_.title, defaultColor);
    return;
  }
  screen.putText(1, 0, title_, 1, room, colors_.title, defaultColor);
  screen.put(room, 0, "\u2026", 1, colors_.title, defaultColor);
}

void Form::drawField(Screen& screen, const FieldSlot& slot, int k) const {
  if (!slot.shown) return;
  const TextField& field = fields_[k];
  int left = inset;
  screen.putText(left, slot.row, field.label(), left, left + slot.labelColumns, colors_.label,
                 colors_.background);
  if (slot.cells <= 0) return;
  field.draw(screen, views_[k], slot.cellsX, slot.row, slot.cells, colors_.fieldText,
             colors_.field);
}

void Form::drawButton(Screen& screen, const ButtonSlot& slot, int i) const {
  if (!slot.shown) return;
  bool focused = focus_ == fieldCount() + i;
  int fg = focused ? colors_.button : colors_.buttonLabel;
  int bg = focused ? colors_.buttonLabel : colors_.button;
  const Button& button = buttons_[i];
  screen.putRun(slot.x, slot.row, slot.width, " ", fg, bg);
  // Centred, also in a button narrowed below its label: then the label loses
  // columns on both sides, the odd one on the right.
  int offset = (slot.width - text::displayWidth(button.label)) / 2;
  screen.putText(slot.x + offset, slot.row, button.label, slot.x, slot.x + slot.width, fg, bg);
}

// In the focused field at its cursor; hidden while a button has the focus.
void Form::placeCursor(Screen& screen, const FormGeometry& g) const {
  screen.hideCursor();
  if (focus_ >= fieldCount()) return;
  const FieldSlot& slot = g.fields[focus_];
  if (!slot.shown || slot.cells <= 0) return;
  screen.showCursor(slot.cellsX + fields_[focus_].cursorColumn(views_[focus_]), slot.row);
}

}  // namespace tui
