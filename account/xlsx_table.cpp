/*
 * Reads one worksheet of an .xlsx zip archive into a FollowerTable of program text. WorkbookReader
 * opens the archive, parses xl/workbook.xml and its relationships, and drops sheets that are not
 * worksheets. Read then picks a sheet, turns the styles and shared-strings parts into per-style
 * format codes and a string list, and hands both to SheetReader, which builds rows from the
 * sheet's XML events. Every part is unpacked through ReadPart under one byte limit and parsed
 * through ReadXml. A cell that cannot be shown faithfully becomes a fault of its row, while a
 * structural problem fails the whole read with a message in the caller's error text.
 */
#include "account/xlsx_table.h"

#include <zip.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include "account/number_format.h"
#include "account/xml_reader.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

// Discards the archive without writing anything back; the archive is opened read-only.
struct ZipDeleter {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileDeleter {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Zip = std::unique_ptr<zip_t, ZipDeleter>;
using ZipFile = std::unique_ptr<zip_file_t, ZipFileDeleter>;

// A caller accepts kMissing only for optional parts; kTooLarge and kBroken lead to different
// messages in WorkbookReader::Part.
enum class PartStatus { kRead, kMissing, kTooLarge, kBroken };

// Unpacks part `name`, never more than `limit` bytes whatever the archive
// says of its size.
PartStatus ReadPart(zip_t* archive, const std::string& name, std::size_t limit, std::string& out) {
  // Cleared first, so a missing optional part leaves `out` empty, and Read then falls back to
  // empty style and string lists.
  out.clear();
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive, name.c_str(), 0, &stat) != 0) return PartStatus::kMissing;
  // The declared size rejects large parts before unpacking, but it is only what the archive
  // claims, so the loop below enforces the limit again on the bytes actually read.
  if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > limit) return PartStatus::kTooLarge;
  ZipFile file(zip_fopen(archive, name.c_str(), 0));
  if (!file) return PartStatus::kBroken;
  // Reserved only when the size is known, and only after it has passed the limit check above.
  if ((stat.valid & ZIP_STAT_SIZE) != 0) out.reserve(static_cast<std::size_t>(stat.size));
  char buffer[64 * 1024];
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
    if (n < 0) return PartStatus::kBroken;
    if (n == 0) break;
    // Checked before appending, so `out` never grows past `limit`: with a limit of 200, a read of
    // 150 bytes after 100 refuses the part instead of truncating it.
    if (out.size() + static_cast<std::size_t>(n) > limit) return PartStatus::kTooLarge;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return PartStatus::kRead;
}

// Pure ASCII is returned unchanged; any byte of 0x80 or above sends the whole string through
// UTF-16 into the GBK program encoding.
Text ToProgramText(std::string_view utf8) {
  for (const char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x80) return text::Utf16ToGbk(text::Utf8ToUtf16(utf8));
  return Text(utf8);
}

// The workbook: its sheets in order, and its date system.
struct SheetEntry {
  std::string name;  // UTF-8
  std::string id;    // the relationship's id
  bool visible = true;
};
struct Workbook {
  std::vector<SheetEntry> sheets;
  DateSystem dates = DateSystem::k1900;
};

// Only workbookPr and sheet elements matter here; a workbook with no sheet elements still succeeds
// with an empty list.
std::optional<Workbook> ReadWorkbook(const std::string& xml) {
  Workbook book;
  const bool ok = ReadXml(xml, {.open = [&](std::string_view element, const char** attributes) {
                            if (element == "workbookPr") {
                              const std::string_view date1904 = XmlAttribute(attributes, "date1904");
                              // Only "1" and "true" select the 1904 system; an absent or other
                              // value keeps 1900.
                              if (date1904 == "1" || date1904 == "true") book.dates = DateSystem::k1904;
                            } else if (element == "sheet") {
                              const std::string_view state = XmlAttribute(attributes, "state");
                              // XmlAttribute compares local names, so "id" matches the
                              // relationship attribute r:id and not sheetId. A sheet counts as
                              // visible when its state is absent or "visible"; other states, such
                              // as hidden, are passed over when no sheet is chosen.
                              book.sheets.push_back({.name = std::string(XmlAttribute(attributes, "name")),
                                                     .id = std::string(XmlAttribute(attributes, "id")),
                                                     .visible = state.empty() || state == "visible"});
                            }
                          }});
  if (!ok) return std::nullopt;
  return book;
}

