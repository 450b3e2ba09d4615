// Workbooks as the spreadsheet shows them: .xlsx files made here with their
// styles, date systems, error cells and hidden sheets; old .xls files read
// through libfreexl; and files that are encrypted or no spreadsheet at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/follower_import.h"
#include "account/xlsx_table.h"
#include "tests/support/spreadsheet_files.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

// Converts the importer's GBK text to UTF-8 so results can be compared with UTF-8 literals.
std::string U(const Text& text) { return text::GbkToUtf8(text); }

// Two 28-character openids; kB adds an underscore and a hyphen. They fill rows 2 and 3 of the
// generated sheets.
const std::string kA = "oAbcdefghijklmnopqrstuvwxy01";
const std::string kB = "oB_cdefghijklmnopqrstuvwxy-2";

// Import options that name a sheet, converted to GBK because sheet names are compared as `Text`.
ImportOptions Sheet(const std::string& name) {
  ImportOptions options;
  options.sheet = text::Utf8ToGbk(name);
  return options;
}

// Wraps cells in a row element; each cell must carry a reference in the same row number.
std::string Row(int number, const std::string& cells) {
  return R"(<row r=")" + std::to_string(number) + R"(">)" + cells + "</row>";
}

// Each follower as "row openid value...", each problem as its report line.
std::vector<std::string> Lines(const FollowerFile& file) {
  // Sections come in a fixed order: the error, then every follower, then every problem. A problem
  // in row 2 is therefore listed after row 3's follower.
  std::vector<std::string> lines;
  if (file.error) lines.push_back("error: " + U(*file.error));
  for (const ImportedFollower& f : file.followers) {
    std::string line = std::to_string(f.row) + " " + f.openid;
    for (const Text& v : f.values) line += " [" + U(v) + "]";
    lines.push_back(line);
  }
  for (const RowProblem& p : file.problems) lines.push_back(U(DescribeRowProblem(p)));
  return lines;
}

