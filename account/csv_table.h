#pragma once
// A CSV file read strictly, as Excel and WPS write it (RFC 4180): fields
// separated by commas (or by tabs or semicolons when the header line shows
// them), quoted fields holding separators, quotes ("") and line breaks,
// records ending in CR LF, LF or CR, a last line with or without its line
// break. A cell is its text as written, blanks included.
//
// A quote inside an unquoted field, or anything but a separator or a line
// break after a closing quote, makes its row unreadable: the row is
// reported with its line and character and never joined to another; the
// next row is read from the next line break outside quotes. A quote still
// open at the end of the file refuses the whole file, naming the line where
// it opened. The encoding is told from the bytes (see csv_text.h).
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "account/follower_table.h"
#include "account/import_options.h"

namespace tplpush::account {

// The separator of a CSV file's text (program text): ',', '\t' or ';', the
// one that splits the header line (the first of the first ten lines with
// the openid column, see NamesOpenidColumn) so that it shows that column.
// Without such a line, the one the first line holds most of (a comma when
// none).
char CsvSeparator(std::string_view text, const std::optional<Text>& openidColumn);

// Each readable record of CSV text (program text, already decoded) in turn:
// its cells (a buffer the next record reuses), its row as a spreadsheet
// numbers it (an empty line is a row) and the line where it starts.
// `unreadable` gets each row that cannot be read (kStrayQuote), with the
// fields read before the fault. The reason the whole text is refused, if it
// is.
struct CsvRecords {
  std::function<void(std::vector<Text>& cells, std::size_t row, std::size_t line)> record;
  std::function<void(std::vector<Text>& cells, RowProblem problem)> unreadable;
};
std::optional<Text> ReadCsvRecords(std::string_view text, char separator, const CsvRecords& records);

// Each readable record of a comma-separated file's bytes (any encoding the
// reader knows) in turn: its cells and its row (the first is 1). Unreadable
// rows and refused files give no records; a last record cut inside a quoted
// field (its writer stopped) is read as far as it goes.
void ForEachCsvRecord(std::string_view bytes,
                      const std::function<void(std::vector<Text>& cells, std::size_t number)>& record);

// The followers of a CSV file's bytes: decoded, its separator found, every
// row through FollowerRows with the header's width.
FollowerFile ReadCsvFollowers(std::string_view bytes, const ImportOptions& options = {});

}  // namespace tplpush::account
