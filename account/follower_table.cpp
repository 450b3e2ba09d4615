#include "account/follower_table.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <utility>

#include "account/openid_check.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

std::string_view TrimmedView(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

Text TrimBlanks(const Text& text) { return Text(TrimmedView(text)); }

bool IsBlank(const Text& cell) { return cell.find_first_not_of(" \t\r\n") == Text::npos; }

bool AllEmpty(const std::vector<Text>& row) { return std::all_of(row.begin(), row.end(), IsBlank); }

bool IsOpenidWord(std::string_view name) {
  static constexpr std::string_view kOpenid = "openid";
  return name.size() == kOpenid.size() &&
         std::equal(name.begin(), name.end(), kOpenid.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

// Whether program text holds a control character other than tab, CR and
// LF: C0, DEL, or C1 (U+0080-U+009F, four bytes 81 30 81 30 to 81 30 84 31).
bool HasControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F) return true;
      ++i;
    } else if (i + 3 < text.size() && text[i + 1] >= 0x30 && text[i + 1] <= 0x39) {
      if (b == 0x81 && text[i + 1] == 0x30) {
        const auto third = static_cast<unsigned char>(text[i + 2]);
        const auto fourth = static_cast<unsigned char>(text[i + 3]);
        const unsigned index = (third - 0x81u) * 10u + (fourth - 0x30u);
        if (third >= 0x81 && index <= 31) return true;
      }
      i += 4;
    } else {
      i += 2;
    }
  }
  return false;
}

}  // namespace

bool NamesOpenidColumn(std::string_view cell, const std::optional<Text>& chosen) {
  const std::string_view name = TrimmedView(cell);
  return chosen ? name == TrimmedView(*chosen) && !name.empty() : IsOpenidWord(name);
}

FollowerRows::FollowerRows(ImportOptions options, RowWidth width)
    : options_(std::move(options)), width_(width) {}

FollowerFile FollowersOfTable(const FollowerTable& table, const ImportOptions& options) {
  return FollowersOfTable(FollowerTable(table), options);
}

FollowerFile FollowersOfTable(FollowerTable&& table, const ImportOptions& options) {
  FollowerRows rows(options);
  std::size_t fault = 0;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    while (fault < table.faults.size() && table.faults[fault].row < r) ++fault;
    const CellFault* rowFault =
        fault < table.faults.size() && table.faults[fault].row == r ? &table.faults[fault] : nullptr;
    rows.Add(table.rows[r], r < table.rowNumbers.size() ? table.rowNumbers[r] : r + 1, 0, rowFault);
  }
  return rows.Finish();
}

void FollowerRows::Reserve(std::size_t rows) {
  file_.followers.reserve(rows);
  hashes_.reserve(rows);
  if (file_.followers.empty())
    slots_.assign(std::bit_ceil(std::max<std::size_t>(1024, 2 * (rows + 1))), Slot{});
}

bool FollowerRows::Seen(const Text& openid, std::size_t& firstRow) {
  const std::size_t count = file_.followers.size();
  if (slots_.size() < 2 * (count + 1)) {
    // Grow to keep the table at most half full, and place every openid anew.
    slots_.assign(std::bit_ceil(std::max<std::size_t>(1024, 4 * (count + 1))), Slot{});
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t slot = hashes_[i] & (slots_.size() - 1);
      while (slots_[slot].index != Slot::kEmpty) slot = (slot + 1) & (slots_.size() - 1);
      slots_[slot] = {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(hashes_[i] >> 32)};
    }
  }
  const std::uint64_t hash = std::hash<Text>{}(openid);
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  std::size_t slot = hash & (slots_.size() - 1);
  // The tag (the hash's high half) spares a look at the openid of every
  // other follower met on the way.
  while (slots_[slot].index != Slot::kEmpty) {
    if (slots_[slot].tag == tag) {
      const ImportedFollower& other = file_.followers[slots_[slot].index];
      if (other.openid == openid) {
        firstRow = other.row;
        return true;
      }
    }
    slot = (slot + 1) & (slots_.size() - 1);
  }
  // The caller adds the follower next, at index `count`.
  slots_[slot] = {static_cast<std::uint32_t>(count), tag};
  hashes_.push_back(hash);
  return false;
}

