/*
 * Reads an old Excel workbook through libfreexl. OpenXls opens the file and refuses
 * password-protected files in words. SheetNames lists the sheets, and ReadXlsTable turns each cell
 * of the chosen sheet into program text by its kind. XlsHiddenSheets walks the raw workbook stream
 * itself. Callers pass its result as `hidden` to XlsSheets and ReadXlsTable. Each row of the table
 * gets at most one fault: the first cell that could not be shown.
 */
#include "account/xls_table.h"

#include <freexl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "account/compound_file.h"
#include "account/number_format.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

// freexl_close is owed even after a failed open.
struct XlsCloser {
  // The open can fail without giving a handle, so a null one is skipped.
  void operator()(const void* handle) const {
    if (handle != nullptr) freexl_close(handle);
  }
};
using XlsHandle = std::unique_ptr<const void, XlsCloser>;

// Pure ASCII is copied as is. Any byte of 0x80 or above sends the whole text through UTF-16 into
// GBK. A null pointer gives "".
Text ProgramText(const char* utf8) {
  const std::string_view text(utf8 == nullptr ? "" : utf8);
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return text::Utf16ToGbk(text::Utf8ToUtf16(text));
  return Text(text);
}

// Opens the workbook; nullopt with the reason when it cannot be read.
std::optional<XlsHandle> OpenXls(const std::string& path, Text& error) {
  // The handle is wrapped at once, so every return closes it, including after a failed open.
  const void* raw = nullptr;
  const int status = freexl_open(path.c_str(), &raw);
  XlsHandle handle(raw);
  // The password case is told apart only after a successful open; any other failure gets the
  // generic message.
  unsigned int password = 0;
  if (status == FREEXL_OK && freexl_get_info(raw, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
      password == FREEXL_BIFF_OBFUSCATED) {
    error = text::Literal("这个旧版 Excel 文件（.xls）设了打开密码，读不了：请在 Excel 里去掉密码后再导入");
    return std::nullopt;
  }
  if (status != FREEXL_OK) {
    error = text::Literal("旧版 Excel 文件（.xls）已损坏或格式不对");
    return std::nullopt;
  }
  return handle;
}

// A single name that cannot be read makes the whole list nullopt.
std::optional<std::vector<Text>> SheetNames(const void* handle) {
  unsigned int count = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) return std::nullopt;
  std::vector<Text> names;
  for (unsigned int i = 0; i < count; ++i) {
    const char* name = nullptr;
    if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) != FREEXL_OK)
      return std::nullopt;
    names.push_back(ProgramText(name));
  }
  return names;
}

// "2026-12-15", "2026-12-15 09:30:00" or "09:30:00" as a zh-CN Excel's
// date and time formats show it.
std::optional<std::string> ShownDate(const char* text, int type) {
  // Time-only cells get the date 1900-01-01 so that SerialOfDateTime has a full date; only the
  // time part is formatted.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const std::string value(text == nullptr ? "" : text);
  bool ok = false;
  if (type == FREEXL_CELL_DATE) {
    ok = std::sscanf(value.c_str(), "%d-%d-%d", &year, &month, &day) == 3;
  } else if (type == FREEXL_CELL_DATETIME) {
    ok = std::sscanf(value.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) == 6;
  } else {
    ok = std::sscanf(value.c_str(), "%d:%d:%d", &hour, &minute, &second) == 3;
    year = 1900, month = 1, day = 1;
  }
  // Month and day are checked before the casts to unsigned, where a negative value would wrap.
  if (!ok || month < 1 || day < 1) return std::nullopt;
  const std::optional<double> serial =
      SerialOfDateTime(year, static_cast<unsigned>(month), static_cast<unsigned>(day), hour, minute, second,
                       DateSystem::k1900);
  if (!serial) return std::nullopt;
  // For example, 09:30:00 takes "h:mm", while 09:30:15 takes "h:mm:ss".
  const char* time = second != 0 ? "h:mm:ss" : "h:mm";
  const std::string code = type == FREEXL_CELL_DATE       ? "yyyy/m/d"
                           : type == FREEXL_CELL_DATETIME ? std::string("yyyy/m/d ") + time
                                                          : std::string(time);
  return FormatNumber(*serial, code, DateSystem::k1900);
}

bool Listed(const std::vector<Text>& names, const Text& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::vector<Text> XlsHiddenSheets(std::string_view fileBytes) {
  // BIFF8 workbooks name this stream "Workbook" and BIFF5 ones "Book".
  std::optional<std::string> stream = CompoundStream(fileBytes, "Workbook");
  if (!stream) stream = CompoundStream(fileBytes, "Book");
  std::vector<Text> hidden;
  if (!stream) return hidden;
  const auto byte = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>((*stream)[at]));
  };
  // The workbook's globals, record by record, up to their EOF; each
  // BOUNDSHEET8 names a sheet and says whether it is hidden.
  for (std::size_t at = 0; at + 4 <= stream->size();) {
    // Each record starts with a little-endian two-byte type and a two-byte body length.
    const unsigned type = byte(at) | byte(at + 1) << 8;
    const std::size_t length = byte(at + 2) | byte(at + 3) << 8;
    const std::size_t body = at + 4;
    // Stops at a truncated record or at the EOF record.
    if (body + length > stream->size() || type == 0x000A) break;
    // In BOUNDSHEET8 the byte after the four-byte stream offset holds the visibility; nonzero low
    // bits mean hidden or very hidden. The name's character count and its width flag follow after
    // the sheet-type byte.
    if (type == 0x0085 && length >= 8 && (byte(body + 4) & 0x03) != 0) {
      const std::size_t count = byte(body + 6);
      const bool wide = (byte(body + 7) & 0x01) != 0;
      // A name whose characters would run past the record is left out.
      if (8 + count * (wide ? 2 : 1) <= length) {
        std::u16string name;
        for (std::size_t i = 0; i < count; ++i)
          name += wide ? static_cast<char16_t>(byte(body + 8 + 2 * i) | byte(body + 9 + 2 * i) << 8)
                       : static_cast<char16_t>(byte(body + 8 + i));
        hidden.push_back(text::Utf16ToGbk(name));
      }
    }
    at = body + length;
  }
  return hidden;
}

