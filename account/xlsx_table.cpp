#include "account/xlsx_table.h"

#include <zip.h>

#include <charconv>
#include <memory>
#include <vector>

#include "account/xml_reader.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

struct ZipDeleter {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileDeleter {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Zip = std::unique_ptr<zip_t, ZipDeleter>;
using ZipFile = std::unique_ptr<zip_file_t, ZipFileDeleter>;

enum class PartStatus { kRead, kMissing, kTooLarge, kBroken };

// Unpacks part `name`, never more than `limit` bytes whatever the archive
// says of its size.
PartStatus ReadPart(zip_t* archive, const std::string& name, std::size_t limit, std::string& out) {
  out.clear();
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive, name.c_str(), 0, &stat) != 0) return PartStatus::kMissing;
  if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > limit) return PartStatus::kTooLarge;
  ZipFile file(zip_fopen(archive, name.c_str(), 0));
  if (!file) return PartStatus::kBroken;
  if ((stat.valid & ZIP_STAT_SIZE) != 0) out.reserve(static_cast<std::size_t>(stat.size));
  char buffer[64 * 1024];
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
    if (n < 0) return PartStatus::kBroken;
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > limit) return PartStatus::kTooLarge;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return PartStatus::kRead;
}

Text ToProgramText(std::string_view utf8) {
  for (const char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x80) return text::Utf16ToGbk(text::Utf8ToUtf16(utf8));
  return Text(utf8);
}

// The part of the first sheet: the workbook's first <sheet>, its r:id, and
// the relationship of that id ("worksheets/sheet1.xml", relative to xl/, or
// "/xl/worksheets/sheet1.xml").
std::optional<std::string> FirstSheetPart(const std::string& workbook, const std::string& relationships) {
  std::string id;
  if (!ReadXml(workbook, {.open = [&](std::string_view name, const char** attributes) {
                 if (name == "sheet" && id.empty()) id = XmlAttribute(attributes, "id");
               }}))
    return std::nullopt;
  if (id.empty()) return std::nullopt;
  std::string target;
  if (!ReadXml(relationships, {.open = [&](std::string_view name, const char** attributes) {
                 if (name == "Relationship" && target.empty() && XmlAttribute(attributes, "Id") == id)
                   target = XmlAttribute(attributes, "Target");
               }}))
    return std::nullopt;
  if (target.empty()) return std::nullopt;
  if (target.front() == '/') return target.substr(1);
  // Relative to the folder of the workbook.
  while (target.rfind("./", 0) == 0) target.erase(0, 2);
  return "xl/" + target;
}

// The shared strings: each <si> is a plain <t> or runs <r><t>..</t></r>;
// phonetic runs (<rPh>) are not part of the text.
std::optional<std::vector<Text>> SharedStrings(const std::string& xml) {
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
                                        inText = inItem && phonetic == 0;
                                      }
                                    },
                                .close =
                                    [&](std::string_view name) {
                                      if (name == "si") {
                                        strings.push_back(ToProgramText(current));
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

// Reads the cells of one sheet into rows.
class SheetReader {
 public:
  explicit SheetReader(const std::vector<Text>& shared) : shared_(shared) {}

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
      content_.clear();
      inCell_ = true;
    } else if (inCell_ && phonetic_ == 0 && (name == "v" || (name == "t" && type_ == "inlineStr"))) {
      capture_ = true;
    } else if (inCell_ && name == "rPh") {
      capture_ = false;
      ++phonetic_;
    }
  }

  void Close(std::string_view name) {
    if (name == "v" || name == "t") {
      capture_ = false;
    } else if (name == "rPh") {
      --phonetic_;
    } else if (name == "c" && inCell_) {
      inCell_ = false;
      Text value;
      if (type_ == "s") {
        std::size_t index = 0;
        if (std::from_chars(content_.data(), content_.data() + content_.size(), index).ec == std::errc() &&
            index < shared_.size())
          value = shared_[index];
      } else if (type_ == "b") {
        value = content_ == "1" ? "TRUE" : "FALSE";
      } else {
        value = ToProgramText(content_);
      }
      std::vector<Text>& row = table_.rows.back();
      if (row.size() <= column_) row.resize(column_ + 1);
      row[column_] = std::move(value);
    }
  }

  const std::vector<Text>& shared_;
  FollowerTable table_;
  std::size_t lastRow_ = 0;
  std::size_t nextColumn_ = 0;
  std::size_t column_ = 0;
  std::string type_;
  std::string content_;
  bool inCell_ = false;
  bool capture_ = false;
  int phonetic_ = 0;
  bool failed_ = false;
};

}  // namespace

std::optional<std::size_t> ColumnOfReference(std::string_view reference) {
  std::size_t column = 0;
  std::size_t letters = 0;
  for (const char c : reference) {
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper < 'A' || upper > 'Z') break;
    column = column * 26 + static_cast<std::size_t>(upper - 'A' + 1);
    if (++letters > 3 || column > kMaxXlsxColumns) return std::nullopt;
  }
  if (letters == 0) return std::nullopt;
  return column - 1;
}

std::optional<FollowerTable> ReadXlsxTable(const std::string& path, Text& error, std::size_t maxPartBytes) {
  int code = 0;
  Zip archive(zip_open(path.c_str(), ZIP_RDONLY, &code));
  if (!archive) {
    error = text::Literal("不是可读的 Excel 文件（.xlsx）");
    return std::nullopt;
  }
  const Text kBroken = text::Literal("Excel 文件已损坏或格式不对");
  const auto part = [&](const std::string& name, std::string& out, bool required) {
    const PartStatus status = ReadPart(archive.get(), name, maxPartBytes, out);
    if (status == PartStatus::kRead || (status == PartStatus::kMissing && !required)) return true;
    error = status == PartStatus::kTooLarge ? text::Literal("Excel 文件的内容太大") : kBroken;
    return false;
  };
  std::string workbook, relationships, sharedXml, sheet;
  if (!part("xl/workbook.xml", workbook, true) || !part("xl/_rels/workbook.xml.rels", relationships, true))
    return std::nullopt;
  const std::optional<std::string> sheetPart = FirstSheetPart(workbook, relationships);
  if (!sheetPart) {
    error = kBroken;
    return std::nullopt;
  }
  if (!part("xl/sharedStrings.xml", sharedXml, false) || !part(*sheetPart, sheet, true)) return std::nullopt;
  std::optional<std::vector<Text>> shared =
      sharedXml.empty() ? std::vector<Text>() : SharedStrings(sharedXml);
  sharedXml.clear();
  if (!shared) {
    error = kBroken;
    return std::nullopt;
  }
  SheetReader reader(*shared);
  if (!reader.Read(sheet)) {
    error = kBroken;
    return std::nullopt;
  }
  return reader.Take();
}

}  // namespace tplpush::account