bool FollowerRows::FindHeader(std::vector<Text>& cells, std::size_t rowNumber) {
  if (rowNumber > kHeaderSearchRows) {
    searchOver_ = true;
    return false;
  }
  if (AllEmpty(cells)) return false;
  if (file_.columnChoices.empty() && file_.skippedRows.empty())
    for (const Text& cell : cells)
      if (!IsBlank(cell)) file_.columnChoices.push_back(TrimBlanks(cell));
  std::vector<std::size_t> openidColumns;
  for (std::size_t c = 0; c < cells.size(); ++c)
    if (NamesOpenidColumn(cells[c], options_.openidColumn)) openidColumns.push_back(c);
  if (openidColumns.empty()) {
    file_.skippedRows.push_back(rowNumber);
    return false;
  }
  haveHeader_ = true;
  file_.headerRow = rowNumber;
  headerFields_ = cells.size();
  names_.reserve(cells.size());
  for (const Text& cell : cells) names_.push_back(TrimBlanks(cell));
  // Two columns of one name (any two openid columns among them): the first
  // such pair in column order refuses the file.
  std::vector<std::pair<Text, std::size_t>> keyed;
  for (std::size_t c = 0; c < names_.size(); ++c) {
    if (names_[c].empty()) continue;
    const bool openid = std::find(openidColumns.begin(), openidColumns.end(), c) != openidColumns.end();
    keyed.emplace_back(openid ? Text("\x01openid") : names_[c], c);
  }
  std::sort(keyed.begin(), keyed.end());
  std::optional<std::pair<std::size_t, std::size_t>> same;
  for (std::size_t k = 0; k + 1 < keyed.size(); ++k)
    if (keyed[k].first == keyed[k + 1].first && (!same || keyed[k].second < same->first))
      same = std::pair(keyed[k].second, keyed[k + 1].second);
  if (same) {
    file_.error = text::Literal("表头（第") + std::to_string(rowNumber) + text::Literal("行）有两列同名“") +
                  names_[same->first] + text::Literal("”：") + ColumnLabel(same->first + 1) +
                  text::Literal("和") + ColumnLabel(same->second + 1);
    return true;
  }
  openidColumn_ = openidColumns.front();
  for (std::size_t c = 0; c < names_.size(); ++c) {
    if (c == openidColumn_ || names_[c].empty()) continue;
    valueColumns_.push_back(c);
    file_.valueColumns.push_back(names_[c]);
  }
  for (const RowProblem& unreadable : beforeHeader_) file_.skippedRows.push_back(unreadable.row);
  std::sort(file_.skippedRows.begin(), file_.skippedRows.end());
  file_.columnChoices.clear();
  return true;
}

Text FollowerRows::OpenidOf(std::vector<Text>& cells) const {
  if (openidColumn_ >= cells.size()) return {};
  Text& cell = cells[openidColumn_];
  const bool trimmed = !cell.empty() && cell.front() != ' ' && cell.front() != '\t' && cell.back() != ' ' &&
                       cell.back() != '\t' && cell.back() != '\r' && cell.back() != '\n';
  return trimmed ? std::move(cell) : TrimBlanks(cell);
}

void FollowerRows::Problem(RowProblem problem) {
  if (problem.column > 0 && problem.column <= names_.size() && problem.columnName.empty())
    problem.columnName = names_[problem.column - 1];
  file_.problems.push_back(std::move(problem));
}

