#pragma once
// Problems printed as a person can read them: at most the first
// account::kProblemsListed lines, then how many more there are and where the
// whole list is (--problems FILE writes it).
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "push/words.h"

namespace tplpush::push {

// Prints the first lines of `lines` to `out`, each after `indent`; `more`
// counts lines beyond `lines` that were never collected. `file` is where
// the whole list was written, if it was.
void PrintProblems(std::ostream& out, const std::vector<std::string>& lines, std::size_t more,
                   const std::optional<std::string>& file, const Words& words, const char* indent = "  ");

// Writes `lines` (UTF-8) to `path`, one per line, the file replaced whole.
bool WriteProblems(const std::string& path, const std::vector<std::string>& lines);

}  // namespace tplpush::push
