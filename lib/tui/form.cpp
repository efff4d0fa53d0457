#include "form.h"

#include <algorithm>
#include <variant>

#include "input.h"
#include "text/grapheme.h"
#include "text/utf8.h"

namespace tui {

// --- building ------------------------------------------------------------

void Form::setTitle(std::string title) {
  title_ = std::move(title);
  titleWidth_ = text::displayWidth(title_);
}

void Form::addTextField(std::string label, int width, char32_t mask) {
  fields_.emplace_back(std::move(label), width, mask);
  fieldWidths_.push_back(width);
  labelColumn_ = std::max(labelColumn_, fields_.back().labelWidth() + 1);
}

void Form::addButton(std::string label, std::function<void()> action) {
  int width = text::displayWidth(label);
  buttons_.push_back({std::move(label), width, std::move(action)});
  buttonWidths_.push_back(width);
}

std::vector<std::string> Form::fieldTexts() const {
  std::vector<std::string> texts;
  texts.reserve(fields_.size());
  for (const TextField& field : fields_) texts.push_back(field.text());
  return texts;
}

void Form::wipeTexts() {
  for (TextField& field : fields_) field.wipeText();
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
  bool changed = handleFieldKey(fields_[focus_], key);
  if (changed) follow(focus_);
  return changed;
}

// The view start follows the cursor at once, as a draw after the key would
// have it, so that keys handled together before one draw end the same way.
void Form::follow(int k) {
  layOut(width_, height_);
  fields_[k].followCursor(geometry_.fields[k].cells);
}

bool Form::handleFieldKey(TextField& field, const KeyEvent& key) {
  switch (key.key) {
    case Key::rune: return handleRune(field, key);
    case Key::ctrl: return handleCtrl(field, key.rune);
    case Key::left: return key.alt ? field.moveWordLeft() : field.moveLeft();
    case Key::right: return key.alt ? field.moveWordRight() : field.moveRight();
    case Key::home: return field.moveHome();
    case Key::end: return field.moveEnd();
    case Key::backspace: return field.backspace();
    case Key::del: return field.deleteForward();
    default: return false;  // Up, Down, Insert, pages, function keys and the rest
  }
}

// A paste goes into the focused field as one edit; on a button it does
// nothing, so that pasted text can never press one. Like a typed key, its
// text is held to the typed-text rule here too, whoever made the event.
bool Form::handlePaste(const PasteEvent& paste) {
  if (focus_ >= fieldCount()) return false;
  std::string text = text::typedText(paste.text);
  if (text.empty() || !fields_[focus_].insert(text)) return false;
  follow(focus_);
  return true;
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
    case U'h': return field.backspace();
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
  layOut(width_, height_);
  const FormGeometry& g = geometry_;
  if (x < g.contentLeft || x >= g.contentRight) return false;
  for (int k = 0; k < fieldCount(); ++k) {
    const FieldSlot& slot = g.fields[k];
    if (!slot.shown || y != slot.row) continue;
    bool changed = setFocus(k);
    if (x >= slot.cellsX && fields_[k].placeCursorAt(x - slot.cellsX)) {
      follow(k);
      changed = true;
    }
    return changed;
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

void Form::layOut(int width, int height) {
  FormShape shape{labelColumn_, fieldWidths_, buttonWidths_};
  layOutForm(shape, width, height, focus_, geometry_);
}

void Form::draw(Screen& screen) {
  width_ = screen.width();
  height_ = screen.height();
  layOut(width_, height_);
  screen.fill(" ", defaultColor, colors_.background);
  drawFrame(screen);
  drawTitle(screen);
  for (int k = 0; k < fieldCount(); ++k) drawField(screen, k);
  for (int i = 0; i < buttonCount(); ++i) drawButton(screen, i);
  placeCursor(screen);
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
  if (titleWidth_ <= room) {
    screen.putText(1, 0, title_, 1, 1 + room, colors_.title, defaultColor);
    return;
  }
  screen.putText(1, 0, title_, 1, room, colors_.title, defaultColor);
  screen.put(room, 0, "\u2026", 1, colors_.title, defaultColor);
}

void Form::drawField(Screen& screen, int k) {
  const FieldSlot& slot = geometry_.fields[k];
  if (!slot.shown) return;
  TextField& field = fields_[k];
  int left = geometry_.contentLeft;
  screen.putText(left, slot.row, field.label(), left, left + slot.labelColumns, colors_.label,
                 colors_.background);
  if (slot.cells <= 0) return;
  field.followCursor(slot.cells);
  field.draw(screen, slot.cellsX, slot.row, slot.cells, colors_.fieldText, colors_.field);
}

void Form::drawButton(Screen& screen, int i) const {
  const ButtonSlot& slot = geometry_.buttons[i];
  if (!slot.shown) return;
  bool focused = focus_ == fieldCount() + i;
  int fg = focused ? colors_.button : colors_.buttonLabel;
  int bg = focused ? colors_.buttonLabel : colors_.button;
  const Button& button = buttons_[i];
  screen.putRun(slot.x, slot.row, slot.width, " ", fg, bg);
  // Centred, also in a button narrowed below its label: then the label loses
  // columns on both sides, the odd one on the right.
  int offset = (slot.width - button.labelWidth) / 2;
  screen.putText(slot.x + offset, slot.row, button.label, slot.x, slot.x + slot.width, fg, bg);
}

// In the focused field at its cursor; hidden while a button has the focus.
void Form::placeCursor(Screen& screen) const {
  screen.hideCursor();
  if (focus_ >= fieldCount()) return;
  const FieldSlot& slot = geometry_.fields[focus_];
  if (!slot.shown || slot.cells <= 0) return;
  screen.showCursor(slot.cellsX + fields_[focus_].cursorColumn(), slot.row);
}

}  // namespace tui
