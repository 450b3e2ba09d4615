/*
 * Joins the program-text lines into one UTF-8 text, ending each line with a newline, and replaces
 * the file with it.
 */
#include "account/problem_list.h"

#include "store/file_replace.h"
#include "text/encoding.h"

namespace tplpush::account {

bool WriteProblemList(const std::string& path, const std::vector<Text>& lines) {
  std::string utf8;
  for (const Text& line : lines) {
    utf8 += text::GbkToUtf8(line);
    utf8 += '\n';
  }
  return store::ReplaceFile(path, utf8);
}

}  // namespace tplpush::account
