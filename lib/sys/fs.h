// File-system helpers: presence queries, directory trees, new files that are
// complete or absent, whole appends.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "result.h"

namespace sys {

// What a status query (following links) says of a path: it exists, it does not
// (ENOENT), or the query failed for another reason (errno in *err).
enum class Presence { exists, missing, unknown };
Presence pathPresence(const std::string& path, int* err = nullptr);

// True when `path` exists (following links) and is a directory.
bool isDirectory(const std::string& path);

// Creates `path` and every missing directory above it with `mode` (less the
// umask). Existing directories are accepted. On failure the error reads
// "mkdir DIR: reason", DIR being the directory whose creation failed.
Status mkdirAll(const std::string& path, mode_t mode);

// Creates a new file at `path` holding exactly `content`, or nothing at all.
// The content is written to a file no one can see yet, flushed to disk, then
// linked to `path`; the link fails when the name is taken (a dangling symbolic
// link included), so nothing is ever written through a link. Every failure
// removes the unfinished file. Errors read "OP PATH: reason" with OP one of
// "open" (the unseen file could not be made), "write", "sync" or "link"
// (EEXIST there means the name was taken).
Status createFileExclusive(const std::string& path, std::string_view content, mode_t mode);

// Writes all of `data` to `fd` with as few writes as the system allows,
// retrying on EINTR. Returns 0 or the errno of the failed write.
int writeAll(int fd, std::string_view data);

// The directory part of a path as text: "a/b" -> "a", "b" -> ".", "/b" -> "/".
std::string parentDirectory(const std::string& path);

}  // namespace sys
