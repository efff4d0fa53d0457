// The host definition form.
#pragma once

namespace cmd {

// Shows the host definition form and, when it is saved, hands its texts to configWriter.
void loadForm();

}  // namespace cmd
