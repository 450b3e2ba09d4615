/*
 * Builds spreadsheet files in memory for tests. WriteXlsx assembles the XML parts of an .xlsx
 * package as strings and hands them to WriteZipParts, which zips them with libzip.
 * XlsWorkbookStream lays out a BIFF8 workbook stream record by record. CompoundFile wraps named
 * streams in a compound file that has a single FAT sector. The binary paths share the
 * little-endian writers Put16, Put32 and Set32, and the Record framing; nothing is read back or
 * checked, so callers get exactly the bytes they describe.
 */
#include "tests/support/spreadsheet_files.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "text/encoding.h"

namespace tplpush::test {
namespace {

// Namespaces for the worksheet, workbook, styles and shared-string roots, and for the r: prefix
// used in sheet relationship ids.
constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kRelationships[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Little-endian: Put16(out, 0x1234) appends 0x34 and then 0x12; only the low 16 bits of `value`
// are kept.
void Put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
// Overwrites four bytes in place, little-endian, starting at `at`; `out` must already hold at
// least at+4 bytes.
void Set32(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// The attribute values written below are always in double quotes, so apostrophes pass through
// unchanged.
std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// xml:space="preserve" keeps leading and trailing spaces of the text.
std::string TextCell(const std::string& reference, const std::string& text) {
  return R"(<c r=")" + reference + R"(" t="inlineStr"><is><t xml:space="preserve">)" + XmlEscaped(text) +
         "</t></is></c>";
}

// `value` goes in unescaped, exactly as given.
std::string NumberCell(const std::string& reference, const std::string& value, unsigned style) {
  return R"(<c r=")" + reference + R"(" s=")" + std::to_string(style) + R"("><v>)" + value + "</v></c>";
}

bool WriteXlsx(const std::string& path, const XlsxBook& book) {
  std::vector<std::pair<std::string, std::string>> parts;
  std::string sheets, links, overrides;
  for (std::size_t i = 0; i < book.sheets.size(); ++i) {
    const XlsxSheet& sheet = book.sheets[i];
    // Sheet i becomes sheetId i+1, rId i+1 and worksheets/sheet{i+1}.xml; for example, the third
    // sheet is rId3 and sheet3.xml. The styles and shared strings use rIdS and rIdT, so they never
    // clash with these ids.
    const std::string n = std::to_string(i + 1);
    // The state attribute is left out for an empty state, and the sheet then has the default
    // visibility.
    sheets += R"(<sheet name=")" + XmlEscaped(sheet.name) + R"(" sheetId=")" + n + R"(" r:id="rId)" + n +
              '"' + (sheet.state.empty() ? "" : R"( state=")" + sheet.state + '"') + "/>";
    links +=
        R"(<Relationship Id="rId)" + n +
        R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)" +
        n + R"(.xml"/>)";
    overrides +=
        R"(<Override PartName="/xl/worksheets/sheet)" + n +
        R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";
    parts.emplace_back("xl/worksheets/sheet" + n + ".xml",
                       std::string(R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns=")") + kMain +
                           R"("><sheetData>)" + sheet.rowsXml + "</sheetData></worksheet>");
  }
  links +=
      R"(<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
      R"(<Relationship Id="rIdT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
  // The package's parts and its root relationship, as a spreadsheet program
  // writes them, so that other readers open the file too.
  parts.emplace_back(
      "[Content_Types].xml",
      R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
      R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
      R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)" +
          overrides + "</Types>");
  parts.emplace_back(
      "_rels/.rels",
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
      "</Relationships>");
  parts.emplace_back("xl/workbook.xml",
                     std::string(R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns=")") + kMain +
                         R"(" xmlns:r=")" + kRelationships + R"(">)" +
                         (book.date1904 ? R"(<workbookPr date1904="1"/>)" : "<workbookPr/>") + "<sheets>" +
                         sheets + "</sheets></workbook>");
  parts.emplace_back(
      "xl/_rels/workbook.xml.rels",
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
          links + "</Relationships>");
  std::string styles =
      std::string(R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns=")") + kMain + R"(">)";
  // The <numFmts> element is written only when there are custom formats.
  if (!book.numberFormats.empty()) {
    styles += "<numFmts>";
    for (const auto& [id, code] : book.numberFormats)
      styles +=
          R"(<numFmt numFmtId=")" + std::to_string(id) + R"(" formatCode=")" + XmlEscaped(code) + R"("/>)";
    styles += "</numFmts>";
  }
  // A cell style of the named styles comes first, as Excel writes them; it
  // is not one a cell's s= counts.
  styles += R"(<cellStyleXfs count="1"><xf numFmtId="49"/></cellStyleXfs><cellXfs>)";
  // Each cellStyles entry becomes one xf in order, so a cell's s="k" picks the k-th entry's
  // numFmtId; the default {0} makes s="0" use format 0.
  for (const unsigned id : book.cellStyles)
    styles += R"(<xf numFmtId=")" + std::to_string(id) + R"(" xfId="0"/>)";
  styles += "</cellXfs>" + book.stylesAfter + "</styleSheet>";
  parts.emplace_back("xl/styles.xml", styles);
  std::string shared = std::string(R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns=")") + kMain + R"(">)";
  // The shared-string part is written even when it is empty, because the workbook relationships
  // always point at it.
  for (const std::string& s : book.sharedStrings) shared += "<si><t>" + XmlEscaped(s) + "</t></si>";
  parts.emplace_back("xl/sharedStrings.xml", shared + "</sst>");

  return WriteZipParts(path, parts);
}

