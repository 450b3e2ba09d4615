// Spreadsheet files made at test time: .xlsx workbooks (zip parts written
// with libzip), compound files (OLE2) holding named streams, and small BIFF8
// .xls workbooks inside them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tplpush::test {

struct XlsxSheet {
  std::string name;
  std::string rowsXml;  // the <row> elements of <sheetData>
  std::string state{};  // "", "hidden" or "veryHidden"
};

struct XlsxBook {
  std::vector<XlsxSheet> sheets;
  // <numFmt numFmtId=".." formatCode=".."/> elements, and the numFmtId of
  // each cell style (s="0" is the first).
  std::vector<std::pair<unsigned, std::string>> numberFormats{};
  std::vector<unsigned> cellStyles{0};
  std::string stylesAfter{};  // XML after <cellXfs>, such as <dxfs>
  std::vector<std::string> sharedStrings{};
  bool date1904 = false;
};

// Escapes &, < and > (and quotes) for XML.
std::string XmlEscaped(const std::string& text);

// Cells: an inline string, a number with a style, any cell of type `type`.
std::string TextCell(const std::string& reference, const std::string& text);
std::string NumberCell(const std::string& reference, const std::string& value, unsigned style = 0);

// Writes the workbook to `path`; false on failure.
bool WriteXlsx(const std::string& path, const XlsxBook& book);

// A zip archive of the given parts (name, content).
bool WriteZipParts(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts);

// A compound file (OLE2, 512-byte sectors) holding `streams` in its root.
std::string CompoundFile(const std::vector<std::pair<std::string, std::string>>& streams);

// A BIFF8 workbook stream: sheets of cells, each a string or a number with
// a number format (its built-in id, or 164 and up for `formats`).
struct XlsCell {
  unsigned row = 0, column = 0;  // 0-based
  std::string text{};            // UTF-8; used when `isText`
  double number = 0;
  unsigned format = 0;
  bool isText = true;
};
struct XlsSheet {
  std::string name;
  std::vector<XlsCell> cells;
  bool hidden = false;
};
std::string XlsWorkbookStream(const std::vector<XlsSheet>& sheets,
                              const std::vector<std::string>& formats = {}, bool date1904 = false,
                              bool encrypted = false);

}  // namespace tplpush::test
