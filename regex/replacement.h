#pragma once
// Expansion of a replacement text for one match.
#include <cstddef>
#include <string_view>
#include <vector>

#include "text/types.h"

namespace tplpush::regex {

// A byte range of the subject; `set` is false for a group that took no part.
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool set = false;
};

// Appends `replacement` to `out` with its references expanded: $$ is "$",
// $& the match, $` the text before it, $' the text after it, $n and $nn the
// capture group n (empty when it took no part). A "$" that starts none of
// these stays as it is. `ranges[0]` is the whole match, `ranges[n]` group n.
void AppendReplacement(Text& out, std::string_view replacement, std::string_view subject,
                       const std::vector<ByteRange>& ranges);

}  // namespace tplpush::regex
