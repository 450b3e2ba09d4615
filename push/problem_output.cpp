/*
 * Prints a problem list shortened for a person and writes the whole list to a file. PrintProblems
 * caps the lines shown with account::ProblemsListed and counts the rest, and WriteProblems joins
 * every line with a newline and replaces the file in one call.
 */
#include "push/problem_output.h"

#include "account/problem_list.h"
#include "store/file_replace.h"

namespace tplpush::push {

void PrintProblems(std::ostream& out, const std::vector<std::string>& lines, std::size_t more,
                   const std::optional<std::string>& file, const Words& words, const char* indent) {
  const std::size_t listed = account::ProblemsListed(lines.size());
  for (std::size_t i = 0; i < listed; ++i) out << indent << lines[i] << "\n";
  // The count left adds the `more` lines that were never collected to the collected ones not
  // shown. For example, 30 lines with 20 listed and `more` 5 gives 15.
  const std::size_t left = lines.size() - listed + more;
  if (left == 0) return;
  out << indent << words("... and ", "……另有 ") << left << words(" more", " 个");
  if (file)
    out << words(" (all of them in ", "（全部见 ") << *file << words(")", "）");
  else
    out << words(" (--problems FILE writes them all)", "（--problems 文件 可写出全部）");
  out << "\n";
}

bool WriteProblems(const std::string& path, const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) {
    all += line;
    all += '\n';
  }
  return store::ReplaceFile(path, all);
}

}  // namespace tplpush::push
