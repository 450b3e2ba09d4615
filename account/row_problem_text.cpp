// The report's words for rows that were not imported and for what was
// passed over.
#include <string>

#include "account/follower_table.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

Text Number(std::size_t n) { return std::to_string(n); }

// "第5行：", "第5行（oAbc…）：", "第5行（文件第7行）：".
Text RowLead(const RowProblem& problem, bool withOpenid) {
  Text lead = text::Literal("第") + Number(problem.row) + text::Literal("行");
  Text inBrackets;
  if (withOpenid && !problem.openid.empty()) inBrackets = problem.openid;
  // The file line is added only when it is known and differs from the row number; a stray quote
  // leaves it out because that message gives the file line itself.
  if (problem.line != 0 && problem.line != problem.row && problem.fault != RowFault::kStrayQuote) {
    if (!inBrackets.empty()) inBrackets += text::Literal("，");
    inBrackets += text::Literal("文件第") + Number(problem.line) + text::Literal("行");
  }
  if (!inBrackets.empty()) lead += text::Literal("（") + inBrackets + text::Literal("）");
  return lead + text::Literal("：");
}

// "B 列（第2列）" or "B 列（第2列）“姓名”".
Text NamedColumn(const RowProblem& problem) {
  Text said = ColumnLabel(problem.column);
  if (!problem.columnName.empty()) said += text::Literal("“") + problem.columnName + text::Literal("”");
  return said;
}

}  // namespace

// Turns a zero-based column into spreadsheet letters by bijective base 26, prepending each letter:
// 27 gives n=28, letter 27%26 = B, then n=1 gives A, so "AB".
std::string ColumnLetters(std::size_t column) {
  std::string letters;
  for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

// Takes a one-based column, hence the -1 before the letters: 2 gives "B 列（第2列）".
Text ColumnLabel(std::size_t column) {
  return ColumnLetters(column - 1) + text::Literal(" 列（第") + Number(column) + text::Literal("列）");
}

// Each fault picks whether the lead carries the openid: faults whose text already quotes it, or
// that have none, leave it out.
Text DescribeRowProblem(const RowProblem& problem) {
  switch (problem.fault) {
    case RowFault::kMissing:
      return RowLead(problem, false) + text::Literal("没有 openid");
    case RowFault::kMalformed:
      return RowLead(problem, false) + text::Literal("openid 格式不对（") + problem.openid +
             text::Literal("）");
    case RowFault::kRepeated:
      return RowLead(problem, false) + text::Literal("openid 与第") + Number(problem.firstRow) +
             text::Literal("行重复（") + problem.openid + text::Literal("）");
    case RowFault::kStrayQuote:
      return RowLead(problem, true) + NamedColumn(problem) + text::Literal("的引号不成对（文件第") +
             Number(problem.line) + text::Literal("行第") + Number(problem.character) +
             text::Literal("个字符），这一行读不了");
    // The wording follows which side is longer, with equal counts read as missing, and the column
    // named is where the extra or missing fields begin.
    case RowFault::kFieldCount:
      return RowLead(problem, true) + text::Literal("有 ") + Number(problem.fields) +
             text::Literal(" 个字段，表头有 ") + Number(problem.headerFields) + text::Literal(" 个，") +
             (problem.fields > problem.headerFields ? text::Literal("多出的从 ")
                                                    : text::Literal("缺少的从 ")) +
             ColumnLabel(problem.column) + text::Literal(" 开始");
    case RowFault::kControlCharacter:
      return RowLead(problem, true) + NamedColumn(problem) + text::Literal("的值含有控制字符");
    case RowFault::kUnreadableCell: {
      // "第5行：C 列是错误值 #N/A（oAbc…）"
      Text line =
          RowLead(problem, false) + ColumnLetters(problem.column - 1) + text::Literal(" 列") + problem.detail;
      // The openid, when known, follows the cell's detail in brackets instead of joining the lead.
      if (!problem.openid.empty()) line += text::Literal("（") + problem.openid + text::Literal("）");
      return line;
    }
  }
  // A fault outside the listed ones gets only the lead, with its openid.
  return RowLead(problem, true);
}

// Gives an empty list when no rows were skipped above the header and no column lacks a name; the
// skipped rows are joined with 、 into one note.
std::vector<Text> DescribeFileNotes(const FollowerFile& file) {
  std::vector<Text> notes;
  if (!file.skippedRows.empty()) {
    Text rows;
    for (std::size_t k = 0; k < file.skippedRows.size(); ++k)
      rows += (k > 0 ? text::Literal("、") : Text()) + Number(file.skippedRows[k]);
    notes.push_back(text::Literal("表头在第") + Number(file.headerRow) + text::Literal("行，它上面的第 ") +
                    rows + text::Literal(" 行未导入"));
  }
  for (const std::size_t column : file.unnamedColumns)
    notes.push_back(ColumnLabel(column) + text::Literal("没有列名，其中的值未导入"));
  return notes;
}

}  // namespace tplpush::account
