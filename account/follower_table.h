#pragma once
// A file of followers with values of their own, as a table: a header row
// names the columns, the openid column holds the followers, and every other
// named column is a value a message can use.
//
// The header row is the first row, within the first kHeaderSearchRows, that
// has the openid column: the one named "openid" in any letter case, or the
// one named as ImportOptions::openidColumn says. Rows above it are passed
// over and reported. Two columns of one name refuse the file.
//
// Every text here is program text (GB18030), as the rest of the follower
// data: the window shows it and the composer converts it once per message.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/import_options.h"
#include "text/types.h"

namespace tplpush::account {

inline constexpr std::size_t kHeaderSearchRows = 10;

// A cell a reader cannot give as the spreadsheet shows it (an error value, a
// number format it does not know): its row is never a follower.
struct CellFault {
  std::size_t row = 0;     // index into FollowerTable::rows
  std::size_t column = 0;  // 0 is column A
  Text why{};              // e.g. "错误值 #N/A"
};

// What a file reader gives: the rows as they stand in the file. `rowNumbers`
// holds each row's number as a spreadsheet shows it (the first row is 1);
// `faults` the cells that could not be read, in row order.
struct FollowerTable {
  std::vector<std::vector<Text>> rows;
  std::vector<std::size_t> rowNumbers;
  std::vector<CellFault> faults{};
};

enum class RowFault {
  kMissing,           // no openid in the row
  kMalformed,         // not the form of an openid
  kRepeated,          // the openid of an earlier row
  kStrayQuote,        // a quote inside an unquoted field, or text after a closing quote
  kFieldCount,        // more or fewer fields than the header row
  kControlCharacter,  // a value holding NUL or another control character
  kUnreadableCell,    // a cell that cannot be shown as the spreadsheet shows it
};

struct RowProblem {
  std::size_t row = 0;  // as a spreadsheet numbers it
  Text openid{};        // as written (blanks around it removed); empty when unknown
  RowFault fault = RowFault::kMissing;
  std::size_t firstRow = 0;  // kRepeated: the row that has it first
  std::size_t column = 0;    // the column at fault, 1 for A; 0 for the row as a whole
  Text columnName{};         // that column's name in the header row, when it has one
  // Text files: the line of the file where the fault is (where the row
  // starts, unless the fault is further on), and for kStrayQuote the
  // character on that line (1 for the first). 0 when not known.
  std::size_t line = 0;
  std::size_t character = 0;
  std::size_t fields = 0;        // kFieldCount: the row's fields
  std::size_t headerFields = 0;  // kFieldCount: the header row's
  Text detail{};                 // kUnreadableCell: what is wrong with the cell
};

// A column's letters as a spreadsheet names it: 0 is "A", 27 is "AB".
std::string ColumnLetters(std::size_t column);

struct ImportedFollower {
  std::size_t row = 0;  // as a spreadsheet numbers it
  Text openid{};
  std::vector<Text> values{};  // one per value column, "" where the row has none
};

struct FollowerFile {
  std::vector<Text> valueColumns{};  // the named columns other than openid, in file order
  std::vector<ImportedFollower> followers{};
  std::vector<RowProblem> problems{};         // in row order; those rows are not among the followers
  std::size_t headerRow = 0;                  // the row that names the columns
  std::vector<std::size_t> skippedRows{};     // rows above the header row that hold something
  std::vector<std::size_t> unnamedColumns{};  // columns (1 for A) without a name that hold values
  std::optional<Text> error{};                // the file could not be used at all (shown as is)
  // With `error`, when no openid column was found: the names in the file's
  // first row, for the administrator to choose the openid column from.
  std::vector<Text> columnChoices{};
};

// Whether a header cell names the openid column: `chosen` when given
// (blanks around the cell removed), else "openid" in any letter case.
bool NamesOpenidColumn(std::string_view cell, const std::optional<Text>& chosen);

// How a reader's rows are laid out: a CSV file's rows all have the header's
// number of fields, a sheet's rows end at their last cell.
enum class RowWidth { kAny, kHeader };

// The followers of a table, row by row, for readers that do not keep the
// whole table: each row is handed over as it is read (its cells may be
// moved from), and Finish gives the result. A row whose every cell is
// empty is passed over; a row without an openid, with a malformed one, one
// an earlier row has, with a control character (other than tab and line
// breaks) in a value, or (RowWidth::kHeader) with more or fewer fields than
// the header is listed in `problems`.
class FollowerRows {
 public:
  explicit FollowerRows(ImportOptions options = {}, RowWidth width = RowWidth::kAny);

  // `line`: where the row starts in a text file, 0 otherwise. `fault`: a
  // cell of the row that could not be read; a data row with one is a
  // problem rather than a follower.
  void Add(std::vector<Text>& cells, std::size_t rowNumber, std::size_t line = 0,
           const CellFault* fault = nullptr);
  // A row the reader could not read as a whole: `problem` says where and
  // why; `cells` holds the fields read before the fault.
  void AddUnreadable(std::vector<Text>& cells, RowProblem problem);
  FollowerFile Finish();
  // Room for about `rows` followers, so that the table grows at most once.
  void Reserve(std::size_t rows);
  // The reader has seen the whole text and it holds no control character
  // (ControlCharacterFree): the rows' cells are not looked at again for one.
  void SetFreeOfControlCharacters(bool free) { freeOfControlCharacters_ = free; }

 private:
  bool FindHeader(std::vector<Text>& cells, std::size_t rowNumber);
  void RemoveRepeats();
  void Problem(RowProblem problem);
  Text OpenidOf(std::vector<Text>& cells) const;

  ImportOptions options_;
  RowWidth width_;
  FollowerFile file_;
  bool haveHeader_ = false;
  bool searchOver_ = false;
  std::size_t headerFields_ = 0;
  std::size_t openidColumn_ = 0;
  std::vector<std::size_t> valueColumns_;
  std::vector<Text> names_;               // every header cell, blanks removed
  std::vector<bool> unnamedWithValues_;   // by column
  std::vector<RowProblem> beforeHeader_;  // unreadable rows while the header is sought
  std::vector<std::size_t> lines_;        // each follower's line, beside file_.followers
  std::vector<std::uint64_t> hashes_;     // each follower's openid hashed, beside file_.followers
  bool freeOfControlCharacters_ = false;
};

// True when program text holds no C0 control character but tab, CR and LF,
// no DEL and nothing that could start a C1 one: a look at the whole text
// that spares one per cell.
bool ControlCharacterFree(std::string_view text);

// The followers of `table` (FollowerRows over its rows).
FollowerFile FollowersOfTable(FollowerTable&& table, const ImportOptions& options = {});
FollowerFile FollowersOfTable(const FollowerTable& table, const ImportOptions& options = {});

// The value of column `name` for `follower`; nullopt when there is no such column.
std::optional<Text> ValueOf(const FollowerFile& file, const ImportedFollower& follower, const Text& name);

// A column as the report names it: "C 列（第3列）".
Text ColumnLabel(std::size_t column);

// One line of the report for a problem row, e.g. "第5行：openid 格式不对（abc）".
Text DescribeRowProblem(const RowProblem& problem);

// The report's lines for what was passed over without being a problem:
// rows above the header row, columns without a name that hold values.
std::vector<Text> DescribeFileNotes(const FollowerFile& file);

}  // namespace tplpush::account