struct Relationship {
  std::string type;    // the last part of its Type: "worksheet", "styles", ...
  std::string target;  // the part's name in the archive
};

// The workbook's relationships by id, targets made names of parts: relative
// ones are relative to xl/, where the workbook is.
std::optional<std::vector<std::pair<std::string, Relationship>>> ReadRelationships(const std::string& xml) {
  std::vector<std::pair<std::string, Relationship>> relationships;
  if (!ReadXml(
          xml, {.open = [&](std::string_view element, const char** attributes) {
            if (element != "Relationship") return;
            const std::string_view type = XmlAttribute(attributes, "Type");
            // The Type is a URI whose last path segment names the kind of part, such as
            // "worksheet".
            const std::size_t slash = type.rfind('/');
            std::string target(XmlAttribute(attributes, "Target"));
            // "/xl/styles.xml" becomes "xl/styles.xml", while "./worksheets/sheet1.xml" and
            // "worksheets/sheet1.xml" both become "xl/worksheets/sheet1.xml".
            if (!target.empty() && target.front() == '/') {
              target.erase(0, 1);
            } else {
              while (target.rfind("./", 0) == 0) target.erase(0, 2);
              target = "xl/" + target;
            }
            relationships.push_back(
                {std::string(XmlAttribute(attributes, "Id")),
                 {std::string(slash == std::string_view::npos ? type : type.substr(slash + 1)), target}});
          }}))
    return std::nullopt;
  return relationships;
}

// Linear search in which the first entry with a matching id wins. The returned pointer points into
// `relationships` and stays valid while that vector is unchanged.
const Relationship* FindRelationship(const std::vector<std::pair<std::string, Relationship>>& relationships,
                                     std::string_view id) {
  for (const auto& [key, relationship] : relationships)
    if (key == id) return &relationship;
  return nullptr;
}

// Text as the file writes it: "_x000D_" stands for a carriage return and
// "_x005F_" for an underscore that would otherwise start such an escape.
std::string Unescaped(std::string text) {
  // Fast path: text without "_x" cannot hold an escape and is returned as is.
  if (text.find("_x") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // All seven characters "_xHHHH_" must lie within the string, so a trailing "_x00" is copied
    // unchanged. For example, "_x00E9_" gives code 0xE9, which is below 0x800, so it becomes the
    // two bytes 0xC3 0xA9.
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) && hex(text[i + 3]) &&
        hex(text[i + 4]) && hex(text[i + 5]) && text[i + 6] == '_') {
      const unsigned code = static_cast<unsigned>(std::stoul(text.substr(i + 2, 4), nullptr, 16));
      // As UTF-8; a lone surrogate half is kept as it was written.
      if (code < 0x80) {
        out += static_cast<char>(code);
      } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else if (code >= 0xD800 && code < 0xE000) {
        out.append(text, i, 7);
      } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      }
      // Skips the rest of the escape; the loop's ++i then steps past its closing underscore.
      i += 6;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The shared strings: each <si> is a plain <t> or runs <r><t>..</t></r>;