bool WriteZipParts(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts) {
  int error = 0;
  // ZIP_TRUNCATE replaces any existing file at `path`; the libzip error code in `error` is not
  // passed on to the caller.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;
  for (const auto& [name, content] : parts) {
    // With freep 0, libzip neither copies nor frees the content and reads it only at zip_close, so
    // `parts` must stay alive until that call returns, which it does here.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    // A duplicate name replaces the earlier part. On success zip_file_add takes ownership of the
    // source; on failure the source is still the caller's to free.
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
      zip_source_free(source);
      // zip_discard closes the archive without writing anything.
      zip_discard(archive);
      return false;
    }
  }
  // The archive is actually written here, and a write error shows up only as a nonzero result.
  return zip_close(archive) == 0;
}

// Layout is the 512-byte header, then sector 0 holding the FAT, then the directory from sector 1,
// then each stream's sectors back to back in sorted order. Every stream is an ordinary FAT chain
// and there is no mini stream. The result is an empty string when the FAT would need more than one
// sector.
std::string CompoundFile(const std::vector<std::pair<std::string, std::string>>& unsorted) {
  constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD;
  constexpr std::size_t kSector = 512;
  // Streams of 4096 bytes and more live in the big sectors; shorter ones are
  // padded to that size (readers read only what the records say).
  std::vector<std::pair<std::string, std::string>> streams = unsorted;
  // Padding also changes the recorded size: a 100-byte stream is stored and listed as 4096 bytes,
  // which is eight sectors.
  for (auto& [name, bytes] : streams)
    if (bytes.size() < 4096) bytes.resize(4096, '\0');
  // Siblings form one chain to the right, in the order the format compares
  // names: shorter first, then by upper case.
  std::sort(streams.begin(), streams.end(), [](const auto& a, const auto& b) {
    if (a.first.size() != b.first.size()) return a.first.size() < b.first.size();
    std::string x = a.first, y = b.first;
    for (char& c : x) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : y) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return x < y;
  });
  // Directory entries are 128 bytes, four per sector, and the root entry takes one slot: 2 streams
  // need (2+1+3)/4 = 1 sector, and 4 streams need 2.
  const std::size_t directorySectors = (streams.size() + 1 + 3) / 4;
  // FAT entry k describes sector k. Sector 0 is marked as the FAT itself, and the directory chain
  // starts at sector 1.
  std::vector<std::uint32_t> fat = {kFatSector};
  for (std::size_t i = 0; i < directorySectors; ++i)
    fat.push_back(i + 1 == directorySectors ? kEnd : static_cast<std::uint32_t>(fat.size() + 1));
  std::vector<std::uint32_t> starts;
  for (const auto& [name, bytes] : streams) {
    const std::size_t count = (bytes.size() + kSector - 1) / kSector;
    // With one directory sector and two 4096-byte streams, the first stream starts at sector 2
    // (chain 2..9) and the second at sector 10 (10..17), giving 18 entries.
    starts.push_back(static_cast<std::uint32_t>(fat.size()));
    for (std::size_t i = 0; i < count; ++i)
      fat.push_back(i + 1 == count ? kEnd : static_cast<std::uint32_t>(fat.size() + 1));
  }
  // 128 four-byte entries fill one sector, so the whole file is capped at 128 sectors after the
  // header.
  if (fat.size() > kSector / 4) return {};  // one FAT sector is all this writes
  fat.resize(kSector / 4, kFree);

  // The header takes one 512-byte sector of zeros that is filled in below, so sector 0 starts at
  // file offset 512.
  std::string file(kSector, '\0');
  const unsigned char magic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(file.data(), magic, sizeof magic);
  std::string header;
  Put16(header, 0x3E);  // minor version
  Put16(header, 3);     // major version
  Put16(header, 0xFFFE);
  Put16(header, 9);  // 512-byte sectors
  Put16(header, 6);  // 64-byte mini sectors
  header.append(6, '\0');
  Put32(header, 0);  // directory sectors (0 in version 3)
  Put32(header, 1);  // FAT sectors
  Put32(header, 1);  // first directory sector
  Put32(header, 0);
  Put32(header, 4096);  // mini stream cutoff
  Put32(header, kEnd);  // no mini FAT
  Put32(header, 0);
  Put32(header, kEnd);  // no more DIFAT
  Put32(header, 0);
  Put32(header, 0);  // the FAT is sector 0
  // The other 108 DIFAT slots are marked free.
  for (int i = 1; i < 109; ++i) Put32(header, kFree);
  // Written from offset 0x18, the header fields end exactly at byte 512: 16 bytes, then nine
  // 32-bit fields, then 109 DIFAT entries.
  file.replace(0x18, header.size(), header);

  std::string fatSector;
  for (const std::uint32_t entry : fat) Put32(fatSector, entry);
  file += fatSector;

  // Builds one 128-byte directory entry: the name in UTF-16LE cut to 31 units, with no left
  // sibling.
  const auto entry = [](const std::string& name, int type, std::uint32_t right, std::uint32_t child,
                        std::uint32_t start, std::uint32_t size) {
    std::string e(128, '\0');
    const std::u16string wide = text::Utf8ToUtf16(name);
    for (std::size_t i = 0; i < wide.size() && i < 31; ++i) {
      e[2 * i] = static_cast<char>(wide[i] & 0xFF);
      e[2 * i + 1] = static_cast<char>(wide[i] >> 8);
    }
    // The name length is in bytes and includes the terminating zero: "Workbook" gives (8+1)*2 =
    // 18.
    e[0x40] = static_cast<char>((wide.size() + 1) * 2);
    e[0x42] = static_cast<char>(type);
    e[0x43] = 1;  // black
    Set32(e, 0x44, 0xFFFFFFFF);
    Set32(e, 0x48, right);
    Set32(e, 0x4C, child);
    Set32(e, 0x74, start);
    Set32(e, 0x78, size);
    return e;
  };
  // The root (type 5) has no stream of its own. Its child is entry 1, the first stream in sorted
  // order, or no child when there are no streams.
  std::string directory = entry("Root Entry", 5, 0xFFFFFFFF, streams.empty() ? 0xFFFFFFFF : 1, kEnd, 0);
  // Stream i sits at directory index i+1, so its right sibling i+2 is the next stream in sorted
  // order; the last stream has no right sibling.
  for (std::size_t i = 0; i < streams.size(); ++i)
    directory +=
        entry(streams[i].first, 2, i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : 0xFFFFFFFF,
              0xFFFFFFFF, starts[i], static_cast<std::uint32_t>(streams[i].second.size()));
  // Unused slots in the last directory sector get all three links set to none.
  while (directory.size() < directorySectors * kSector) {
    std::string empty(128, '\0');
    Set32(empty, 0x44, 0xFFFFFFFF);
    Set32(empty, 0x48, 0xFFFFFFFF);
    Set32(empty, 0x4C, 0xFFFFFFFF);
    directory += empty;
  }
  file += directory;
  for (const auto& [name, bytes] : streams) {
    file += bytes;
    // Pads each stream to a whole sector: a 5000-byte stream ends 392 bytes into its last sector
    // and gets 120 zero bytes, while exact multiples of 512 get no padding.
    file.append((kSector - bytes.size() % kSector) % kSector, '\0');
  }
  return file;
}

