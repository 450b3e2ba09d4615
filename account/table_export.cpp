/*
 * Writes an ExportTable to disk as .xlsx or .csv, as ExportFormatOf chooses from the path's
 * ending. For .xlsx, a temporary file is made beside the target with mkstemp, rows are streamed
 * into it with libxlsxwriter in constant-memory mode, and it is then renamed over the target. For
 * .csv, the whole file is built in memory and handed to store::ReplaceFile. Cells arrive as
 * program text and are converted to UTF-8 one at a time. Every failure comes back as a message
 * naming the path and the reason.
 */
#include "account/table_export.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "account/push_record.h"
#include "handles/c_handle.h"
#include "store/file_replace.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

using Workbook = handles::CHandle<lxw_workbook, workbook_close>;

// Both the path and the reason are taken as UTF-8 and converted to program text before they are
// joined.
Text Failed(const std::string& path, const char* why) {
  return text::Literal("无法写入 ") + text::Utf8ToGbk(path) + text::Literal("：") + text::Utf8ToGbk(why);
}

// The widest a column is made, in characters: wider cells wrap nothing, they
// are only cut off in view.
constexpr double kMaxColumnWidth = 60;

// Roughly how many character widths `utf8` takes: a CJK character two.
double WidthOf(std::string_view utf8) {
  // Only lead bytes count, so continuation bytes (0x80 to 0xBF) add nothing. Leads from 0xE0 up
  // add 2 and two-byte leads add 1: "ab中" gives 1 + 1 + 2 = 4.
  double width = 0;
  for (const unsigned char c : utf8) {
    if (c < 0x80)
      width += 1;
    else if (c >= 0xC0)
      width += c >= 0xE0 ? 2 : 1;
  }
  return width;
}

// A temporary file beside `path` for the workbook, unique; "" when none can
// be made.
std::string TemporaryBeside(const std::string& path) {
  std::string name = path + ".XXXXXX";
  // mkstemp rewrites the six X's in place, so the buffer must be writable. The descriptor is
  // closed at once because libxlsxwriter opens the file by its name.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return {};
  ::close(fd);
  return name;
}

std::optional<Text> WriteXlsx(const std::string& path, const ExportTable& table) {
  const std::string temporary = TemporaryBeside(path);
  if (temporary.empty()) return Failed(path, std::strerror(errno));
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows go to disk as they are written
  // ZIP64 lets a very large sheet go past the plain zip size limits.
  options.use_zip64 = LXW_TRUE;
  Workbook book(workbook_new_opt(temporary.c_str(), &options));
  // Each failure once the workbook exists goes through here: the handle is reset before the
  // temporary file is removed, and the target file is not touched.
  const auto fail = [&](const char* why) -> std::optional<Text> {
    book.reset();
    std::remove(temporary.c_str());
    return Failed(path, why);
  };
  if (!book) return fail("libxlsxwriter");
  const std::string sheetName = table.sheetName.empty() ? "Sheet1" : text::GbkToUtf8(table.sheetName);
  lxw_worksheet* sheet = workbook_add_worksheet(book.get(), sheetName.c_str());
  if (sheet == nullptr) return fail("libxlsxwriter");
  lxw_format* bold = workbook_add_format(book.get());
  format_set_bold(bold);

  // Column widths must be set before the first row goes out: from the
  // header and the first rows.
  std::vector<double> widths(table.headers.size(), 8);
  std::vector<std::string> headers;
  for (std::size_t c = 0; c < table.headers.size(); ++c) {
    headers.push_back(text::GbkToUtf8(table.headers[c]));
    widths[c] = std::max(widths[c], WidthOf(headers.back()) + 2);
  }
  // Only the first 200 rows are measured, which bounds the scan on large tables. Cells beyond the
  // header's column count are not measured.
  for (std::size_t r = 0; r < table.rows.size() && r < 200; ++r)
    for (std::size_t c = 0; c < table.rows[r].size() && c < widths.size(); ++c)
      widths[c] = std::max(widths[c], WidthOf(text::GbkToUtf8(table.rows[r][c])) + 2);
  for (std::size_t c = 0; c < widths.size(); ++c)
    worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                         std::min(widths[c], kMaxColumnWidth), nullptr);
  // Freezing row 0 keeps the header row in view while scrolling.
  worksheet_freeze_panes(sheet, 1, 0);

  for (std::size_t c = 0; c < headers.size(); ++c)
    if (worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), headers[c].c_str(), bold) != LXW_NO_ERROR)
      return fail("libxlsxwriter");
  std::string utf8;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const auto row = static_cast<lxw_row_t>(r + 1);
    // Cells past the header's column count are not written, and empty cells are left as blank
    // cells.
    for (std::size_t c = 0; c < table.rows[r].size() && c < headers.size(); ++c) {
      const Text& cell = table.rows[r][c];
      if (cell.empty()) continue;
      utf8 = text::GbkToUtf8(cell);
      const lxw_error error =
          worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), utf8.c_str(), nullptr);
      if (error != LXW_NO_ERROR) return fail(lxw_strerror(error));
    }
  }
  // release() hands the workbook to workbook_close, so the handle will not close it a second time.
  // The close is where the file is finished, and it can fail.
  const lxw_error closed = workbook_close(book.release());
  if (closed != LXW_NO_ERROR) {
    std::remove(temporary.c_str());
    return Failed(path, lxw_strerror(closed));
  }
  // The target is replaced only after a complete file exists. errno is saved before remove, which
  // may change it.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    std::remove(temporary.c_str());
    return Failed(path, std::strerror(error));
  }
  return std::nullopt;
}

std::optional<Text> WriteCsv(const std::string& path, const ExportTable& table) {
  // The file opens with a byte-order mark, so spreadsheets read it as UTF-8.
  std::string bytes = "\xEF\xBB\xBF";
  // Each line gets exactly `columns` fields: a short row is padded with empty fields and a longer
  // one is cut.
  const auto line = [&bytes](const std::vector<Text>& cells, std::size_t columns) {
    for (std::size_t c = 0; c < columns; ++c) {
      if (c > 0) bytes += ',';
      if (c < cells.size()) AppendCsvField(bytes, text::GbkToUtf8(cells[c]));
    }
    bytes += "\r\n";
  };
  const std::size_t columns = table.headers.size();
  line(table.headers, columns);
  for (const std::vector<Text>& row : table.rows) line(row, columns);
  if (!store::ReplaceFile(path, bytes)) return Failed(path, std::strerror(errno));
  return std::nullopt;
}

}  // namespace

ExportFormat ExportFormatOf(std::string_view path) {
  // A name shorter than four characters cannot end in ".csv", so it gets .xlsx.
  if (path.size() < 4) return ExportFormat::kXlsx;
  std::string end(path.substr(path.size() - 4));
  // Lower-casing the ending lets ".CSV" and ".Csv" match too.
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
  return end == ".csv" ? ExportFormat::kCsv : ExportFormat::kXlsx;
}

std::optional<Text> WriteExportTable(const std::string& path, const ExportTable& table) {
  return ExportFormatOf(path) == ExportFormat::kCsv ? WriteCsv(path, table) : WriteXlsx(path, table);
}

}  // namespace tplpush::account