// phonetic runs (<rPh>) are not part of the text.
std::optional<std::vector<Text>> SharedStrings(const std::string& xml) {
  // Positions in `strings` are the shared-string indexes that cells of type s refer to.
  std::vector<Text> strings;
  std::string current;
  bool inItem = false, inText = false;
  int phonetic = 0;
  const bool ok = ReadXml(xml, {.open =
                                    [&](std::string_view name, const char**) {
                                      if (name == "si") {
                                        inItem = true;
                                        current.clear();
                                      } else if (name == "rPh") {
                                        ++phonetic;
                                      } else if (name == "t") {
                                        // A <t> inside a phonetic run is not captured; several <t>
                                        // runs of one item are appended into a single string.
                                        inText = inItem && phonetic == 0;
                                      }
                                    },
                                .close =
                                    [&](std::string_view name) {
                                      if (name == "si") {
                                        // After the move, `current` is cleared so the next item
                                        // starts empty.
                                        strings.push_back(ToProgramText(Unescaped(std::move(current))));
                                        current.clear();
                                        inItem = false;
                                      } else if (name == "rPh") {
                                        --phonetic;
                                      } else if (name == "t") {
                                        inText = false;
                                      }
                                    },
                                .text =
                                    [&](std::string_view text) {
                                      if (inText) current.append(text);
                                    }});
  if (!ok) return std::nullopt;
  return strings;
}

// The number format of each cell style (<cellXfs>), by the style's index.
std::optional<std::vector<std::string>> CellFormats(const std::string& xml) {
  // Holds the custom formats as (id, code) pairs in file order, and the numFmtId of each cellXfs
  // <xf> in order, so a cell's style index s is a position in `styles`.
  std::vector<std::pair<unsigned, std::string>> custom;
  std::vector<unsigned> styles;
  bool inCellStyles = false, inFormats = false;
  const bool ok = ReadXml(xml, {.open =
                                    [&](std::string_view name, const char** attributes) {
                                      unsigned id = 0;
                                      const std::string_view idText = XmlAttribute(attributes, "numFmtId");
                                      // When numFmtId is absent or not a number, from_chars leaves
                                      // `id` at 0.
                                      std::from_chars(idText.data(), idText.data() + idText.size(), id);
                                      // Formats inside <dxfs> belong to conditional
                                      // formatting, not to the cells' styles.
                                      if (name == "numFmt" && inFormats) {
                                        custom.emplace_back(id, XmlAttribute(attributes, "formatCode"));
                                      } else if (name == "numFmts") {
                                        inFormats = true;
                                      } else if (name == "cellXfs") {
                                        inCellStyles = true;
                                      } else if (name == "xf" && inCellStyles) {
                                        // An <xf> under cellStyleXfs is not counted, because
                                        // inCellStyles is set only inside cellXfs.
                                        styles.push_back(id);
                                      }
                                    },
                                .close =
                                    [&](std::string_view name) {
                                      if (name == "cellXfs") inCellStyles = false;
                                      if (name == "numFmts") inFormats = false;
                                    }});
  if (!ok) return std::nullopt;
  std::vector<std::string> formats;
  formats.reserve(styles.size());
  for (const unsigned id : styles) {
    std::optional<std::string> code;
    // A custom code takes precedence over a built-in one with the same id, and among repeated
    // custom ids the last one listed wins.
    for (const auto& [customId, customCode] : custom)
      if (customId == id) code = customCode;
    // An id with neither a custom nor a built-in code, say 200, becomes "\x01200"; Shown later
    // drops the first byte to report 200.
    if (!code)
      if (const std::optional<std::string_view> builtin = BuiltinNumberFormat(id))
        code = std::string(*builtin);
    // An id with no code known: kept as a mark no format can be, so that its
    // cells are said to be unreadable rather than shown some other way.
    formats.push_back(code ? *code : "\x01" + std::to_string(id));
  }
  return formats;
}

