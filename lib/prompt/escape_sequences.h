// Terminal key sequences in a line read in the terminal's line mode.
#pragma once

#include <string>
#include <string_view>

namespace prompt {

// `line` without the sequences that keys such as the arrows, Home or Delete
// put into it: ESC [ parameters final (CSI), ESC O x (SS3), and a sequence cut
// off by the end of the line; any other ESC alone. Everything else is kept.
std::string withoutEscapeSequences(std::string_view line);

}  // namespace prompt
