/*
 * Turns rows of cells from a CSV or workbook reader into followers. Add first looks for a header
 * row naming the openid column within kHeaderSearchRows. After that it checks each data row and
 * keeps its openid and its named value columns, or records a RowProblem instead. Finish settles
 * the file: it sets an error when no header was found and, on error, clears everything but the
 * error and, in some cases, the column choices. Otherwise it drops repeated openids using hashes
 * gathered in Add. FollowersOfTable feeds a whole table through the same path, pairing cell faults
 * with rows.
 */
#include "account/follower_table.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <iterator>
#include <utility>

#include "account/openid_check.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

// Trims spaces, tabs, CR and LF at both ends; text that is all blanks gives an empty view.
std::string_view TrimmedView(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

Text TrimBlanks(const Text& text) { return Text(TrimmedView(text)); }

bool IsBlank(const Text& cell) { return cell.find_first_not_of(" \t\r\n") == Text::npos; }

bool AllEmpty(const std::vector<Text>& row) { return std::all_of(row.begin(), row.end(), IsBlank); }

// Compares against "openid" with ASCII upper case folded, so OpenID counts but a longer name does
// not.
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
  // Steps over GB18030 characters by length: one byte below 0x80, four bytes when the second byte
  // is a digit, and two otherwise. A trailing byte is therefore never read as ASCII. For example,
  // 81 30 81 30 gives index 0 and 81 30 84 31 gives 3 * 10 + 1 = 31.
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

// With a chosen name, the trimmed cell must equal the trimmed choice and be non-empty, so a blank
// choice matches no column. Without one, the word openid in any case matches.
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
    // A row with no number of its own is numbered by position plus one, and its line is 0.
    rows.Add(table.rows[r], r < table.rowNumbers.size() ? table.rowNumbers[r] : r + 1, 0, rowFault);
  }
  return rows.Finish();
}

void FollowerRows::Reserve(std::size_t rows) {
  file_.followers.reserve(rows);
  lines_.reserve(rows);
  hashes_.reserve(rows);
}

bool ControlCharacterFree(std::string_view text) {
  // A lane holding a byte below n sets its high bit in (word - n * ones) & ~word. XOR with 0x7F in
  // every byte turns DEL into 0, so the second test finds DEL as a byte below 1.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  const auto hasLess = [&](std::uint64_t word, std::uint64_t n) {
    return (word - kOnes * n) & ~word & kHighs;
  };
  const auto badByte = [](unsigned char b) {
    return (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F;
  };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    // Most words hold neither a byte below 0x20 nor DEL; the rest (tabs,
    // line breaks) are looked at a byte at a time.
    if (!hasLess(word, 0x20) && !hasLess(word ^ (kOnes * 0x7F), 1)) continue;
    for (std::size_t k = i; k < i + 8; ++k)
      if (badByte(static_cast<unsigned char>(text[k]))) return false;
  }
  for (; i < text.size(); ++i)
    if (badByte(static_cast<unsigned char>(text[i]))) return false;
  // A C1 character is 81 30 81 30 to 81 30 84 31. Looking for that shape
  // anywhere (not only where a character starts) can only say "maybe".
  for (std::size_t at = text.find("\x81\x30"); at != std::string_view::npos;
       at = text.find("\x81\x30", at + 1)) {
    // A match too near the end to hold four bytes ends the search.
    if (at + 3 >= text.size()) break;
    const auto third = static_cast<unsigned char>(text[at + 2]);
    const auto fourth = static_cast<unsigned char>(text[at + 3]);
    if (third >= 0x81 && third <= 0x84 && fourth >= 0x30 && fourth <= 0x39 &&
        (third - 0x81u) * 10u + (fourth - 0x30u) <= 31)
      return false;
  }
  return true;
}

