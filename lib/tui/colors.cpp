#include "colors.h"

#include "screen.h"

namespace tui {
namespace {

bool isBright(int color) { return color >= 8 && color <= 15; }

TermStyle eightColors(int fg, int bg) {
  TermStyle style{isBright(fg) ? fg - 8 : fg, isBright(bg) ? bg - 8 : bg};
  style.bold = isBright(fg);
  return style;
}

// Without colours only the background tells fields and buttons from the
// rest; dark backgrounds are the plain screen.
TermStyle monochrome(int bg) {
  TermStyle style{defaultColor, defaultColor};
  bool dark = bg == defaultColor || bg == palette::black || bg == palette::gray;
  bool light = bg == palette::white || bg == palette::silver;
  style.reverse = !dark;
  style.underline = light;
  return style;
}

}  // namespace

TermStyle styleFor(int fg, int bg, int colors) {
  if (colors >= 16) return TermStyle{fg, bg};
  if (colors >= 8) return eightColors(fg, bg);
  return monochrome(bg);
}

}  // namespace tui
