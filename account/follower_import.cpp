/*
 * Opens a follower file by looking at its first eight bytes rather than its extension, then hands
 * it to the matching reader: the xlsx reader by path, a compound-file check and the xls reader for
 * the older format, or the CSV reader on the whole file's bytes. Each workbook reader's table goes
 * through FollowersOfTable with the caller's options. Every refusal comes back as a FollowerFile
 * carrying only an error. WorkbookSheets uses the same sniffing to list sheet names and returns an
 * empty list for anything else.
 */
#include "account/follower_import.h"

#include <fstream>
#include <optional>

#include "account/compound_file.h"
#include "account/csv_table.h"
#include "account/xls_table.h"
#include "account/xlsx_table.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

// The result for a file that cannot be used at all: only `error` is set on a default FollowerFile.
FollowerFile Failed(const Text& why) {
  FollowerFile file;
  file.error = why;
  return file;
}

enum class Kind { kXlsx, kCompound, kNotSpreadsheet, kText };

// The kind of file its first bytes show.
Kind KindOfStart(std::string_view head) {
  // A head shorter than a magic gives a shorter substr, so the comparison fails instead of reading
  // past the bytes read.
  const auto starts = [&](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
  if (starts(std::string_view("PK\x03\x04", 4))) return Kind::kXlsx;
  if (starts(std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) return Kind::kCompound;
  // Pictures, PDF, archives and programs.
  for (const std::string_view magic :
       {std::string_view("%PDF"), std::string_view("\x89PNG", 4), std::string_view("\xFF\xD8\xFF", 3),
        std::string_view("GIF8"), std::string_view("Rar!"), std::string_view("7z\xBC\xAF", 4),
        std::string_view("\x1F\x8B", 2),
        std::string_view("\x7F"
                         "ELF",
                         4),
        std::string_view("MZ"), std::string_view("{\\rtf")})
    if (starts(magic)) return Kind::kNotSpreadsheet;
  // Anything unrecognised is tried as CSV text. This includes an empty file, since every magic is
  // non-empty.
  return Kind::kText;
}

Text NotASpreadsheet() { return text::Literal("这不是表格文件：请选 CSV 文件或 Excel 文件（.xlsx、.xls）"); }

Text Encrypted() {
  return text::Literal("这个 Excel 文件设了打开密码（已加密），读不了：请在 Excel 里去掉密码后再导入");
}

// The size is checked against kMaxFollowerFileBytes before the buffer is allocated. A size that
// cannot be told counts as a file that cannot be opened. On failure `error` holds the reason.
std::optional<std::string> ReadWhole(const std::string& path, Text& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = text::Literal("打不开文件");
    return std::nullopt;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) {
    error = text::Literal("打不开文件");
    return std::nullopt;
  }
  if (static_cast<std::uint64_t>(size) > kMaxFollowerFileBytes) {
    error = text::Literal("文件太大");
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) {
    error = text::Literal("读不了文件");
    return std::nullopt;
  }
  return bytes;
}

std::optional<Kind> KindOfFile(const std::string& path, Text& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = text::Literal("打不开文件");
    return std::nullopt;
  }
  // Reading fewer than 8 bytes is not treated as an error: gcount bounds the view, so short files
  // are still classified.
  char head[8] = {};
  in.read(head, sizeof head);
  return KindOfStart(std::string_view(head, static_cast<std::size_t>(in.gcount())));
}

}  // namespace

FollowerFile ImportFollowerFile(const std::string& path, const ImportOptions& options) {
  Text error;
  const std::optional<Kind> kind = KindOfFile(path, error);
  if (!kind) return Failed(error);
  switch (*kind) {
    case Kind::kXlsx: {
      std::optional<FollowerTable> table = ReadXlsxTable(path, error, options.sheet);
      if (!table) return Failed(error);
      return FollowersOfTable(std::move(*table), options);
    }
    case Kind::kCompound: {
      const std::optional<std::string> bytes = ReadWhole(path, error);
      if (!bytes) return Failed(error);
      // The compound container is read whole, because only its bytes tell an xls workbook from an
      // encrypted one or another document. An encrypted file gets its own message and anything
      // else is called no spreadsheet.
      switch (KindOfCompoundFile(*bytes)) {
        case CompoundKind::kEncrypted:
          return Failed(Encrypted());
        case CompoundKind::kXls: {
          std::optional<FollowerTable> table =
              ReadXlsTable(path, error, options.sheet, XlsHiddenSheets(*bytes));
          if (!table) return Failed(error);
          return FollowersOfTable(std::move(*table), options);
        }
        default:
          return Failed(NotASpreadsheet());
      }
    }
    case Kind::kNotSpreadsheet:
      return Failed(NotASpreadsheet());
    case Kind::kText:
      break;
  }
  // Only files classed as text reach this point.
  const std::optional<std::string> bytes = ReadWhole(path, error);
  if (!bytes) return Failed(error);
  return ReadCsvFollowers(*bytes, options);
}

std::vector<Text> WorkbookSheets(const std::string& path) {
  Text error;
  const std::optional<Kind> kind = KindOfFile(path, error);
  std::optional<std::vector<Text>> sheets;
  // `kind` is empty when the file cannot be opened, so neither branch runs and the list comes back
  // empty.
  if (kind == Kind::kXlsx) {
    sheets = XlsxVisibleSheets(path, error);
  } else if (kind == Kind::kCompound) {
    const std::optional<std::string> bytes = ReadWhole(path, error);
    if (bytes && KindOfCompoundFile(*bytes) == CompoundKind::kXls)
      sheets = XlsSheets(path, error, XlsHiddenSheets(*bytes));
  }
  return sheets ? std::move(*sheets) : std::vector<Text>();
}

}  // namespace tplpush::account
