// The configuration initializer.
#pragma once

namespace cmd {

// Bootstraps the tree and fills the settings registry; runs once, before a
// command's action. May print and end the process.
void initConfig();

}  // namespace cmd
