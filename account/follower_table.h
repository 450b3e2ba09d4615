#pragma once
// A file of followers with values of their own, as a table: the first row
// names the columns, the column named "openid" (any case) holds the
// followers, and every other column is a value a message can use.
//
// Every text here is program text (GB18030), as the rest of the follower
// data: the window shows it and the composer converts it once per message.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/types.h"

namespace tplpush::account {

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
  kMissing,         // no openid in the row
  kMalformed,       // not the form of an openid
  kRepeated,        // the openid of an earlier row
  kUnreadableCell,  // a cell that cannot be shown as the spreadsheet shows it
};

struct RowProblem {
  std::size_t row = 0;  // as a spreadsheet numbers it
  Text openid{};        // as written (blanks around it removed)
  RowFault fault = RowFault::kMissing;
  std::size_t firstRow = 0;  // kRepeated: the row that has it first
  std::size_t column = 0;    // kUnreadableCell: the cell's column (0 is A)
  Text detail{};             // kUnreadableCell: what is wrong with it
};

// A column's letters as a spreadsheet names it: 0 is "A", 27 is "AB".
std::string ColumnLetters(std::size_t column);

struct ImportedFollower {
  std::size_t row = 0;  // as a spreadsheet numbers it
  Text openid{};
  std::vector<Text> values{};  // one per value column, "" where the row has none
};

struct FollowerFile {
  std::vector<Text> valueColumns{};  // the columns other than openid, in file order
  std::vector<ImportedFollower> followers{};
  std::vector<RowProblem> problems{};  // in row order; those rows are not among the followers
  std::optional<Text> error{};         // the file could not be used at all (shown as is)
};

// The followers of `table`: the first row names the columns (blanks around
// each name removed); a row whose every cell is empty is passed over; a row
// without an openid, with a malformed one or with one an earlier row has is
// listed in `problems`. An error when the table is empty or has no column
// named "openid".
// The table's cells are moved into the result.
FollowerFile FollowersOfTable(FollowerTable&& table);
FollowerFile FollowersOfTable(const FollowerTable& table);

// FollowersOfTable row by row, for readers that do not keep the whole
// table: each row is handed over as it is read (its cells may be moved
// from), and Finish gives the result.
class FollowerRows {
 public:
  // `fault`: a cell of the row that could not be read; a data row with one
  // is a problem rather than a follower.
  void Add(std::vector<Text>& cells, std::size_t rowNumber, const CellFault* fault = nullptr);
  FollowerFile Finish();

 private:
  bool Seen(const Text& openid, std::size_t& firstRow);

  FollowerFile file_;
  bool haveHeader_ = false;
  std::optional<std::size_t> openidColumn_;
  std::vector<std::size_t> valueColumns_;
  // Open addressing over indexes into file_.followers, by openid.
  std::vector<std::uint32_t> slots_;
};

// The value of column `name` for `follower`; nullopt when there is no such column.
std::optional<Text> ValueOf(const FollowerFile& file, const ImportedFollower& follower, const Text& name);

// One line of the report for a problem row, e.g. "第5行：openid 格式不对（abc）".
Text DescribeRowProblem(const RowProblem& problem);

}  // namespace tplpush::account
