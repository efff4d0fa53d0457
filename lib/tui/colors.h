// How the 16 palette colours of a Screen show on terminals with fewer colours.
#pragma once

namespace tui {

// A cell's look as a terminal can show it: colours it has (or
// defaultColor) and attributes.
struct TermStyle {
  int fg;
  int bg;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  friend bool operator==(const TermStyle&, const TermStyle&) = default;
};

// The look of palette colours fg/bg (0-15 or defaultColor) on a terminal with
// `colors` colours. 16 or more: unchanged. 8 to 15: a bright colour (8-15)
// becomes its dark twin (index - 8), drawn bold when it is the foreground, so
// gray is black, yellow olive, blue navy, white silver. Fewer than 8: no
// colours; a white or silver background is reverse video and underlined, any
// other coloured background (not black, gray or the default) reverse video.
TermStyle styleFor(int fg, int bg, int colors);

}  // namespace tui