// Repeated openids, found once every row is in: the hashes are all known
// then, so each probe's slot is fetched well before it is needed. The
// first row with an openid stays a follower; every later one becomes a
// problem naming it, in row order among the other problems.
void FollowerRows::RemoveRepeats() {
  std::vector<ImportedFollower>& followers = file_.followers;
  const std::size_t count = followers.size();
  if (count < 2) return;
  struct Slot {
    std::uint32_t index = UINT32_MAX;  // empty
    std::uint32_t tag = 0;             // the hash's high half
  };
  // A power of two at least twice the count, so a mask replaces modulo and at most half the slots
  // fill. For example, 3 followers give 8 slots.
  std::vector<Slot> slots(std::bit_ceil(2 * count));
  const std::size_t mask = slots.size() - 1;
  const std::vector<std::uint64_t>& hashes = hashes_;
  constexpr std::size_t kAhead = 16;
  std::vector<std::uint32_t> firstOf;  // by follower: the earlier one with its openid, or itself
  for (std::size_t i = 0; i < count; ++i) {
    // Only a hint; it does not change the result.
    if (i + kAhead < count) __builtin_prefetch(&slots[hashes[i + kAhead] & mask], 1);
    // The high half is compared before the openids, so most collisions of the low bits cost no
    // string comparison.
    const auto tag = static_cast<std::uint32_t>(hashes[i] >> 32);
    std::size_t slot = hashes[i] & mask;
    // Linear probing from the home slot, until an empty slot or an earlier follower with the same
    // openid is found.
    for (; slots[slot].index != UINT32_MAX; slot = (slot + 1) & mask) {
      if (slots[slot].tag != tag || followers[slots[slot].index].openid != followers[i].openid) continue;
      // firstOf is built only at the first repeat, so a file without repeats allocates nothing
      // more.
      if (firstOf.empty()) {
        firstOf.resize(count);
        for (std::size_t k = 0; k < count; ++k) firstOf[k] = static_cast<std::uint32_t>(k);
      }
      firstOf[i] = slots[slot].index;
      break;
    }
    // Only first occurrences enter the table; a repeat breaks out on a taken slot and is not
    // inserted.
    if (slots[slot].index == UINT32_MAX) slots[slot] = {static_cast<std::uint32_t>(i), tag};
  }
  if (firstOf.empty()) return;
  std::vector<RowProblem> repeats;
  std::size_t kept = 0;
  // Keeps the order while compacting in place. lines_ is still indexed by the original position
  // here.
  for (std::size_t i = 0; i < count; ++i) {
    if (firstOf[i] == i) {
      if (kept != i) followers[kept] = std::move(followers[i]);
      ++kept;
      continue;
    }
    RowProblem problem{.row = followers[i].row,
                       .openid = std::move(followers[i].openid),
                       .fault = RowFault::kRepeated,
                       .firstRow = followers[firstOf[i]].row,
                       .column = openidColumn_ + 1,
                       .line = lines_[i]};
    if (openidColumn_ < names_.size()) problem.columnName = names_[openidColumn_];
    repeats.push_back(std::move(problem));
  }
  followers.resize(kept);
  std::vector<RowProblem> merged;
  merged.reserve(file_.problems.size() + repeats.size());
  // Both lists are in row order, so merging keeps every problem sorted by row.
  std::merge(std::make_move_iterator(file_.problems.begin()), std::make_move_iterator(file_.problems.end()),
             std::make_move_iterator(repeats.begin()), std::make_move_iterator(repeats.end()),
             std::back_inserter(merged),
             [](const RowProblem& a, const RowProblem& b) { return a.row < b.row; });
  file_.problems = std::move(merged);
}

bool FollowerRows::FindHeader(std::vector<Text>& cells, std::size_t rowNumber) {
  // Past kHeaderSearchRows the search stops for good, and Add then drops every later row.
  if (rowNumber > kHeaderSearchRows) {
    searchOver_ = true;
    return false;
  }
  if (AllEmpty(cells)) return false;
  // Column choices come only from the first non-empty row, and only when no row was skipped before
  // it.
  if (file_.columnChoices.empty() && file_.skippedRows.empty())
    for (const Text& cell : cells)
      if (!IsBlank(cell)) file_.columnChoices.push_back(TrimBlanks(cell));
  std::vector<std::size_t> openidColumns;
  for (std::size_t c = 0; c < cells.size(); ++c)
    if (NamesOpenidColumn(cells[c], options_.openidColumn)) openidColumns.push_back(c);
  // A non-empty row without an openid column is recorded as skipped, and the search goes on.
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
    // All openid columns share one key, so two openid columns with different spellings, such as
    // openid and OpenID, still count as the same name.
    keyed.emplace_back(openid ? Text("\x01openid") : names_[c], c);
  }
  std::sort(keyed.begin(), keyed.end());
  std::optional<std::pair<std::size_t, std::size_t>> same;
  // After sorting, equal keys are adjacent, and the pair with the smallest first column is kept.
  // For example, columns 1 and 3 named x and columns 2 and 4 named y report 1 and 3.
  for (std::size_t k = 0; k + 1 < keyed.size(); ++k)
    if (keyed[k].first == keyed[k + 1].first && (!same || keyed[k].second < same->first))
      same = std::pair(keyed[k].second, keyed[k + 1].second);
  if (same) {
    file_.error = text::Literal("表头（第") + std::to_string(rowNumber) + text::Literal("行）有两列同名“") +
                  names_[same->first] + text::Literal("”：") + ColumnLabel(same->first + 1) +
                  text::Literal("和") + ColumnLabel(same->second + 1);
    // The header counts as found with the error set, so Add ignores every later row.
    return true;
  }
  // Two openid columns were refused above, so exactly one is left here.
  openidColumn_ = openidColumns.front();
  // Every other named column becomes a value column, in header order.
  for (std::size_t c = 0; c < names_.size(); ++c) {
    if (c == openidColumn_ || names_[c].empty()) continue;
    valueColumns_.push_back(c);
    file_.valueColumns.push_back(names_[c]);
  }
  // Unreadable rows met before the header join the skipped rows, sorted by row.
  for (const RowProblem& unreadable : beforeHeader_) file_.skippedRows.push_back(unreadable.row);
  std::sort(file_.skippedRows.begin(), file_.skippedRows.end());
  file_.columnChoices.clear();
  return true;
}