// Each case puts one cell in row 2 and a plain follower in row 3. A result starting with "[" is
// the cell's shown text; anything else is the problem line for row 2.
TEST(XlsxDisplay, EachCellIsItsTextAsShown) {
  // One follower per row; column B holds the cell under test. The styles:
  // 0 General, 1 date and time (22), 2 percent (10), 3 a custom Chinese date,
  // 4 "#,##0.00", 5 a format id the file never defines, 6 [DBNum1],
  // 7 "@" text, 8 "0.0%" custom.
  const struct {
    // Each case opens with r="B", the first match for the replace below.
    std::string cell;  // the B cell's XML, "B" standing in for its reference
    std::string shown;
  } cases[] = {
      {R"(<c r="B" s="1"><v>46371.39583333334</v></c>)", "[2026/12/15 9:30]"},
      {R"(<c r="B" s="2"><v>0.155</v></c>)", "[15.50%]"},
      {R"(<c r="B" s="8"><v>0.155</v></c>)", "[15.5%]"},
      {R"(<c r="B"><v>0.30000000000000004</v></c>)", "[0.3]"},
      {R"(<c r="B" s="3"><v>46371</v></c>)", "[2026年12月15日]"},
      {R"(<c r="B" s="4"><v>1234567.891</v></c>)", "[1,234,567.89]"},
      {R"(<c r="B" s="7"><v>13812345678</v></c>)", "[13812345678]"},
      {R"(<c r="B" t="b"><v>1</v></c>)", "[TRUE]"},
      {R"(<c r="B" t="b"><v>0</v></c>)", "[FALSE]"},
      {R"(<c r="B" t="str"><f>A1&amp;"x"</f><v>公式的字</v></c>)", "[公式的字]"},
      {R"(<c r="B" s="4"><f>1+1</f><v>2</v></c>)", "[2.00]"},
      {R"(<c r="B" t="s"><v>0</v></c>)", "[第一行_x\n第二行]"},
      {R"(<c r="B" t="d" s="1"><v>2026-12-15T09:30:00</v></c>)", "[2026/12/15 9:30]"},
      {R"(<c r="B" t="e"><v>#N/A</v></c>)", "第2行：B 列是错误值 #N/A（" + kA + "）"},
      {R"(<c r="B" t="e"><f>1/0</f><v>#DIV/0!</v></c>)", "第2行：B 列是错误值 #DIV/0!（" + kA + "）"},
      {R"(<c r="B"><f>SUM(C1:C9)</f></c>)", "第2行：B 列是没有保存结果的公式（" + kA + "）"},
      {R"(<c r="B" s="5"><v>3</v></c>)", "第2行：B 列的数字格式看不懂（编号 190）（" + kA + "）"},
      {R"(<c r="B" s="6"><v>3</v></c>)", "第2行：B 列的数字格式看不懂：[DBNum1]0（" + kA + "）"},
      {R"(<c r="B" s="99"><v>3</v></c>)", "第2行：B 列的样式在文件里没有（" + kA + "）"},
      {R"(<c r="B"><v>12abc</v></c>)", "第2行：B 列的数字看不懂：12abc（" + kA + "）"},
  };
  // One folder serves every case; each case rewrites the same list.xlsx.
  test::TempDir folder("tplpush-workbook-test");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    std::string cell = c.cell;
    // Replaces the five characters r="B" with r="B2" so the cell sits in row 2, beside kA.
    cell.replace(cell.find(R"(r="B")"), 5, R"(r="B2")");
    // cellStyles lists a number-format ID for each style index s, so s=5 points at 190, which
    // numberFormats never defines, and s=7 at 49. The shared string uses _x005F_ to escape the
    // underscore of a literal "_x" and _x000A_ for a line break, which gives "第一行_x\n第二行". The
    // date 46371.39583333334 reads as 2026/12/15, and .3958333 of a day is 9.5 hours, which gives
    // 9:30.
    test::XlsxBook book{
        .sheets = {{.name = "名单",
                    .rowsXml = Row(1, test::TextCell("A1", "openid") + test::TextCell("B1", "值")) +
                               Row(2, test::TextCell("A2", kA) + cell) +
                               Row(3, test::TextCell("A3", kB) + test::TextCell("B3", "下一位"))}},
        .numberFormats = {{164, "yyyy\"年\"m\"月\"d\"日\""}, {165, "[DBNum1]0"}, {166, "0.0%"}},
        .cellStyles = {0, 22, 10, 164, 4, 190, 165, 49, 166},
        // Conditional formatting's own formats reuse ids: never a cell's.
        .stylesAfter = R"(<dxfs count="1"><dxf><numFmt numFmtId="164" formatCode="0.000"/></dxf></dxfs>)",
        .sharedStrings = {"第一行_x005F_x_x000A_第二行"},
    };
    const std::string path = folder.Path("list.xlsx");
    ASSERT_TRUE(test::WriteXlsx(path, book));
    // Row 3 must import whatever happens to row 2, so each expectation checks that neighbour as
    // well.
    const FollowerFile file = ImportFollowerFile(path);
    // The row under test, as a follower or a problem; a row's fault never
    // touches the next row.
    const std::string expected = c.shown.front() == '[' ? "2 " + kA + " " + c.shown : c.shown;
    // A follower line for row 2 comes before row 3's follower, but a problem line comes after it,
    // because Lines puts every problem last.
    EXPECT_EQ(Lines(file),
              (std::vector<std::string>{c.shown.front() == '[' ? expected : "3 " + kB + " [下一位]",
                                        c.shown.front() == '[' ? "3 " + kB + " [下一位]" : expected}));
  }
}

TEST(XlsxDisplay, The1904DateSystemCountsFrom1904) {
  test::TempDir folder("tplpush-workbook-test");
  test::XlsxBook book{
      .sheets = {{.name = "Sheet1",
                  .rowsXml =
                      Row(1, test::TextCell("A1", "openid") + test::TextCell("B1", "日期")) +
                      Row(2, test::TextCell("A2", kA) + test::NumberCell("B2", "44909.39583333334", 1))}},
      .cellStyles = {0, 22},
      .date1904 = true,
  };
  const std::string path = folder.Path("mac.xlsx");
  ASSERT_TRUE(test::WriteXlsx(path, book));
  EXPECT_EQ(Lines(ImportFollowerFile(path)), std::vector<std::string>{"2 " + kA + " [2026/12/15 9:30]"});
}

