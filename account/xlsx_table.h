#pragma once
// A sheet of a spreadsheet file (.xlsx) as a table of program text, each
// cell as the spreadsheet shows it.
//
// The file is a zip archive; the sheet read is the one chosen by name, or
// else the first visible worksheet the workbook lists, found through the
// workbook's relationships. Text cells (shared or inline strings, formula
// text) are given as they are; numbers, dates and formula results through
// their style's number format (account/number_format.h) in the workbook's
// date system; booleans as TRUE and FALSE. An error value, a formula without
// a saved result or a format not understood is a fault of its cell, never a
// guess. A cell's place comes from its reference ("C7"), so empty cells
// leave empty texts. A part larger than kMaxXlsxPartBytes once unpacked is
// refused, and so is XML with a DOCTYPE.
#include <optional>
#include <string>
#include <vector>

#include "account/follower_table.h"

namespace tplpush::account {

inline constexpr std::size_t kMaxXlsxPartBytes = 256u << 20;
inline constexpr std::size_t kMaxXlsxColumns = 16384;  // XFD, the widest sheet

// nullopt, with the reason (program text) in `error`, when the file cannot be
// read or has no such sheet. `sheet`: a sheet's name (program text).
// `maxPartBytes` bounds each part once unpacked.
std::optional<FollowerTable> ReadXlsxTable(const std::string& path, Text& error,
                                           const std::optional<Text>& sheet = std::nullopt,
                                           std::size_t maxPartBytes = kMaxXlsxPartBytes);

// The names of the workbook's visible worksheets, in its order.
std::optional<std::vector<Text>> XlsxVisibleSheets(const std::string& path, Text& error);

// The 0-based column of a cell reference ("A1" -> 0, "AB12" -> 27); nullopt
// when it does not start with letters of a column within the sheet's width.
std::optional<std::size_t> ColumnOfReference(std::string_view reference);

}  // namespace tplpush::account