// "2026-12-15T09:30:00" (a cell of type d) as a serial day number.
std::optional<double> SerialOfIsoDate(std::string_view text, DateSystem system) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0;
  char tail[8] = {};
  const std::string copy(text);
  // Matches YYYY-MM-DDTHH:MM:SS with optional fractional seconds; the number of fields sscanf
  // fills decides which case below applies.
  const int n = std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%7s", &year, &month, &day, &hour, &minute,
                            &second, tail);
  // A date on its own must be exactly ten characters, so any text after the day is rejected.
  if (n == 3 && copy.size() == 10) return SerialOfDateTime(year, month, day, 0, 0, 0, system);
  // A trailing "Z" is accepted and treated like no suffix. Any other suffix, such as an offset
  // "+08:00", or a time without seconds (five fields), gives nullopt.
  if (n == 6 || (n == 7 && std::string_view(tail) == "Z"))
    return SerialOfDateTime(year, month, day, hour, minute, second, system);
  return std::nullopt;
}

// Reads the cells of one sheet into rows, each as the spreadsheet shows it.
class SheetReader {
 public:
  // Keeps references to the shared strings and formats, which must outlive the reader; call Read
  // once, then Take moves the table out.
  SheetReader(const std::vector<Text>& shared, const std::vector<std::string>& formats, DateSystem dates)
      : shared_(shared), formats_(formats), dates_(dates) {}

  // True only when the XML is well formed and no cell had a bad reference or a column at or past
  // kMaxXlsxColumns; other per-cell problems are recorded as faults and do not fail the read.
  bool Read(const std::string& xml) {
    return ReadXml(xml, {.open = [this](std::string_view name, const char** a) { Open(name, a); },
                         .close = [this](std::string_view name) { Close(name); },
                         .text =
                             [this](std::string_view text) {
                               if (capture_) content_.append(text);
                             }}) &&
           !failed_;
  }
  FollowerTable Take() { return std::move(table_); }

 private:
  void Open(std::string_view name, const char** attributes) {
    if (name == "row") {
      // A row without r follows the previous one, and an r not above the last row is replaced the
      // same way. For example, r=5, then no r, then r=3 gives the numbers 5, 6 and 7, so
      // rowNumbers stays strictly increasing.
      std::size_t number = lastRow_ + 1;
      const std::string_view r = XmlAttribute(attributes, "r");
      if (!r.empty()) {
        std::size_t parsed = 0;
        if (std::from_chars(r.data(), r.data() + r.size(), parsed).ec == std::errc() && parsed > lastRow_)
          number = parsed;
      }
      lastRow_ = number;
      table_.rows.emplace_back();
      table_.rowNumbers.push_back(number);
      nextColumn_ = 0;
    } else if (name == "c" && !table_.rows.empty()) {
      const std::string_view reference = XmlAttribute(attributes, "r");
      column_ = nextColumn_;
      if (!reference.empty()) {
        const std::optional<std::size_t> column = ColumnOfReference(reference);
        if (!column) {
          failed_ = true;
          return;
        }
        column_ = *column;
      }
      if (column_ >= kMaxXlsxColumns) {
        failed_ = true;
        return;
      }
      nextColumn_ = column_ + 1;
      type_ = XmlAttribute(attributes, "t");
      style_ = 0;
      const std::string_view s = XmlAttribute(attributes, "s");
      // An unparsable s sets style_ to -1, which Format treats as having no style, so the cell
      // faults instead of being shown as General.
      if (!s.empty() && std::from_chars(s.data(), s.data() + s.size(), style_).ec != std::errc()) style_ = -1;
      content_.clear();
      inCell_ = true;
      hasValue_ = hasFormula_ = false;
    } else if (inCell_ && phonetic_ == 0 && (name == "v" || (name == "t" && type_ == "inlineStr"))) {
      capture_ = true;
      hasValue_ = true;
    } else if (inCell_ && name == "f") {
      hasFormula_ = true;
    } else if (inCell_ && name == "rPh") {
      // Stops capturing so that phonetic text does not mix into the cell's content.
      capture_ = false;
      ++phonetic_;
    }
  }

  void Fault(std::string_view why) {
    // The row is a 0-based index into rows, not the sheet's row number. Fault is only reached from
    // within a cell, so rows is not empty here. Only the first fault of each row is kept.
    const std::size_t row = table_.rows.size() - 1;
    if (!table_.faults.empty() && table_.faults.back().row == row) return;  // the row's first one says it
    table_.faults.push_back({.row = row, .column = column_, .why = text::Literal(why)});
  }

