// Texts bound for a terminal with their control characters made visible.
#pragma once

#include <string>
#include <string_view>

namespace text {

// `s` with each control character written as an escape: C0 controls and DEL
// as \xhh (\x1b, \x7f), C1 controls as \u00hh (\u009b), and a lone byte
// 0x80-0x9f that is not part of valid UTF-8 as \xhh, since an 8-bit terminal
// takes it for a C1 control. Everything else, backslashes and invalid bytes
// above 0x9f included, stays byte for byte, so a text without control
// characters comes out unchanged.
std::string visibleControls(std::string_view s);

}  // namespace text
