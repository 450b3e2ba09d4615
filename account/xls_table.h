#pragma once
// A sheet of an old Excel workbook (.xls, BIFF) as a table of program text,
// read with libfreexl.
//
// libfreexl tells a cell's kind but not its number format: text is given as
// it is, whole numbers as General shows them, a fraction is a fault of its
// row (its display, a percentage or a number of decimals, is unknown), and dates,
// date-times and times as "yyyy/m/d", "yyyy/m/d h:mm" and "h:mm" (with
// seconds when they are not zero), as a zh-CN Excel's own formats show them.
// A workbook saved with a password is refused in words; the sheets it marks
// hidden are passed over unless chosen by name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/follower_table.h"

namespace tplpush::account {

// The names of the sheets a workbook marks hidden (program text), read from
// its directory records; `fileBytes`: the whole file. Empty when the records
// cannot be reached.
std::vector<Text> XlsHiddenSheets(std::string_view fileBytes);

// nullopt, with the reason (program text) in `error`, when the file cannot be
// read or has no such sheet. `sheet`: a sheet's name (program text); without
// it, the first sheet not in `hidden`.
std::optional<FollowerTable> ReadXlsTable(const std::string& path, Text& error,
                                          const std::optional<Text>& sheet = std::nullopt,
                                          const std::vector<Text>& hidden = {});

// The names of the workbook's sheets not in `hidden`, in its order.
std::optional<std::vector<Text>> XlsSheets(const std::string& path, Text& error,
                                           const std::vector<Text>& hidden = {});

}  // namespace tplpush::account