  // The format of the cell's style; nullptr when the style is not one the
  // workbook has.
  const std::string* Format() const {
    if (style_ < 0) return nullptr;
    if (static_cast<std::size_t>(style_) < formats_.size())
      return &formats_[static_cast<std::size_t>(style_)];
    static const std::string kGeneral = "General";
    // Style 0 is General even when there are no styles at all (formats_ empty); any other index
    // past the list has no format.
    return style_ == 0 ? &kGeneral : nullptr;
  }

  // A number through its cell's format.
  std::optional<Text> Shown(double number) {
    const std::string* format = Format();
    if (format == nullptr) {
      Fault("的样式在文件里没有");
      return std::nullopt;
    }
    if (*format == "General") return Text(GeneralNumber(number));
    if (format->rfind('\x01', 0) == 0) {
      Fault("的数字格式看不懂（编号 " + format->substr(1) + "）");
      return std::nullopt;
    }
    // Each style's format is read once.
    auto [it, added] = compiled_.try_emplace(style_);
    if (added) it->second = NumberFormat::Parse(*format);
    std::optional<std::string> shown;
    if (it->second) shown = it->second->Format(number, dates_);
    if (!shown) {
      Fault("的数字格式看不懂：" + *format);
      return std::nullopt;
    }
    // The formatted result is UTF-8 and is converted like any other cell text.
    return ToProgramText(*shown);
  }

  void Close(std::string_view name) {
    if (name == "v" || name == "t") {
      capture_ = false;
    } else if (name == "rPh") {
      --phonetic_;
    } else if (name == "c" && inCell_) {
      inCell_ = false;
      std::optional<Text> value;
      if (type_ == "s") {
        // For type s the captured text is an index into the shared strings; a missing value, a
        // non-number or an index past the end of the list each produce a fault.
        std::size_t index = 0;
        if (hasValue_ &&
            std::from_chars(content_.data(), content_.data() + content_.size(), index).ec == std::errc() &&
            index < shared_.size())
          value = shared_[index];
        else
          Fault("指向不存在的共享文字");
      } else if (type_ == "inlineStr" || type_ == "str") {
        // Inline and formula strings are used as written, after unescaping; with nothing captured
        // they give an empty text.
        value = ToProgramText(Unescaped(std::move(content_)));
      } else if (type_ == "b") {
        if (content_ == "1" || content_ == "0")
          value = Text(content_ == "1" ? "TRUE" : "FALSE");
        else
          Fault("的真假值看不懂");
      } else if (type_ == "e") {
        Fault("是错误值 " + content_);
      } else if (!hasValue_) {
        // An empty cell, or a formula whose result was never saved.
        if (hasFormula_) Fault("是没有保存结果的公式");
        // Types s, inlineStr, str, b and e are settled above, so only date, number and unknown
        // types reach this check; an empty cell is left unset in the row.
        return;
      } else if (type_ == "d") {
        // An ISO date becomes a serial number in the workbook's date system and is then shown
        // through the cell's style like any other number.
        if (const std::optional<double> serial = SerialOfIsoDate(content_, dates_))
          value = Shown(*serial);
        else
          Fault("的日期看不懂：" + content_);
      } else if (type_.empty() || type_ == "n") {
        double number = 0;
        const char* end = content_.data() + content_.size();
        // The whole content must parse, so "12abc" faults while "1.5E3" gives 1500.
        const auto [stop, ec] = std::from_chars(content_.data(), end, number);
        if (ec == std::errc() && stop == end)
          value = Shown(number);
        else
          Fault("的数字看不懂：" + content_);
      } else {
        Fault("的类型看不懂：" + type_);
      }
      if (!value) return;
      std::vector<Text>& row = table_.rows.back();
      // Any missing cells before this column become empty texts; a column inside the row's current
      // width overwrites that slot.
      if (row.size() <= column_) row.resize(column_ + 1);
      row[column_] = std::move(*value);
    }
  }

