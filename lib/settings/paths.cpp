/*
 * Works on path texts: it joins, tidies and splits them. cleanPath does the main work, and
 * joinPath and absolutePath send their results through it. Beyond the text, only the environment
 * and the working directory are consulted, so files need not exist and symbolic links are not
 * resolved.
 */
#include "paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "sys/errors.h"

namespace settings {

std::string cleanPath(std::string_view path) {
  bool rooted = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // /a/../../b gives /b, since a rooted path drops a climb above its root, while a/../../b
      // gives ../b.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);  // a relative path may climb above its start
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

// A leading slash in b does not restart the path: a and /b give a/b.
std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return cleanPath(b);
  if (b.empty()) return cleanPath(a);
  return cleanPath(std::string(a) + "/" + std::string(b));
}

std::string expandLeadingVariable(std::string_view path) {
  if (path.empty() || path[0] != '$') return std::string(path);
  size_t slash = path.find('/');
  std::string name(path.substr(1, slash == std::string_view::npos ? slash : slash - 1));
  const char* value = std::getenv(name.c_str());
  std::string out = value ? value : "";
  if (slash != std::string_view::npos) out += path.substr(slash);
  return out;
}

sys::Result<std::string> absolutePath(std::string_view path) {
  if (!path.empty() && path[0] == '/') return cleanPath(path);
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE)
      return sys::Error{"getcwd: " + sys::errnoText(errno), errno, sys::Op::getcwd};
    // ERANGE means only that the buffer is too small, so it doubles and the call is repeated.
    buf.resize(buf.size() * 2);
  }
  return joinPath(buf.data(), path);
}

std::string extensionOf(std::string_view path) {
  // Only the last component counts, so conf.d/app has no extension and a.tar.gz has gz.
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? "" : std::string(name.substr(dot + 1));
}

}  // namespace settings
