#include "account/follower_table.h"

#include <algorithm>
#include <bit>
#include <functional>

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
  return std::all_of(row.begin(), row.end(),
                     [](const Text& cell) { return cell.find_first_not_of(" \t\r\n") == Text::npos; });
}

}  // namespace

FollowerFile FollowersOfTable(const FollowerTable& table) { return FollowersOfTable(FollowerTable(table)); }

FollowerFile FollowersOfTable(FollowerTable&& table) {
  FollowerRows rows;
  std::size_t fault = 0;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    while (fault < table.faults.size() && table.faults[fault].row < r) ++fault;
    const CellFault* rowFault =
        fault < table.faults.size() && table.faults[fault].row == r ? &table.faults[fault] : nullptr;
    rows.Add(table.rows[r], r < table.rowNumbers.size() ? table.rowNumbers[r] : r + 1, rowFault);
  }
  return rows.Finish();
}

bool FollowerRows::Seen(const Text& openid, std::size_t& firstRow) {
  constexpr std::uint32_t kEmpty = UINT32_MAX;
  const std::size_t count = file_.followers.size();
  if (slots_.size() < 2 * (count + 1)) {
    // Grow to keep the table at most half full, and place every openid anew.
    slots_.assign(std::bit_ceil(std::max<std::size_t>(1024, 4 * (count + 1))), kEmpty);
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t slot = std::hash<Text>{}(file_.followers[i].openid) & (slots_.size() - 1);
      while (slots_[slot] != kEmpty) slot = (slot + 1) & (slots_.size() - 1);
      slots_[slot] = static_cast<std::uint32_t>(i);
    }
  }
  std::size_t slot = std::hash<Text>{}(openid) & (slots_.size() - 1);
  while (slots_[slot] != kEmpty) {
    const ImportedFollower& other = file_.followers[slots_[slot]];
    if (other.openid == openid) {
      firstRow = other.row;
      return true;
    }
    slot = (slot + 1) & (slots_.size() - 1);
  }
  // The caller adds the follower next, at index `count`.
  slots_[slot] = static_cast<std::uint32_t>(count);
  return false;
}

void FollowerRows::Add(std::vector<Text>& cells, std::size_t rowNumber, const CellFault* fault) {
  if (AllEmpty(cells) && fault == nullptr) return;
  if (!haveHeader_) {
    haveHeader_ = true;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      Text name = TrimBlanks(cells[c]);
      if (!openidColumn_ && IsOpenidColumn(name)) {
        openidColumn_ = c;
      } else if (!name.empty()) {
        valueColumns_.push_back(c);
        file_.valueColumns.push_back(std::move(name));
      }
    }
    if (!openidColumn_) file_.error = text::Literal("第一行没有名为 openid 的列");
    return;
  }
  if (!openidColumn_) return;
  Text openid;
  if (*openidColumn_ < cells.size()) {
    Text& cell = cells[*openidColumn_];
    const bool trimmed = !cell.empty() && cell.front() != ' ' && cell.front() != '\t' && cell.back() != ' ' &&
                         cell.back() != '\t' && cell.back() != '\r' && cell.back() != '\n';
    openid = trimmed ? std::move(cell) : TrimBlanks(cell);
  }
  if (fault != nullptr) {
    file_.problems.push_back({.row = rowNumber,
                              .openid = std::move(openid),
                              .fault = RowFault::kUnreadableCell,
                              .column = fault->column,
                              .detail = fault->why});
    return;
  }
  if (openid.empty()) {
    file_.problems.push_back({.row = rowNumber, .openid = std::move(openid), .fault = RowFault::kMissing});
    return;
  }
  if (!IsWellFormedOpenid(openid)) {
    file_.problems.push_back({.row = rowNumber, .openid = std::move(openid), .fault = RowFault::kMalformed});
    return;
  }
  std::size_t firstRow = 0;
  if (Seen(openid, firstRow)) {
    file_.problems.push_back(
        {.row = rowNumber, .openid = std::move(openid), .fault = RowFault::kRepeated, .firstRow = firstRow});
    return;
  }
  ImportedFollower follower{.row = rowNumber, .openid = std::move(openid)};
  follower.values.reserve(valueColumns_.size());
  for (const std::size_t c : valueColumns_)
    follower.values.push_back(c < cells.size() ? std::move(cells[c]) : Text());
  file_.followers.push_back(std::move(follower));
}

FollowerFile FollowerRows::Finish() {
  if (!haveHeader_) file_.error = text::Literal("文件里没有内容");
  if (file_.error) {
    file_.followers.clear();
    file_.problems.clear();
  }
  slots_ = {};
  return std::move(file_);
}

std::optional<Text> ValueOf(const FollowerFile& file, const ImportedFollower& follower, const Text& name) {
  const auto it = std::find(file.valueColumns.begin(), file.valueColumns.end(), name);
  if (it == file.valueColumns.end()) return std::nullopt;
  const auto column = static_cast<std::size_t>(it - file.valueColumns.begin());
  return column < follower.values.size() ? follower.values[column] : Text();
}

std::string ColumnLetters(std::size_t column) {
  std::string letters;
  for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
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
    case RowFault::kUnreadableCell: {
      // "第5行：C 列是错误值 #N/A（oAbc…）"
      static const Text kColumn = text::Literal(" 列");
      static const Text kOpen = text::Literal("（");
      line += ColumnLetters(problem.column) + kColumn + problem.detail;
      if (!problem.openid.empty()) line += kOpen + problem.openid + kClose;
      return line;
    }
  }
  return line;
}

}  // namespace tplpush::account