  const std::vector<Text>& shared_;
  const std::vector<std::string>& formats_;
  // Parsed formats keyed by style index; nullopt records a format that failed to parse.
  std::unordered_map<long, std::optional<NumberFormat>> compiled_;
  const DateSystem dates_;
  FollowerTable table_;
  // Starts at 0, so a first row without r is numbered 1.
  std::size_t lastRow_ = 0;
  std::size_t nextColumn_ = 0;
  std::size_t column_ = 0;
  std::string type_;
  long style_ = 0;
  std::string content_;
  bool inCell_ = false;
  bool capture_ = false;
  bool hasValue_ = false;
  bool hasFormula_ = false;
  int phonetic_ = 0;
  bool failed_ = false;
};

}  // namespace

// Reads the leading letters case-insensitively as base-26 digits, A=1 through Z=26, and stops at
// the first other character. For example, "XFD" gives 24, then 24*26+6=630, then 630*26+4=16384,
// so column 16383; "XFE" reaches 16385 and fails, as does any fourth letter.
std::optional<std::size_t> ColumnOfReference(std::string_view reference) {
  std::size_t column = 0;
  std::size_t letters = 0;
  for (const char c : reference) {
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper < 'A' || upper > 'Z') break;
    column = column * 26 + static_cast<std::size_t>(upper - 'A' + 1);
    // Checked after every letter, so the running value stays small and cannot overflow.
    if (++letters > 3 || column > kMaxXlsxColumns) return std::nullopt;
  }
  if (letters == 0) return std::nullopt;
  return column - 1;
}

namespace {

// To use it, construct it, test Open(), then call Read or Sheets. Failures are written into the
// caller's error text, which must outlive the reader.
class WorkbookReader {
 public:
  WorkbookReader(const std::string& path, std::size_t maxPartBytes, Text& error)
      : maxPartBytes_(maxPartBytes), error_(error) {
    int code = 0;
    archive_.reset(zip_open(path.c_str(), ZIP_RDONLY, &code));
    if (!archive_) {
      error_ = text::Literal("不是可读的 Excel 文件（.xlsx）");
      return;
    }
    std::string workbook, relationships;
    // A limit of 0 only probes whether the workbook exists: a missing part gives kMissing, and any
    // other status falls through to the full read below.
    if (ReadPart(archive_.get(), "xl/workbook.xml", 0, workbook) == PartStatus::kMissing) {
      // Another zip: an OpenDocument spreadsheet says so in its "mimetype".
      std::string mimetype;
      ReadPart(archive_.get(), "mimetype", 200, mimetype);
      // Only the prefix of the mimetype is compared; if that part is missing or unreadable,
      // `mimetype` stays empty and the generic not-Excel message is used.
      error_ = mimetype.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0
                   ? text::Literal(
                         "这是 OpenDocument 表格（.ods），读不了：请在表格软件里另存为 .xlsx 或 CSV 再导入")
                   : text::Literal("这不是 Excel 文件：压缩包里没有工作簿（请选 CSV 文件或 Excel 文件）");
      return;
    }
    if (!Part("xl/workbook.xml", workbook, true) || !Part("xl/_rels/workbook.xml.rels", relationships, true))
      return;
    std::optional<Workbook> book = ReadWorkbook(workbook);
    auto links = ReadRelationships(relationships);
    if (!book || !links) {
      error_ = Broken();
      return;
    }
    book_ = std::move(*book);
    relationships_ = std::move(*links);
    // Chart sheets and the like hold no cells.
    std::erase_if(book_.sheets, [&](const SheetEntry& sheet) {
      const Relationship* link = FindRelationship(relationships_, sheet.id);
      return link == nullptr || link->type != "worksheet";
    });
    open_ = true;
  }

  bool Open() const { return open_; }
  const std::vector<SheetEntry>& Sheets() const { return book_.sheets; }

