#pragma once
// A table written out for a spreadsheet: a header row, then rows of program
// text. Every cell is written as text, as the window shows it, so openids,
// long numbers and values such as "007" keep every character, and nothing
// in a cell is ever taken for a formula.
//
// .xlsx is written with libxlsxwriter (one sheet, the header row in bold and
// kept in view); .csv as UTF-8 with a byte-order mark and CR LF, each field
// guarded against spreadsheets as the push's record guards it. Either way the
// file is replaced whole: written beside it under another name, then renamed
// over it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/types.h"

namespace tplpush::account {

struct ExportTable {
  Text sheetName{};  // the .xlsx sheet's name
  std::vector<Text> headers{};
  std::vector<std::vector<Text>> rows{};  // each as long as `headers` or shorter
};

enum class ExportFormat { kXlsx, kCsv };

// CSV for a name ending in ".csv" (any letter case), .xlsx otherwise.
ExportFormat ExportFormatOf(std::string_view path);

// nullopt when the file was written; otherwise why not (program text).
std::optional<Text> WriteExportTable(const std::string& path, const ExportTable& table);

}  // namespace tplpush::account
