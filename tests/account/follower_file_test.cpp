// Files of followers with their own values: CSV in UTF-8 and GB18030, the
// first sheet of an .xlsx built here with libzip, and the report of rows
// that cannot be followers.
#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "account/csv_table.h"
#include "account/csv_text.h"
#include "account/follower_import.h"
#include "account/follower_table.h"
#include "account/openid_check.h"
#include "account/xlsx_table.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

// Test text is written in UTF-8. G gives the GBK Text the readers return, and U turns it back for
// comparing.
Text G(const std::string& utf8) { return text::Utf8ToGbk(utf8); }
std::string U(const Text& text) { return text::GbkToUtf8(text); }

const std::string kA = "oAbcdefghijklmnopqrstuvwxy01";  // 28 characters
// kB shows that an underscore and a dash are allowed in an openid.
const std::string kB = "oB_cdefghijklmnopqrstuvwxy-2";
const std::string kC = "oCbcdefghijklmnopqrstuvwxy03";

// The values of every follower, in UTF-8, for comparing.
std::vector<std::vector<std::string>> Values(const FollowerFile& file) {
  // Each follower becomes its row number, its openid and its values in UTF-8, in the order the
  // file gave them.
  std::vector<std::vector<std::string>> rows;
  for (const ImportedFollower& f : file.followers) {
    std::vector<std::string> row = {std::to_string(f.row), f.openid};
    for (const Text& v : f.values) row.push_back(U(v));
    rows.push_back(std::move(row));
  }
  return rows;
}