  std::optional<FollowerTable> Read(const std::optional<Text>& chosen) {
    const SheetEntry* sheet = nullptr;
    for (const SheetEntry& entry : book_.sheets) {
      // With a chosen name, the first sheet whose converted name equals it wins, hidden or not;
      // without one, the first visible sheet wins.
      if (chosen ? ToProgramText(entry.name) == *chosen : entry.visible) {
        sheet = &entry;
        break;
      }
    }
    if (sheet == nullptr) {
      error_ = chosen ? text::Literal("Excel 文件里没有名为“") + *chosen + text::Literal("”的工作表")
                      : text::Literal("Excel 文件里没有可见的工作表");
      return std::nullopt;
    }
    std::string stylesXml, sharedXml, sheetXml;
    const Relationship* styles = nullptr;
    const Relationship* shared = nullptr;
    // If several styles or sharedStrings relationships are listed, the last one is used. Without
    // one, the usual part name is tried, and a missing part is allowed.
    for (const auto& [id, link] : relationships_) {
      if (link.type == "styles") styles = &link;
      if (link.type == "sharedStrings") shared = &link;
    }
    if (!Part(styles ? styles->target : "xl/styles.xml", stylesXml, false) ||
        !Part(shared ? shared->target : "xl/sharedStrings.xml", sharedXml, false))
      return std::nullopt;
    // An empty part, whether absent or zero bytes long, is taken as having no formats or no
    // strings and is not parsed.
    std::optional<std::vector<std::string>> formats =
        stylesXml.empty() ? std::vector<std::string>() : CellFormats(stylesXml);
    std::optional<std::vector<Text>> strings =
        sharedXml.empty() ? std::vector<Text>() : SharedStrings(sharedXml);
    sharedXml.clear();
    if (!formats || !strings) {
      error_ = Broken();
      return std::nullopt;
    }
    // FindRelationship cannot return null here, because the constructor removed every sheet that
    // lacks a relationship.
    if (!Part(FindRelationship(relationships_, sheet->id)->target, sheetXml, true)) return std::nullopt;
    SheetReader reader(*strings, *formats, book_.dates);
    if (!reader.Read(sheetXml)) {
      error_ = Broken();
      return std::nullopt;
    }
    return reader.Take();
  }

 private:
  static Text Broken() { return text::Literal("Excel 文件已损坏或格式不对"); }

  // A missing optional part returns true and leaves `out` empty.
  bool Part(const std::string& name, std::string& out, bool required) {
    const PartStatus status = ReadPart(archive_.get(), name, maxPartBytes_, out);
    if (status == PartStatus::kRead || (status == PartStatus::kMissing && !required)) return true;
    error_ = status == PartStatus::kTooLarge ? text::Literal("Excel 文件的内容太大") : Broken();
    return false;
  }

  const std::size_t maxPartBytes_;
  Text& error_;
  Zip archive_;
  Workbook book_;
  std::vector<std::pair<std::string, Relationship>> relationships_;
  bool open_ = false;
};

}  // namespace

// Opens the archive afresh on each call; a failed open has already written its reason into
// `error`.
std::optional<FollowerTable> ReadXlsxTable(const std::string& path, Text& error,
                                           const std::optional<Text>& sheet, std::size_t maxPartBytes) {
  WorkbookReader reader(path, maxPartBytes, error);
  if (!reader.Open()) return std::nullopt;
  return reader.Read(sheet);
}

// Uses the default part limit and converts each visible sheet's name to program text.
std::optional<std::vector<Text>> XlsxVisibleSheets(const std::string& path, Text& error) {
  WorkbookReader reader(path, kMaxXlsxPartBytes, error);
  if (!reader.Open()) return std::nullopt;
  std::vector<Text> names;
  for (const SheetEntry& sheet : reader.Sheets())
    if (sheet.visible) names.push_back(ToProgramText(sheet.name));
  return names;
}

}  // namespace tplpush::account
