// Asking for the host definition line by line, in place of the form.
#pragma once

namespace cmd {

// Whether add asks line by line instead of showing the form, given the values
// of ACCESSIBLE and TERM (null when unset): ACCESSIBLE set and not empty, "0"
// or "false" (any case), or TERM "dumb".
bool wantsPrompts(const char* accessible, const char* term);

// Asks for the form's four values line by line on the controlling terminal
// and, when all four are answered, hands them to configWriter. The end of the
// input leaves like "Quit"; Ctrl-C ends the process with status 130.
void loadPrompts();

}  // namespace cmd