namespace {

// Each record is a 16-bit type, then the 16-bit body length, then the body, all little-endian.
void Record(std::string& out, unsigned type, const std::string& body) {
  Put16(out, type);
  Put16(out, static_cast<unsigned>(body.size()));
  out += body;
}

// XLUnicodeString in UTF-16 (flag 1); `lengthBytes` 1 or 2 for the count.
std::string UnicodeString(const std::string& utf8, int lengthBytes) {
  // The count is in UTF-16 units, not bytes or UTF-8 characters, and each unit is then written
  // little-endian.
  const std::u16string wide = text::Utf8ToUtf16(utf8);
  std::string out;
  if (lengthBytes == 1)
    out += static_cast<char>(wide.size());
  else
    Put16(out, static_cast<unsigned>(wide.size()));
  out += '\x01';
  for (const char16_t c : wide) Put16(out, c);
  return out;
}

std::string Bof(unsigned kind) {
  std::string body;
  Put16(body, 0x0600);
  Put16(body, kind);
  Put16(body, 0x0DBB);
  Put16(body, 0x07CC);
  Put32(body, 0);
  Put32(body, 0x06);
  return body;
}

}  // namespace

// Builds the globals first and each sheet's records separately. It then joins the globals, the
// BOUNDSHEET8 records, the SST and a closing record, followed by the sheets. Text cells share one
// string table, deduplicated in first-seen order.
std::string XlsWorkbookStream(const std::vector<XlsSheet>& sheets, const std::vector<std::string>& formats,
                              bool date1904, bool encrypted) {
  // The strings of all sheets, and the cell styles: one per number format
  // used, each pointing at it.
  std::vector<std::string> strings;
  // Format 0 is always present, so the first cell XF always exists; numeric cells add their
  // formats in first-seen order.
  std::vector<unsigned> styleFormats = {0};
  for (const XlsSheet& sheet : sheets)
    for (const XlsCell& cell : sheet.cells) {
      if (cell.isText && std::find(strings.begin(), strings.end(), cell.text) == strings.end())
        strings.push_back(cell.text);
      if (!cell.isText &&
          std::find(styleFormats.begin(), styleFormats.end(), cell.format) == styleFormats.end())
        styleFormats.push_back(cell.format);
    }
  // Formats map to XF indices after the 15 style XFs: with styleFormats {0, 164}, format 0 is XF
  // 15 and format 164 is XF 16.
  const auto styleOf = [&](unsigned format) {
    return static_cast<unsigned>(std::find(styleFormats.begin(), styleFormats.end(), format) -
                                 styleFormats.begin()) +
           15;  // after the 15 style records
  };

  std::string globals;
  Record(globals, 0x0809, Bof(0x0005));
  // With `encrypted`, a FILEPASS record follows the globals' Bof; the records after it are still
  // written exactly as in the plain case.
  if (encrypted) {
    std::string filepass;
    Put16(filepass, 1);  // RC4
    filepass.append(52, '\x11');
    Record(globals, 0x002F, filepass);
  }
  {
    std::string body;
    Put16(body, 1200);
    Record(globals, 0x0042, body);  // CODEPAGE: UTF-16
    body.clear();
    Put16(body, date1904 ? 1 : 0);
    Record(globals, 0x0022, body);  // DATEMODE
  }
  {
    std::string font;
    Put16(font, 200);
    Put16(font, 0);
    Put16(font, 0x7FFF);
    Put16(font, 400);
    Put16(font, 0);
    font += '\0';
    font += '\0';
    font += '\0';
    font += '\0';
    font += UnicodeString("Arial", 1);
    for (int i = 0; i < 5; ++i) Record(globals, 0x0031, font);  // FONT (4 is never used)
  }
  // Custom formats get ids 164, 165 and so on in the order of `formats`, and XlsCell::format
  // refers to them by these ids.
  for (std::size_t i = 0; i < formats.size(); ++i) {
    std::string body;
    Put16(body, static_cast<unsigned>(164 + i));
    body += UnicodeString(formats[i], 2);
    Record(globals, 0x041E, body);  // FORMAT
  }
  // An XF record holds font 0, the number format, and a third word that differs between style XFs
  // and cell XFs; the remaining 14 bytes are zero.
  const auto xf = [](unsigned format, bool style) {
    std::string body;
    Put16(body, 0);
    Put16(body, format);
    Put16(body, style ? 0xFFF5 : 0x0001);
    body.append(14, '\0');
    return body;
  };
  // The 15 style XFs come first, so cell XFs start at index 15, as styleOf assumes.
  for (int i = 0; i < 15; ++i) Record(globals, 0x00E0, xf(0, true));
  for (const unsigned format : styleFormats) Record(globals, 0x00E0, xf(format, false));

  // BOUNDSHEET8 records hold the offsets of their sheets: written once to
  // learn their sizes, then again with the offsets.
  std::vector<std::string> sheetStreams;
  for (const XlsSheet& sheet : sheets) {
    std::string s;
    Record(s, 0x0809, Bof(0x0010));
    unsigned rows = 0, columns = 0;
    for (const XlsCell& cell : sheet.cells) {
      // The dimensions run one past the last used row and column, so an empty sheet records 0 and
      // 0.
      rows = std::max(rows, cell.row + 1);
      columns = std::max(columns, cell.column + 1);
    }
    std::string dimensions;
    Put32(dimensions, 0);
    Put32(dimensions, rows);
    Put16(dimensions, 0);
    Put16(dimensions, columns);
    Put16(dimensions, 0);
    Record(s, 0x0200, dimensions);
    for (const XlsCell& cell : sheet.cells) {
      std::string body;
      Put16(body, cell.row);
      Put16(body, cell.column);
      if (cell.isText) {
        // Text cells always use XF 15, the cell XF for format 0, and refer to the SST by index.
        Put16(body, 15);
        Put32(body, static_cast<std::uint32_t>(std::find(strings.begin(), strings.end(), cell.text) -
                                               strings.begin()));
        Record(s, 0x00FD, body);  // LABELSST
      } else {
        Put16(body, styleOf(cell.format));
        char bytes[8];
        // The double's eight bytes are copied as they are laid out in memory.
        std::memcpy(bytes, &cell.number, 8);
        body.append(bytes, 8);
        Record(s, 0x0203, body);  // NUMBER
      }
    }
    // An empty 0x000A record is the last record of each part: here for each sheet, and for the
    // globals after the SST.
    Record(s, 0x000A, "");
    sheetStreams.push_back(std::move(s));
  }
  std::string sst;
  // The total and unique string counts are equal because `strings` holds each text only once.
  Put32(sst, static_cast<std::uint32_t>(strings.size()));
  Put32(sst, static_cast<std::uint32_t>(strings.size()));
  for (const std::string& s : strings) sst += UnicodeString(s, 2);

  std::string boundSheets;
  std::size_t boundSize = 0;
  // Each BOUNDSHEET8 record is 4 bytes of framing, a 4-byte offset, two flag bytes and the name.
  for (const XlsSheet& sheet : sheets) boundSize += 4 + 6 + UnicodeString(sheet.name, 1).size();
  // The first sheet starts after the globals, every BOUNDSHEET8 record, the SST with its 4-byte
  // framing and the 4-byte closing record. For example, 600 bytes of globals, one sheet named
  // "Sheet1" (a 24-byte record) and a 20-byte SST body give 600+24+4+20+4 = 652.
  std::size_t offset = globals.size() + boundSize + 4 + sst.size() + 4;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    std::string body;
    Put32(body, static_cast<std::uint32_t>(offset));
    body += sheets[i].hidden ? '\x01' : '\0';
    body += '\0';  // worksheet
    body += UnicodeString(sheets[i].name, 1);
    Record(boundSheets, 0x0085, body);
    // Later sheets follow back to back, and each offset grows by the size of the sheet before it.
    offset += sheetStreams[i].size();
  }
  std::string stream = globals + boundSheets;
  Record(stream, 0x00FC, sst);
  Record(stream, 0x000A, "");
  for (const std::string& s : sheetStreams) stream += s;
  return stream;
}

}  // namespace tplpush::test
