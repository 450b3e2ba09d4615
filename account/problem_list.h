#pragma once
// A list of problems as people read it: the first few, then how many more,
// and the whole list written to a file on request. A file of a million bad
// rows must not print a million lines.
#include <cstddef>
#include <string>
#include <vector>

#include "text/types.h"

namespace tplpush::account {

inline constexpr std::size_t kProblemsListed = 20;

// The number of lines a list of `total` shows: at most kProblemsListed.
constexpr std::size_t ProblemsListed(std::size_t total) {
  return total < kProblemsListed ? total : kProblemsListed;
}

// Writes `lines` (program text), one per line, to `path` in UTF-8, the file
// replaced whole. False when it could not be written.
bool WriteProblemList(const std::string& path, const std::vector<Text>& lines);

}  // namespace tplpush::account