TEST(XlsxDisplay, TheFirstVisibleSheetIsReadUnlessOneIsChosen) {
  // An empty state counts as visible.
  const auto sheet = [](const std::string& name, const std::string& openid, const std::string& state) {
    return test::XlsxSheet{.name = name,
                           .rowsXml = Row(1, test::TextCell("A1", "openid") + test::TextCell("B1", "表")) +
                                      Row(2, test::TextCell("A2", openid) + test::TextCell("B2", name)),
                           .state = state};
  };
  test::TempDir folder("tplpush-workbook-test");
  const std::string path = folder.Path("sheets.xlsx");
  // The hidden and veryHidden sheets are passed over, so 名单 is the first visible sheet and only it
  // is read.
  ASSERT_TRUE(
      test::WriteXlsx(path, {.sheets = {sheet("隐藏", kA, "hidden"), sheet("名单", kB, ""),
                                        sheet("很隐藏", kA, "veryHidden"), sheet("备用", kA, "visible")}}));
  EXPECT_EQ(Lines(ImportFollowerFile(path)), std::vector<std::string>{"2 " + kB + " [名单]"});
  // A sheet named in the options is read even when hidden; a name the workbook lacks gives an
  // error instead of rows.
  const std::vector<std::string> chosen[] = {
      Lines(ImportFollowerFile(path, Sheet("备用"))),
      Lines(ImportFollowerFile(path, Sheet("隐藏"))),
      Lines(ImportFollowerFile(path, Sheet("没有"))),
  };
  EXPECT_EQ(chosen[0], std::vector<std::string>{"2 " + kA + " [备用]"});
  EXPECT_EQ(chosen[1], std::vector<std::string>{"2 " + kA + " [隐藏]"});
  EXPECT_EQ(chosen[2], std::vector<std::string>{"error: Excel 文件里没有名为“没有”的工作表"});
  std::vector<std::string> visible;
  // Only visible sheets are listed, in workbook order.
  for (const Text& name : WorkbookSheets(path)) visible.push_back(U(name));
  EXPECT_EQ(visible, (std::vector<std::string>{"名单", "备用"}));

  // With no visible sheet there is nothing to fall back to, so the import fails as a whole.
  const std::string hiddenOnly = folder.Path("hidden.xlsx");
  ASSERT_TRUE(test::WriteXlsx(hiddenOnly, {.sheets = {sheet("隐藏", kA, "hidden")}}));
  EXPECT_EQ(Lines(ImportFollowerFile(hiddenOnly)),
            std::vector<std::string>{"error: Excel 文件里没有可见的工作表"});
}

