// File-system helpers: presence queries, directory trees, new files that are
// complete or absent, appends that are whole or absent.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "fd.h"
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

// Creates a new file at `path` holding exactly `content`, or nothing at all,
// and never any other name in its directory. The content is written to an
// unnamed file, flushed to disk, then linked to `path`, and the directory is
// flushed; the link fails when the name is taken (a dangling symbolic link
// included), so nothing is ever written through a link. Where the file
// system has no unnamed files or no hard links, createFileInPlace does the
// work. A failure, a failed flush of the directory included, removes what was
// made. Errors read "OP PATH: reason" with OP one of open, write, sync or
// link; an error with code EEXIST means the name was taken.
Status createFileExclusive(const std::string& path, std::string_view content, mode_t mode);

// The way of createFileExclusive without unnamed files or hard links: `path`
// is created exclusively (O_EXCL, so never through a link) with mode 0200,
// the mark of an unfinished file, and locked while `content` is written; then
// it takes `mode` (less the umask) and is flushed. An interrupted run can
// leave only a file with the mark there, empty or with part of `content`,
// which removeLeftover takes away again; a failure removes the file. No other
// name is ever made, so a directory whose every possible name belongs to its
// user (host names) loses none of them.
Status createFileInPlace(const std::string& path, std::string_view content, mode_t mode);

// Removes `path` when it is what an interrupted createFileInPlace left: a
// regular file of this user with mode 0200 that no writer holds. Any other
// file stays. True when something was removed.
bool removeLeftover(const std::string& path);

// Opens PATH, that is `directory` + "/" + `name`, for appending, creating it
// with `mode` (less the umask) when missing. The open never blocks (a FIFO or
// a device at the path cannot stall it) and only a regular file is accepted
// ("open PATH: not a regular file"). `directory` is taken as it is, links
// and all. `name` may hold "/": in a directory below `directory` that others
// can write to (group or world writable, or owned by another user than
// root), a symbolic link is not followed, be it the file's own name or that
// of a directory on the way ("open PATH: a symbolic link in a directory others
// can write to"): another user could point it at a file of ours. Other errors
// read "open PATH: reason".
Result<Fd> openForAppend(const std::string& directory, const std::string& name, mode_t mode);

// Writes all of `data` to `fd` with as few writes as the system allows,
// retrying on EINTR. Returns 0 or the errno of the failed write (EIO for a
// write that makes no progress).
int writeAll(int fd, std::string_view data);

// Appends `data` to `fd` whole or not at all, as far as other writers allow.
// On a regular file the write holds a lock that every appendWhole on that
// file respects (waiting for it at most about a second); should the write
// fail or fall short, what it added is cut off again, provided the file
// still ends where that write ended. Other files get writeAll. Returns 0 or
// the errno of the failed write.
int appendWhole(int fd, std::string_view data);

// The directory part of a path as text: "a/b" -> "a", "b" -> ".", "/b" -> "/".
std::string parentDirectory(const std::string& path);

}  // namespace sys
