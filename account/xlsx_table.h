#pragma once
// The first sheet of a spreadsheet file (.xlsx) as a table of program text.
//
// The file is a zip archive; the first sheet is the first one the workbook
// lists, found through the workbook's relationships. Cells hold shared
// strings, inline strings, formula results or numbers (as their text in the
// file); a cell's place comes from its reference ("C7"), so empty cells
// leave empty texts. A part larger than kMaxXlsxPartBytes once unpacked is
// refused, and so is XML with a DOCTYPE.
#include <optional>
#include <string>

#include "account/follower_table.h"

namespace tplpush::account {

inline constexpr std::size_t kMaxXlsxPartBytes = 256u << 20;
inline constexpr std::size_t kMaxXlsxColumns = 16384;  // XFD, the widest sheet

// nullopt, with the reason (program text) in `error`, when the file cannot be read.
// `maxPartBytes` bounds each part once unpacked.
std::optional<FollowerTable> ReadXlsxTable(const std::string& path, Text& error,
                                           std::size_t maxPartBytes = kMaxXlsxPartBytes);

// The 0-based column of a cell reference ("A1" -> 0, "AB12" -> 27); nullopt
// when it does not start with letters of a column within the sheet's width.
std::optional<std::size_t> ColumnOfReference(std::string_view reference);

}  // namespace tplpush::account
