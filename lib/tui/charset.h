// What an ASCII terminal shows in place of other characters.
#pragma once

#include <string>
#include <string_view>

namespace tui {

// What an ASCII terminal shows for one cluster: ASCII unchanged, box-drawing
// lines as "-", "|" or "+", the ellipsis as "~", anything else as "?".
std::string asciiFallback(std::string_view cluster);

}  // namespace tui