void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts) {
  int error = 0;
  // ZIP_TRUNCATE empties a file left at the same path by an earlier case, so each archive holds
  // only the given parts.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, content] : parts) {
    // With freep 0, libzip neither copies nor frees the content and reads it at zip_close, so
    // parts must live until then. A failed ASSERT returns only from this helper.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    ASSERT_NE(source, nullptr);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// A well-formed openid has exactly 28 characters, each a letter, digit, underscore or dash. Having
// 27 or 29 characters, a space, an equals sign or a Chinese character makes it fail.
TEST(OpenidForm, TwentyEightLettersDigitsUnderscoresOrDashes) {
  const struct {
    std::string openid;
    bool wellFormed;
  } cases[] = {
      {kA, true},
      {kB, true},
      {kA.substr(1), false},
      {kA + "x", false},
      {"", false},
      {kA.substr(0, 27) + " ", false},
      {kA.substr(0, 27) + "=", false},
      {kA.substr(0, 26) + "张", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWellFormedOpenid(c.openid), c.wellFormed) << c.openid;
}

TEST(CsvFile, Utf8AndGb18030AreToldApartAndReadAlike) {
  // As a spreadsheet saves it: a quoted comma, a quoted quote, a line break
  // inside quotes, CR LF, and an empty line at the end.
  const std::string utf8 = "OpenID,姓名,单号,备注说明\r\n" + kA + ",张三,\"SF,001\",\"他说\"\"好\"\"\"\r\n" +
                           kB + ",李四🎉,SF002,\"第一行\r\n第二行\"\r\n" + kC + ",王五,,\r\n\r\n";
  // Row numbers count the header as row 1, so the followers are rows 2 to 4. The quoted comma, the
  // doubled quotes and the quoted line break stay inside their cells.
  const std::vector<std::vector<std::string>> expected = {
      {"2", kA, "张三", "SF,001", "他说\"好\""},
      {"3", kB, "李四🎉", "SF002", "第一行\r\n第二行"},
      {"4", kC, "王五", "", ""},
  };
  const struct {
    const char* name;
    std::string bytes;
    CsvEncoding encoding;
  } cases[] = {
      {"UTF-8", utf8, CsvEncoding::kUtf8},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8, CsvEncoding::kUtf8},
      {"GB18030", G(utf8), CsvEncoding::kGb18030},
      {"LF only",
       [&] {
         // Every CR is dropped, including the one inside the quoted cell.
         std::string lf;
         for (char c : utf8)
           if (c != '\r') lf += c;
         return lf;
       }(),
       CsvEncoding::kUtf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The encoding is found from the bytes alone. A leading byte-order mark does not end up in the
    // header or the values.
    EXPECT_EQ(DecodeCsvText(c.bytes).encoding, c.encoding);
    const FollowerFile file = ReadCsvFollowers(c.bytes);
    ASSERT_FALSE(file.error);
    // The openid column is not a value column, so four headers give three value columns.
    ASSERT_EQ(file.valueColumns.size(), 3u);
    EXPECT_EQ(U(file.valueColumns[0]), "姓名");
    EXPECT_EQ(U(file.valueColumns[2]), "备注说明");
    auto want = expected;
    // Dropping the CRs also changed the break inside the quoted cell, so only that value differs.
    if (std::string(c.name) == "LF only") want[1][4] = "第一行\n第二行";
    EXPECT_EQ(Values(file), want);
    EXPECT_TRUE(file.problems.empty());
  }
  // Without a line break at the end, and with only ASCII.
  const FollowerFile ascii = ReadCsvFollowers("openid,n\n" + kA + ",1");
  EXPECT_EQ(Values(ascii), (std::vector<std::vector<std::string>>{{"2", kA, "1"}}));
}

// Bytes that are valid UTF-8 are read as UTF-8. Otherwise they are read as GB18030 when they
// decode as it, and refused when they do not. A leading FF FE or FE FF mark picks UTF-16 little-
// or big-endian.
TEST(CsvFile, EncodingIsDecidedByUtf8Validity) {
  const struct {
    std::string bytes;
    std::optional<CsvEncoding> encoding;  // nullopt: refused
  } cases[] = {
      {"openid,a\n", CsvEncoding::kUtf8},
      {"姓名", CsvEncoding::kUtf8},
      {G("姓名"), CsvEncoding::kGb18030},
      {G("北京市朝阳区"), CsvEncoding::kGb18030},
      {"\xC3\x28", std::nullopt},            // a broken UTF-8 pair, and no GB18030 either
      {"\xED\xA0\x80", std::nullopt},        // a surrogate in UTF-8 form
      {"\xE5\xA7\x93", CsvEncoding::kUtf8},  // 姓
      {"\xE5\xA7", CsvEncoding::kGb18030},   // cut off as UTF-8, whole as GB18030
      {G("😀"), CsvEncoding::kGb18030},       // a four-byte GB18030 character
      {std::string("\xFF\xFE"
                   "a\0",
                   4),
       CsvEncoding::kUtf16Le},
      {std::string("\xFE\xFF\0a", 4), CsvEncoding::kUtf16Be},
  };
  for (const auto& c : cases) {
    const CsvText text = DecodeCsvText(c.bytes);
    // error is set exactly when no encoding is expected, and in that case the encoding is not
    // compared.
    EXPECT_EQ(text.error.has_value(), !c.encoding) << testing::PrintToString(c.bytes);
    if (c.encoding) {
      EXPECT_EQ(text.encoding, *c.encoding) << c.bytes;
    }
  }
}

// Rows that cannot be followers are listed by record number, with the header as row 1. Each report
// gives the fault and, for a repeat, the row it repeats. Row 7's quoted cell spans two lines, so
// record 8 sits on the file's ninth line, and the message gives both numbers.
TEST(FollowerRows, MalformedRepeatedAndMissingOpenidsAreReportedWithTheirRows) {
  const std::string csv =
      "姓名,openid\n"
      "张三," +
      kA +
      "\n"
      "李四,\n"        // row 3: missing
      "王五,oShort\n"  // row 4: malformed
      ",,\n"           // row 5: blank, passed over
      "赵六, " +
      kA +
      " \n"  // row 6: repeats row 2 (blanks removed)
      "\"钱\n七\"," +
      kC +
      "\n"       // row 7, over two lines
      "孙八\n";  // row 8: no openid cell at all, one field short
  const FollowerFile file = ReadCsvFollowers(csv);
  ASSERT_FALSE(file.error);
  // Only rows 2 and 7 become followers; every faulty row is left out of the list.
  EXPECT_EQ(Values(file), (std::vector<std::vector<std::string>>{{"2", kA, "张三"}, {"7", kC, "钱\n七"}}));
  ASSERT_EQ(file.problems.size(), 4u);
  const struct {
    std::size_t row;
    RowFault fault;
    std::string said;
  } expected[] = {
      {3, RowFault::kMissing, "第3行：没有 openid"},
      {4, RowFault::kMalformed, "第4行：openid 格式不对（oShort）"},
      {6, RowFault::kRepeated, "第6行：openid 与第2行重复（" + kA + "）"},
      {8, RowFault::kFieldCount, "第8行（文件第9行）：有 1 个字段，表头有 2 个，缺少的从 B 列（第2列） 开始"},
  };
  // The short record's message names the first missing column by its letter and its number, B for
  // the second.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(file.problems[i].row, expected[i].row);
    EXPECT_EQ(file.problems[i].fault, expected[i].fault);
    EXPECT_EQ(U(DescribeRowProblem(file.problems[i])), expected[i].said);
  }
  // ValueOf finds a value by its column header. A header the file lacks gives no value.
  EXPECT_EQ(U(*ValueOf(file, file.followers[1], G("姓名"))), "钱\n七");
  EXPECT_FALSE(ValueOf(file, file.followers[1], G("单号")));
}

TEST(FollowerRows, RepeatsAreFoundAmongManyRows) {
  // Enough rows that the table of openids seen grows several times.
  std::string csv = "openid,n\n";
  // Each openid is padded with dashes to 28 characters, so all 5000 are well-formed and distinct.
  const auto openidOf = [](int i) {
    std::string openid = "oMany" + std::to_string(i);
    openid.resize(28, '-');
    return openid;
  };
  for (int i = 0; i < 5000; ++i) csv += openidOf(i) + "," + std::to_string(i) + "\n";
  // Three repeats: of the first, the last and a middle row. With the header as row 1, openid i is
  // on row i + 2. So they point back to rows 2, 5001 and 2502, and the third repeat is itself row
  // 5004.
  csv += openidOf(0) + ",again\n" + openidOf(4999) + ",again\n" + openidOf(2500) + ",again\n";
  const FollowerFile file = ReadCsvFollowers(csv);
  ASSERT_FALSE(file.error);
  EXPECT_EQ(file.followers.size(), 5000u);
  ASSERT_EQ(file.problems.size(), 3u);
  EXPECT_EQ(file.problems[0].firstRow, 2u);
  EXPECT_EQ(file.problems[1].firstRow, 5001u);
  EXPECT_EQ(file.problems[2].firstRow, 2502u);
  EXPECT_EQ(file.problems[2].row, 5004u);
  // The same through a whole table.
  FollowerTable table;
  // ForEachCsvRecord passes each record's cells and row number. Gathered into a table,
  // FollowersOfTable must find the same three repeats.
  ForEachCsvRecord(csv, [&table](std::vector<Text>& cells, std::size_t row) {
    table.rows.push_back(cells);
    table.rowNumbers.push_back(row);
  });
  EXPECT_EQ(FollowersOfTable(std::move(table)).problems.size(), 3u);
}

TEST(FollowerRows, AFileWithoutAnOpenidColumnOrRowsIsRefused) {
  // A file with no openid column, an empty file and a file of blank lines each give an error and
  // no followers.
  for (const std::string& csv : {std::string("姓名,单号\n张三,1\n"), std::string(""), std::string("\n\n")}) {
    const FollowerFile file = ReadCsvFollowers(csv);
    ASSERT_TRUE(file.error) << csv;
    EXPECT_TRUE(file.followers.empty());
  }
}

// The parts of a small workbook whose first sheet is given.
std::vector<std::pair<std::string, std::string>> Workbook(const std::string& sheet,
                                                          const std::string& shared) {
  // workbook.xml lists its first sheet with rId7, which the relationships map to sheet2.xml.
  // sheet1.xml holds a decoy row, so a reader that picked sheets by file name or by rId1 would
  // fail.
  return {
      {"[Content_Types].xml",
       R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
      {"xl/workbook.xml",
       R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
       R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
       R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
       R"(<sheets><sheet name="名单" sheetId="1" r:id="rId7"/><sheet name="其他" sheetId="2" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
       R"(<Relationship Id="rId1" Type="worksheet" Target="worksheets/sheet1.xml"/>)"
       R"(<Relationship Id="rId7" Type="worksheet" Target="worksheets/sheet2.xml"/></Relationships>)"},
      {"xl/worksheets/sheet1.xml",
       R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>wrong sheet</t></is></c></row></sheetData></worksheet>)"},
      {"xl/worksheets/sheet2.xml", sheet},
      {"xl/sharedStrings.xml", shared},
  };
}

// Shared strings by index: 0 openid, 1 姓名, 2 金额, 3 a rich-text entry whose runs join to "张三 "
// without its phonetic rPh text, and 4 a text with escaped &, < and >.
const std::string kShared =
    R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="5" uniqueCount="5">)"
    R"(<si><t>openid</t></si><si><t>姓名</t></si><si><t>金额</t></si>)"
    R"(<si><r><rPr><b/></rPr><t>张</t></r><r><t xml:space="preserve">三 </t></r><rPh sb="0" eb="1"><t>ちょう</t></rPh></si>)"
    R"(<si><t>A&amp;B &lt;株&gt;</t></si></sst>)";

// The header is A1 姓名, B1 openid and D1 金额, with no C header. Rows keep the sheet's own numbers,
// so after an empty row 2 the followers are rows 3 and 4. Cells are placed by their reference, not
// their order: row 4 lists B before A, and its formula cell gives its cached value. AA4 lies
// beyond every header and is dropped, and a missing D cell reads as empty.
TEST(XlsxFile, TheFirstSheetsCellsTakeTheirPlacesByReference) {
  const std::string sheet =
      R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
      R"(<row r="1"><c r="A1" t="s"><v>1</v></c><c r="B1" t="s"><v>0</v></c><c r="D1" t="s"><v>2</v></c></row>)"
      // Row 3 (row 2 is empty): B is an inline string, C is empty, D a number.
      R"(<row r="3"><c r="A3" t="s"><v>3</v></c><c r="B3" t="inlineStr"><is><t>)" +
      kA +
      R"(</t></is></c><c r="D3"><v>12.5</v></c></row>)"
      R"(<row r="4"><c r="B4" t="str"><f>CONCAT("o","x")</f><v>)" +
      kB +
      R"(</v></c><c r="A4" t="s"><v>4</v></c><c r="AA4"><v>7</v></c></row>)"
      R"(</sheetData></worksheet>)";
  test::TempDir folder("tplpush-xlsx-test");
  const std::string path = folder.Path("名单.xlsx");
  WriteZip(path, Workbook(sheet, kShared));
  const FollowerFile file = ImportFollowerFile(path);
  ASSERT_FALSE(file.error) << U(*file.error);
  ASSERT_EQ(file.valueColumns.size(), 2u);
  EXPECT_EQ(U(file.valueColumns[0]), "姓名");
  EXPECT_EQ(U(file.valueColumns[1]), "金额");
  EXPECT_EQ(Values(file),
            (std::vector<std::vector<std::string>>{{"3", kA, "张三 ", "12.5"}, {"4", kB, "A&B <株>", ""}}));
  EXPECT_TRUE(file.problems.empty());
}

// Letters are read as a base-26 number with A as 1, then reduced by one, in either case. So AA is
// 26 + 1 - 1 = 26, and ab is 27. The last column, XFD at 16383, is the limit, so XFE and four
// letters are refused, as is a reference without letters.
TEST(XlsxFile, ColumnReferences) {
  const struct {
    const char* reference;
    std::optional<std::size_t> column;
  } cases[] = {{"A1", 0},
               {"Z9", 25},
               {"AA1", 26},
               {"ab12", 27},
               {"XFD1", 16383},
               {"XFE1", std::nullopt},
               {"AAAA1", std::nullopt},
               {"12", std::nullopt},
               {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ColumnOfReference(c.reference), c.column) << c.reference;
}

// Each bad workbook must make ReadXlsxTable return false with an error text, and must make
// ImportFollowerFile report an error.
TEST(XlsxFile, OutsideFilesAreKeptWithinBounds) {
  test::TempDir folder("tplpush-xlsx-test");
  const std::string okSheet =
      R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>)";
  // Entities declared in a DOCTYPE (the "billion laughs") are refused
  // before anything is expanded, and so is an external entity.
  const std::string laughs =
      R"(<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY a "ha"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)"
      R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]><sst><si><t>&c;</t></si></sst>)";
  const std::string external =
      R"(<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY x SYSTEM "file:///etc/passwd">]><sst><si><t>&x;</t></si></sst>)";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> parts;
  } cases[] = {
      {"entity expansion", Workbook(okSheet, laughs)},
      {"external entity", Workbook(okSheet, external)},
      {"a sheet that is not XML", Workbook("<worksheet><sheetData>", kShared)},
      {"no workbook", {{"xl/worksheets/sheet1.xml", okSheet}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Path("bad.xlsx");
    WriteZip(path, c.parts);
    Text error;
    EXPECT_FALSE(ReadXlsxTable(path, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(ImportFollowerFile(path).error);
  }
  // A part larger than the limit once unpacked (highly compressible) is
  // refused; the same file within the limit reads.
  const std::string path = folder.Path("big.xlsx");
  const std::string big =
      R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>openid</t></is></c></row>)" +
      std::string(100000, ' ') + "</sheetData></worksheet>";
  WriteZip(path, Workbook(big, kShared));
  Text error;
  // The fourth argument limits a part's unpacked size in bytes. The sheet is over 100000 bytes
  // unpacked, so a limit of 50000 refuses it and 200000 reads it.
  EXPECT_FALSE(ReadXlsxTable(path, error, std::nullopt, 50000));
  EXPECT_EQ(U(error), "Excel 文件的内容太大");
  EXPECT_TRUE(ReadXlsxTable(path, error, std::nullopt, 200000));
}

// The format is chosen from the content, not the name: a GBK CSV named .xlsx is read as CSV, with
// its one follower on row 2.
TEST(FollowerImport, CsvAndXlsxAreToldApartByTheirBytes) {
  test::TempDir folder("tplpush-import-test");
  // A CSV named .xlsx is still read as CSV; a missing file is said.
  const std::string csv = folder.File("list.xlsx", G("openid,姓名\r\n" + kA + ",张三\r\n"));
  EXPECT_EQ(Values(ImportFollowerFile(csv)), (std::vector<std::vector<std::string>>{{"2", kA, "张三"}}));
  EXPECT_TRUE(ImportFollowerFile(folder.Path("none.csv")).error);
}

}  // namespace
}  // namespace tplpush::account