void FollowerRows::Add(std::vector<Text>& cells, std::size_t rowNumber, std::size_t line,
                       const CellFault* fault) {
  if (!haveHeader_) {
    if (!searchOver_) FindHeader(cells, rowNumber);
    return;
  }
  if (file_.error || (AllEmpty(cells) && fault == nullptr)) return;
  const RowProblem at{.row = rowNumber, .line = line};
  if (width_ == RowWidth::kHeader && cells.size() != headerFields_) {
    RowProblem problem = at;
    problem.fault = RowFault::kFieldCount;
    problem.openid = TrimBlanks(openidColumn_ < cells.size() ? cells[openidColumn_] : Text());
    problem.column = std::min(cells.size(), headerFields_) + 1;
    problem.fields = cells.size();
    problem.headerFields = headerFields_;
    Problem(std::move(problem));
    return;
  }
  if (fault != nullptr) {
    RowProblem problem = at;
    problem.fault = RowFault::kUnreadableCell;
    problem.openid = TrimBlanks(openidColumn_ < cells.size() ? cells[openidColumn_] : Text());
    problem.column = fault->column + 1;
    problem.detail = fault->why;
    Problem(std::move(problem));
    return;
  }
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (!HasControlCharacter(cells[c])) continue;
    RowProblem problem = at;
    problem.fault = RowFault::kControlCharacter;
    problem.openid = TrimBlanks(openidColumn_ < cells.size() ? cells[openidColumn_] : Text());
    problem.column = c + 1;
    Problem(std::move(problem));
    return;
  }
  Text openid = OpenidOf(cells);
  RowProblem problem = at;
  problem.column = openidColumn_ + 1;
  if (openid.empty()) {
    problem.fault = RowFault::kMissing;
    Problem(std::move(problem));
    return;
  }
  if (!IsWellFormedOpenid(openid)) {
    problem.fault = RowFault::kMalformed;
    problem.openid = std::move(openid);
    Problem(std::move(problem));
    return;
  }
  std::size_t firstRow = 0;
  if (Seen(openid, firstRow)) {
    problem.fault = RowFault::kRepeated;
    problem.openid = std::move(openid);
    problem.firstRow = firstRow;
    Problem(std::move(problem));
    return;
  }
  // Values in columns without a name are not imported, but said.
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (c == openidColumn_ || (c < names_.size() && !names_[c].empty()) || IsBlank(cells[c])) continue;
    if (unnamedWithValues_.size() <= c) unnamedWithValues_.resize(c + 1);
    unnamedWithValues_[c] = true;
  }
  ImportedFollower follower{.row = rowNumber, .openid = std::move(openid)};
  follower.values.reserve(valueColumns_.size());
  for (const std::size_t c : valueColumns_)
    follower.values.push_back(c < cells.size() ? std::move(cells[c]) : Text());
  file_.followers.push_back(std::move(follower));
}

void FollowerRows::AddUnreadable(std::vector<Text>& cells, RowProblem problem) {
  if (!haveHeader_) {
    if (!searchOver_ && problem.row <= kHeaderSearchRows) beforeHeader_.push_back(std::move(problem));
    return;
  }
  if (file_.error) return;
  if (problem.openid.empty())
    problem.openid = TrimBlanks(openidColumn_ < cells.size() ? cells[openidColumn_] : Text());
  Problem(std::move(problem));
}

FollowerFile FollowerRows::Finish() {
  if (!haveHeader_ && !file_.error) {
    if (file_.skippedRows.empty() && beforeHeader_.empty()) {
      file_.error = text::Literal("文件里没有内容");
    } else {
      const Text name = options_.openidColumn ? *options_.openidColumn : Text("openid");
      file_.error = text::Literal("前 ") + std::to_string(kHeaderSearchRows) +
                    text::Literal(" 行里没有名为 ") + name + text::Literal(" 的列");
      if (!beforeHeader_.empty())
        *file_.error += text::Literal("（") + DescribeRowProblem(beforeHeader_.front()) + text::Literal("）");
    }
  }
  if (file_.error) {
    if (haveHeader_) file_.columnChoices.clear();
    file_.followers.clear();
    file_.problems.clear();
    file_.skippedRows.clear();
    file_.valueColumns.clear();
  } else {
    file_.columnChoices.clear();
    for (std::size_t c = 0; c < unnamedWithValues_.size(); ++c)
      if (unnamedWithValues_[c]) file_.unnamedColumns.push_back(c + 1);
  }
  slots_ = {};
  hashes_ = {};
  return std::move(file_);
}

std::optional<Text> ValueOf(const FollowerFile& file, const ImportedFollower& follower, const Text& name) {
  const auto it = std::find(file.valueColumns.begin(), file.valueColumns.end(), name);
  if (it == file.valueColumns.end()) return std::nullopt;
  const auto column = static_cast<std::size_t>(it - file.valueColumns.begin());
  return column < follower.values.size() ? follower.values[column] : Text();
}

}  // namespace tplpush::account
