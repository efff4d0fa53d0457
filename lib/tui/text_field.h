// One line of editable text for a form: the UTF-8 text and a cursor, a byte
// position on a grapheme cluster boundary. What part of the text shows is
// the drawer's: it passes the view start (the first character shown when the
// text is wider than its cells) to the calls that need it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "screen.h"

namespace tui {

class TextField {
 public:
  // A field of `width` cells; with a non-zero `mask` it shows one mask
  // character per code point instead of the text.
  TextField(std::string label, int width, char32_t mask = 0);

  const std::string& label() const { return label_; }
  int labelWidth() const;
  int width() const { return width_; }
  const std::string& text() const { return text_; }
  size_t cursor() const { return cursor_; }

  // Columns of the shown text (masked or not), whole or between two boundaries.
  int shownWidth() const { return shownWidth(0, text_.size()); }
  int shownWidth(size_t from, size_t to) const;

  // Overwrites the text's memory and leaves the field empty.
  void wipeText();

  // Replaces the text; the cursor goes to its end.
  void setText(std::string text);

  // Edits at the cursor; each returns true when the text or the cursor changed.
  bool insert(std::string_view utf8);  // the cursor moves past what was inserted
  bool backspace();                    // the cluster before the cursor
  bool deleteForward();                // the cluster at the cursor
  bool deleteToEnd();
  bool deleteAll();
  bool deleteWordBefore();  // the word before the cursor and the white space after it

  // Cursor moves; each returns true when the cursor moved.
  bool moveLeft();
  bool moveRight();
  bool moveWordLeft();   // to the start of the word before the cursor
  bool moveWordRight();  // past white space, the next word and the white space after it
  bool moveHome();
  bool moveEnd();

  // The view start for a field of `cells` columns, from the one drawn
  // before (`previous`): 0 when the whole text and the cursor after it fit;
  // otherwise the cursor when it lies before `previous`, or `previous` moved
  // right until the cursor stands within the cells. With no cells it only
  // keeps the view start from lying after the cursor.
  size_t viewStart(size_t previous, int cells) const;
  // Columns from the view start `view` to the cursor: where the cursor stands.
  int cursorColumn(size_t view) const { return shownWidth(view, cursor_); }
  // Puts the cursor on the cluster that covers `column` counting from the
  // view start `view`, or at the end when the column lies right of the text.
  bool placeCursorAt(size_t view, int column);

  // Draws the shown text from the view start `view` into `cells` columns
  // from (x, y) and blanks the cells after it.
  void draw(Screen& screen, size_t view, int x, int y, int cells, int fg, int bg) const;

 private:
  int maskWidth() const;
  bool setCursor(size_t pos);
  size_t boundaryAtOrAfter(size_t pos) const;
  size_t backOver(size_t pos, bool space) const;
  std::optional<size_t> wordStartBefore(size_t pos) const;
  std::optional<size_t> wordEndAfter(size_t pos) const;
  int drawMasked(Screen& screen, size_t view, int x, int y, int end, int fg, int bg) const;

  std::string label_;
  int width_;
  std::string mask_;  // UTF-8; empty when the text is shown as it is
  std::string text_;
  size_t cursor_ = 0;
};

}  // namespace tui
