#include "account/follower_table.h"

#include <algorithm>
#include <unordered_map>

#include "account/openid_check.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

Text TrimBlanks(const Text& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == Text::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool IsOpenidColumn(const Text& name) {
  static constexpr std::string_view kOpenid = "openid";
  return name.size() == kOpenid.size() &&
         std::equal(name.begin(), name.end(), kOpenid.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

bool AllEmpty(const std::vector<Text>& row) {
  return std::all_of(row.begin(), row.end(), [](const Text& cell) { return TrimBlanks(cell).empty(); });
}

}  // namespace

FollowerFile FollowersOfTable(const FollowerTable& table) {
  FollowerFile file;
  std::size_t headerIndex = 0;
  while (headerIndex < table.rows.size() && AllEmpty(table.rows[headerIndex])) ++headerIndex;
  if (headerIndex == table.rows.size()) {
    file.error = text::Literal("文件里没有内容");
    return file;
  }
  const std::vector<Text>& header = table.rows[headerIndex];
  std::optional<std::size_t> openidColumn;
  std::vector<std::size_t> valueColumns;
  for (std::size_t c = 0; c < header.size(); ++c) {
    const Text name = TrimBlanks(header[c]);
    if (!openidColumn && IsOpenidColumn(name)) {
      openidColumn = c;
    } else if (!name.empty()) {
      valueColumns.push_back(c);
      file.valueColumns.push_back(name);
    }
  }
  if (!openidColumn) {
    file.error = text::Literal("第一行没有名为 openid 的列");
    return file;
  }
  std::unordered_map<Text, std::size_t> firstRowOf;
  for (std::size_t r = headerIndex + 1; r < table.rows.size(); ++r) {
    const std::vector<Text>& cells = table.rows[r];
    if (AllEmpty(cells)) continue;
    const std::size_t rowNumber = r < table.rowNumbers.size() ? table.rowNumbers[r] : r + 1;
    const Text openid = *openidColumn < cells.size() ? TrimBlanks(cells[*openidColumn]) : Text();
    if (openid.empty()) {
      file.problems.push_back({.row = rowNumber, .openid = openid, .fault = RowFault::kMissing});
      continue;
    }
    if (!IsWellFormedOpenid(openid)) {
      file.problems.push_back({.row = rowNumber, .openid = openid, .fault = RowFault::kMalformed});
      continue;
    }
    const auto [first, added] = firstRowOf.emplace(openid, rowNumber);
    if (!added) {
      file.problems.push_back(
          {.row = rowNumber, .openid = openid, .fault = RowFault::kRepeated, .firstRow = first->second});
      continue;
    }
    ImportedFollower follower{.row = rowNumber, .openid = openid};
    follower.values.reserve(valueColumns.size());
    for (const std::size_t c : valueColumns) follower.values.push_back(c < cells.size() ? cells[c] : Text());
    file.followers.push_back(std::move(follower));
  }
  return file;
}

std::optional<Text> ValueOf(const FollowerFile& file, const ImportedFollower& follower, const Text& name) {
  const auto it = std::find(file.valueColumns.begin(), file.valueColumns.end(), name);
  if (it == file.valueColumns.end()) return std::nullopt;
  const auto column = static_cast<std::size_t>(it - file.valueColumns.begin());
  return column < follower.values.size() ? follower.values[column] : Text();
}

Text DescribeRowProblem(const RowProblem& problem) {
  static const Text kRow = text::Literal("第");
  static const Text kRowEnd = text::Literal("行：");
  static const Text kMissing = text::Literal("没有 openid");
  static const Text kMalformed = text::Literal("openid 格式不对（");
  static const Text kRepeated = text::Literal("openid 与第");
  static const Text kRepeatedEnd = text::Literal("行重复（");
  static const Text kClose = text::Literal("）");
  Text line = kRow + std::to_string(problem.row) + kRowEnd;
  switch (problem.fault) {
    case RowFault::kMissing:
      return line + kMissing;
    case RowFault::kMalformed:
      return line + kMalformed + problem.openid + kClose;
    case RowFault::kRepeated:
      return line + kRepeated + std::to_string(problem.firstRow) + kRepeatedEnd + problem.openid + kClose;
  }
  return line;
}

}  // namespace tplpush::account
