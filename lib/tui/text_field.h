// One line of editable text for a form: the text, a cursor and a view start
// (the first character shown when the text is wider than its cells), all as
// byte positions on grapheme cluster boundaries. The display width and the
// code point count are kept up to date on every edit, so no key and no draw
// has to measure the whole text: their cost depends on the edit and on the
// cells shown, not on the length of the text. The text lives in a gap buffer
// whose gap follows the edits, so an edit anywhere costs what it would at the
// end: only the bytes between the last edit and this one move.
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
  int labelWidth() const { return labelWidth_; }
  int width() const { return width_; }
  // The whole text, built again only after an edit.
  const std::string& text() const;
  size_t cursor() const { return cursor_; }
  size_t viewStart() const { return view_; }
  // Counts the changes of the text, so that a drawer can tell it is unchanged.
  unsigned long long edits() const { return edits_; }

  // Columns of the shown text (masked or not), whole or between two boundaries.
  long long shownWidth() const;
  int shownWidth(size_t from, size_t to) const;

  // Overwrites the text's memory and leaves the field empty.
  void wipeText();

  // Replaces the text; the cursor goes to its end and the view start to 0.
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

  // Lets the view start follow the cursor for a field of `cells` columns: 0
  // when the whole text and the cursor after it fit, otherwise far enough right that the cursor
  // stands within the cells. With no cells it only keeps the view start from
  // lying after the cursor.
  void followCursor(int cells);
  // Columns from the view start to the cursor: where the cursor stands.
  int cursorColumn() const;
  // Puts the cursor on the cluster that covers `column` counting from the
  // view start, or at the end when the column lies right of the text.
  bool placeCursorAt(int column);

  // Draws the shown text from the view start into `cells` columns from (x, y)
  // and blanks the cells after it.
  void draw(Screen& screen, int x, int y, int cells, int fg, int bg) const;

 private:
  std::optional<size_t> wordStartBefore(size_t pos) const;
  std::optional<size_t> wordEndAfter(size_t pos) const;
  bool isSpaceAt(size_t pos) const;
  bool setCursor(size_t pos);
  void erase(size_t from,
             size_t to);  // keeps the view start on a boundary; the caller sets the cursor
  size_t boundaryAtOrAfter(size_t pos) const;
  // The gap buffer: logical positions below gap_ sit at the same index of
  // buf_, the rest gapEnd_ - gap_ bytes further on. Moving the gap changes no
  // logical position, so the const members may move it.
  size_t size() const { return buf_.size() - (gapEnd_ - gap_); }
  char at(size_t pos) const { return buf_[pos < gap_ ? pos : pos + (gapEnd_ - gap_)]; }
  std::string_view before() const { return {buf_.data(), gap_}; }
  std::string_view after() const { return {buf_.data() + gapEnd_, buf_.size() - gapEnd_}; }
  std::string_view range(size_t from, size_t to) const;
  void moveGap(size_t pos) const;
  void reserveGap(size_t bytes);
  size_t nextAt(size_t pos) const;
  size_t prevAt(size_t pos) const;
  size_t startAt(size_t pos) const;
  std::string_view textBefore(size_t pos) const;
  std::string_view textFromView() const;
  int columnsOf(std::string_view part) const;
  size_t startShowingCursor(int cells) const;
  int drawText(std::string_view shown, Screen& screen, int x, int y, int end, int fg, int bg) const;
  int drawMasked(std::string_view shown, Screen& screen, int x, int y, int end, int fg,
                 int bg) const;

  // The state the last followCursor left, which a second call would keep.
  struct Followed {
    unsigned long long edits = ~0ULL;
    size_t cursor = 0;
    size_t view = 0;
    int cells = 0;
    bool operator==(const Followed&) const = default;
  };

  std::string label_;
  int labelWidth_;
  int width_;
  char32_t mask_;
  std::string maskText_;
  int maskColumns_;

  mutable std::string buf_;
  mutable size_t gap_ = 0;
  mutable size_t gapEnd_ = 0;
  mutable std::string flat_;                      // text() as last built
  mutable unsigned long long flatEdits_ = ~0ULL;  // edits_ when flat_ was built
  size_t cursor_ = 0;
  size_t view_ = 0;
  long long columns_ = 0;  // display width of the text
  long long points_ = 0;   // code points in the text
  unsigned long long edits_ = 0;
  Followed followed_;
};

}  // namespace tui