TEST(XlsFile, OldWorkbooksAreReadThroughLibfreexl) {
  using test::XlsCell;
  // Rows and columns here count from zero, so {1, 0} is report row 2, column A. Formats 22 and 14
  // mark a date with time and a date alone; the other numbers carry no format.
  const std::vector<test::XlsSheet> sheets = {
      {.name = "名单",
       .cells = {{0, 0, "openid"},
                 {0, 1, "姓名"},
                 {0, 2, "日期"},
                 {0, 3, "金额"},
                 {1, 0, kA},
                 {1, 1, "张三"},
                 {.row = 1, .column = 2, .number = 46371.39583333334, .format = 22, .isText = false},
                 {.row = 1, .column = 3, .number = 1200, .isText = false},
                 {2, 0, kB},
                 {2, 1, "李四"},
                 {.row = 2, .column = 2, .number = 46371, .format = 14, .isText = false},
                 {.row = 2, .column = 3, .number = 0.30000000000000004, .isText = false}}},
      {.name = "其他", .cells = {{0, 0, "openid"}, {1, 0, kB}}},
  };
  test::TempDir folder("tplpush-workbook-test");
  const std::string path =
      folder.File("old.xls", test::CompoundFile({{"Workbook", test::XlsWorkbookStream(sheets)}}));
  // The file does not say how a fraction shows (0.3, 30%, 0.30): its row is
  // a problem, never a guess.
  const std::vector<std::string> lines = Lines(ImportFollowerFile(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "2 " + kA + " [张三] [2026/12/15 9:30] [1200]");
  EXPECT_EQ(lines[1].rfind("第3行：D 列是小数", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("另存为 .xlsx"), std::string::npos) << lines[1];
  // That sheet has only the openid column, so the follower carries no values.
  EXPECT_EQ(Lines(ImportFollowerFile(path, Sheet("其他"))), std::vector<std::string>{"2 " + kB});
  std::vector<std::string> names;
  for (const Text& name : WorkbookSheets(path)) names.push_back(U(name));
  EXPECT_EQ(names, (std::vector<std::string>{"名单", "其他"}));

  // A hidden first sheet is passed over, as in the window's list of sheets.
  std::vector<test::XlsSheet> hiddenFirst = sheets;
  // Only the first sheet's hidden flag changes; its cells stay as they are.
  hiddenFirst[0].hidden = true;
  const std::string hidden =
      folder.File("hidden.xls", test::CompoundFile({{"Workbook", test::XlsWorkbookStream(hiddenFirst)}}));
  EXPECT_EQ(Lines(ImportFollowerFile(hidden)), std::vector<std::string>{"2 " + kB});
  EXPECT_EQ(WorkbookSheets(hidden), std::vector<Text>{text::Utf8ToGbk("其他")});
  // Named explicitly, the hidden sheet still yields its follower line and its problem line.
  EXPECT_EQ(Lines(ImportFollowerFile(hidden, Sheet("名单"))).size(), 2u);

  const std::string locked = folder.File(
      "locked.xls", test::CompoundFile({{"Workbook", test::XlsWorkbookStream(sheets, {}, false, true)}}));
  const FollowerFile file = ImportFollowerFile(locked);
  // A locked workbook yields an error whose text contains 密码, not rows.
  ASSERT_TRUE(file.error);
  EXPECT_NE(U(*file.error).find("密码"), std::string::npos) << U(*file.error);
}

TEST(FollowerImport, EncryptedFilesAndFilesThatAreNoSpreadsheetSaySo) {
  test::TempDir folder("tplpush-workbook-test");
  const std::string kEncrypted =
      "error: 这个 Excel 文件设了打开密码（已加密），读不了：请在 Excel 里去掉密码后再导入";
  const std::string kNotSpreadsheet = "error: 这不是表格文件：请选 CSV 文件或 Excel 文件（.xlsx、.xls）";
  // An .xlsx saved with a password is a compound file with these streams.
  const std::string encrypted = test::CompoundFile({{"EncryptionInfo", std::string(200, '\x04')},
                                                    {"EncryptedPackage", std::string(5000, '\x5A')},
                                                    {"\x06"
                                                     "DataSpaces",
                                                     ""}});
  const struct {
    const char* name;
    std::string bytes;
    std::string said;
  } cases[] = {
      {"locked.xlsx", encrypted, kEncrypted},
      {"report.doc", test::CompoundFile({{"WordDocument", "x"}, {"1Table", "y"}}), kNotSpreadsheet},
      {"scan.pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n", kNotSpreadsheet},
      {"photo.png", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(40, '\0'), kNotSpreadsheet},
      {"list.zip", std::string("\x1F\x8B\x08\x00", 4) + std::string(40, '\0'), kNotSpreadsheet},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each file is written under its own name with the bytes of its case, so only the content
    // decides which message appears.
    EXPECT_EQ(Lines(ImportFollowerFile(folder.File(c.name, c.bytes))), std::vector<std::string>{c.said});
  }
  // A zip that holds no workbook, and an OpenDocument spreadsheet.
  const std::string docx = folder.Path("letter.docx");
  const std::string ods = folder.Path("list.ods");
  const auto only = [](const std::string& path, const std::string& name, const std::string& content) {
    return test::WriteZipParts(path, {{name, content}});
  };
  ASSERT_TRUE(only(docx, "word/document.xml", "<document/>"));
  ASSERT_TRUE(only(ods, "mimetype", "application/vnd.oasis.opendocument.spreadsheet"));
  EXPECT_EQ(
      Lines(ImportFollowerFile(docx)),
      std::vector<std::string>{"error: 这不是 Excel 文件：压缩包里没有工作簿（请选 CSV 文件或 Excel 文件）"});
  EXPECT_EQ(Lines(ImportFollowerFile(ods)),
            std::vector<std::string>{
                "error: 这是 OpenDocument 表格（.ods），读不了：请在表格软件里另存为 .xlsx 或 CSV 再导入"});
}

}  // namespace
}  // namespace tplpush::account
