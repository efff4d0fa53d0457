// Grapheme clusters (user-perceived characters) and display widths.
#pragma once

#include <cstddef>
#include <string_view>

namespace text {

// Byte position of the cluster boundary after `pos` (s.size() at the end).
// `pos` must be a cluster boundary. Cost depends on the cluster, not on `s`.
size_t nextCluster(std::string_view s, size_t pos);

// Byte position of the cluster boundary before `pos` (0 at the start).
// `pos` must be a cluster boundary. Looks back only over that cluster.
size_t prevCluster(std::string_view s, size_t pos);

// One cluster: its bytes [from, to) and the columns it takes, as displayWidth
// counts them.
struct ClusterSpan {
  size_t from;
  size_t to;
  int width;
};

// The cluster after and the cluster before the boundary `pos`, as nextCluster
// and prevCluster find them, with their widths; empty at the end and at the
// start.
ClusterSpan clusterAfter(std::string_view s, size_t pos);
ClusterSpan clusterBefore(std::string_view s, size_t pos);

// Start of the cluster that holds the code point starting at byte `pos`: pos
// itself when it is a boundary, s.size() when pos >= s.size(). Lets a caller
// put a position back on a boundary after an edit joined or split clusters.
size_t clusterStart(std::string_view s, size_t pos);

// Columns a code point takes on a terminal: 2 for East Asian wide and full
// width, 0 for combining marks and other zero-width characters, else 1.
// Control characters count 0.
int codePointWidth(char32_t cp);

// Columns a cluster (or any text) takes: the sum over its code points, with an
// invalid byte counting 1.
int displayWidth(std::string_view s);

}  // namespace text