Text FollowerRows::OpenidOf(std::vector<Text>& cells) const {
  // A row shorter than the header has no openid cell and gives an empty openid.
  if (openidColumn_ >= cells.size()) return {};
  Text& cell = cells[openidColumn_];
  // Add never reads the openid cell again, so an untrimmed-free cell is moved out instead of
  // copied.
  const bool trimmed = !cell.empty() && cell.front() != ' ' && cell.front() != '\t' && cell.back() != ' ' &&
                       cell.back() != '\t' && cell.back() != '\r' && cell.back() != '\n';
  return trimmed ? std::move(cell) : TrimBlanks(cell);
}

void FollowerRows::Problem(RowProblem problem) {
  // Fills in the header name of the problem's 1-based column when the problem carries none.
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
  // Once the file is refused, rows are ignored. Blank rows without a fault are dropped silently.
  if (file_.error || (AllEmpty(cells) && fault == nullptr)) return;
  const RowProblem at{.row = rowNumber, .line = line};
  // In header-width mode, a row with another cell count is a problem. Its column is one past the
  // shorter width: 3 cells under a 5-column header give column 4.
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
  // The scan runs only while freeOfControlCharacters_ is false, and the first offending cell makes
  // the row a problem.
  for (std::size_t c = 0; c < cells.size() && !freeOfControlCharacters_; ++c) {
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
  // Values in columns without a name are not imported, but said.
  for (std::size_t c = 0; c < cells.size(); ++c) {
    // A value in an unnamed column is not imported, but the column is noted so Finish can list it
    // 1-based.
    if (c == openidColumn_ || (c < names_.size() && !names_[c].empty()) || IsBlank(cells[c])) continue;
    if (unnamedWithValues_.size() <= c) unnamedWithValues_.resize(c + 1);
    unnamedWithValues_[c] = true;
  }
  ImportedFollower follower{.row = rowNumber, .openid = std::move(openid)};
  follower.values.reserve(valueColumns_.size());
  for (const std::size_t c : valueColumns_)
    follower.values.push_back(c < cells.size() ? std::move(cells[c]) : Text());
  file_.followers.push_back(std::move(follower));
  lines_.push_back(line);
  // Hashed while the openid is at hand rather than when repeats are sought.
  hashes_.push_back(std::hash<Text>{}(file_.followers.back().openid));
}

void FollowerRows::AddUnreadable(std::vector<Text>& cells, RowProblem problem) {
  if (!haveHeader_) {
    // Before the header, unreadable rows are kept only while they could still fall within the
    // search range.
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
    // With no non-empty row and no unreadable row before the header, the file had no content.
    if (file_.skippedRows.empty() && beforeHeader_.empty()) {
      file_.error = text::Literal("文件里没有内容");
    } else {
      // The message names the chosen column, or openid, and describes the first unreadable row met
      // before the header, if any.
      const Text name = options_.openidColumn ? *options_.openidColumn : Text("openid");
      file_.error = text::Literal("前 ") + std::to_string(kHeaderSearchRows) +
                    text::Literal(" 行里没有名为 ") + name + text::Literal(" 的列");
      if (!beforeHeader_.empty())
        *file_.error += text::Literal("（") + DescribeRowProblem(beforeHeader_.front()) + text::Literal("）");
    }
  }
  if (file_.error) {
    // Partial results are dropped. Column choices survive only when no header was found, so they
    // can still be offered.
    if (haveHeader_) file_.columnChoices.clear();
    file_.followers.clear();
    file_.problems.clear();
    file_.skippedRows.clear();
    file_.valueColumns.clear();
  } else {
    // RemoveRepeats reads lines_ and hashes_, so it must run before they are released.
    RemoveRepeats();
    file_.columnChoices.clear();
    for (std::size_t c = 0; c < unnamedWithValues_.size(); ++c)
      if (unnamedWithValues_[c]) file_.unnamedColumns.push_back(c + 1);
  }
  lines_ = {};
  hashes_ = {};
  return std::move(file_);
}

// Gives nullopt for an unknown column name, and an empty text when the follower's values are
// shorter than the column list.
std::optional<Text> ValueOf(const FollowerFile& file, const ImportedFollower& follower, const Text& name) {
  const auto it = std::find(file.valueColumns.begin(), file.valueColumns.end(), name);
  if (it == file.valueColumns.end()) return std::nullopt;
  const auto column = static_cast<std::size_t>(it - file.valueColumns.begin());
  return column < follower.values.size() ? follower.values[column] : Text();
}

}  // namespace tplpush::account
