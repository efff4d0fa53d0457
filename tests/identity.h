// Changing the user of a test's child process.
#pragma once

#include <optional>
#include <string>

namespace e2e {

// Makes the calling process user and group `id`, with no supplementary
// groups: as root by setresuid, otherwise in a new user namespace that maps
// the caller to `id`. Returns the reason on failure, empty on success.
std::string becomeUserId(unsigned id);

// Makes the calling process a user without privilege over the files the test
// made: as root, user and group 65534; as anyone else, nothing changes, since
// permission bits that deny the owner deny the caller. Returns the reason on
// failure, empty on success.
std::string becomeUnprivileged();

// Why becomeUserId cannot work here, or nullopt when it can: not root, and the
// kernel refuses an unprivileged user namespace. Tried once per process.
std::optional<std::string> userIdsUnavailable();

}  // namespace e2e