std::optional<std::vector<Text>> XlsSheets(const std::string& path, Text& error,
                                           const std::vector<Text>& hidden) {
  std::optional<XlsHandle> handle = OpenXls(path, error);
  if (!handle) return std::nullopt;
  std::optional<std::vector<Text>> names = SheetNames(handle->get());
  if (!names) {
    error = text::Literal("旧版 Excel 文件（.xls）已损坏或格式不对");
    return names;
  }
  // Names are compared as program text, the form in which both lists are built.
  std::erase_if(*names, [&](const Text& name) { return Listed(hidden, name); });
  return names;
}

std::optional<FollowerTable> ReadXlsTable(const std::string& path, Text& error,
                                          const std::optional<Text>& sheet, const std::vector<Text>& hidden) {
  std::optional<XlsHandle> handle = OpenXls(path, error);
  if (!handle) return std::nullopt;
  const void* xls = handle->get();
  const Text kBroken = text::Literal("旧版 Excel 文件（.xls）已损坏或格式不对");
  const std::optional<std::vector<Text>> names = SheetNames(xls);
  // An empty list and an unreadable one get different messages.
  if (!names || names->empty()) {
    error = names ? text::Literal("Excel 文件里没有工作表") : kBroken;
    return std::nullopt;
  }
  std::size_t index = 0;
  // Without a name, `hidden` decides. With names {A, B, C} and hidden {A}, index becomes 1, so B
  // is read. A name given picks even a hidden sheet.
  if (!sheet) {
    while (index < names->size() && Listed(hidden, (*names)[index])) ++index;
    if (index == names->size()) {
      error = text::Literal("Excel 文件里没有可见的工作表");
      return std::nullopt;
    }
  } else {
    while (index < names->size() && (*names)[index] != *sheet) ++index;
    if (index == names->size()) {
      error = text::Literal("Excel 文件里没有名为“") + *sheet + text::Literal("”的工作表");
      return std::nullopt;
    }
  }
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (freexl_select_active_worksheet(xls, static_cast<unsigned short>(index)) != FREEXL_OK ||
      freexl_worksheet_dimensions(xls, &rows, &columns) != FREEXL_OK) {
    error = kBroken;
    return std::nullopt;
  }
  FollowerTable table;
  // Every row is kept, empty ones too, and rowNumbers holds its 1-based sheet row, so r = 0 is row
  // 1. Cells of other kinds stay "".
  for (unsigned int r = 0; r < rows; ++r) {
    std::vector<Text> cells(columns);
    std::optional<CellFault> fault;
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue value;
      if (freexl_get_cell_value(xls, r, c, &value) != FREEXL_OK) {
        error = kBroken;
        return std::nullopt;
      }
      switch (value.type) {
        case FREEXL_CELL_INT:
          cells[c] = std::to_string(value.value.int_value);
          break;
        case FREEXL_CELL_DOUBLE:
          // A whole number reads the same in any but a decimal format; for
          // a fraction (15.5 %, 0.30, ¥1,200.50) the file does not say what
          // the sheet shows, and a guess would send a wrong value.
          if (std::nearbyint(value.value.double_value) == value.value.double_value &&
              std::fabs(value.value.double_value) < 1e15)
            cells[c] = GeneralNumber(value.value.double_value);
          else if (!fault)
            fault = CellFault{
                .row = table.rows.size(),
                .column = c,
                .why = text::Literal(
                           "是小数，旧 .xls 文件不记它显示成什么样（百分比、小数位）：请在表格软件里另存为 "
                           ".xlsx 再导入（值 ") +
                       GeneralNumber(value.value.double_value) + text::Literal("）")};
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
          cells[c] = ProgramText(value.value.text_value);
          break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (const std::optional<std::string> shown = ShownDate(value.value.text_value, value.type))
            cells[c] = *shown;
          else if (!fault)
            fault = CellFault{.row = table.rows.size(),
                              .column = c,
                              .why = text::Literal("的日期看不懂：") + ProgramText(value.value.text_value)};
          break;
        default:
          break;
      }
    }
    // The fault's row is table.rows.size() before the push, that is this row's index. The row is
    // kept with an empty cell where the fault was.
    if (fault) table.faults.push_back(std::move(*fault));
    table.rows.push_back(std::move(cells));
    table.rowNumbers.push_back(r + 1);
  }
  return table;
}

}  // namespace tplpush::account
