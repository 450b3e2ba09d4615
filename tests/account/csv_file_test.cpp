// CSV files read strictly: each shape of a broken file, in every encoding
// a spreadsheet saves, gives the same followers and the same problems; no
// follower ever gets another row's values.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "account/csv_table.h"
#include "account/csv_text.h"
#include "account/follower_import.h"
#include "account/follower_table.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

// Decodes with text::GbkToUtf8 so every value, problem text and note can be compared against the
// UTF-8 literals here.
std::string U(const Text& text) { return text::GbkToUtf8(text); }

// The openid of data row `i`: 28 characters, the number at the end.
std::string Oid(int i) {
  std::string number = std::to_string(i);
  return "oRow" + std::string(24 - number.size(), 'x') + number;
}

enum class Encoding { kUtf8, kUtf8Bom, kGb18030, kUtf16Le, kUtf16Be };

struct Encoded {
  const char* name;
  Encoding encoding;
};
constexpr Encoded kEncodings[] = {{"UTF-8", Encoding::kUtf8},
                                  {"UTF-8 with a byte-order mark", Encoding::kUtf8Bom},
                                  {"GB18030", Encoding::kGb18030},
                                  {"UTF-16 LE", Encoding::kUtf16Le},
                                  {"UTF-16 BE", Encoding::kUtf16Be}};

// Turns UTF-8 test text into the bytes a spreadsheet could save. GB18030 goes through UTF-16 and
// text::Utf16ToGbk. UTF-16 gets its byte-order mark, and each code unit is split into two bytes,
// low first for LE: 张 (U+5F20) becomes 20 5F in LE and 5F 20 in BE. A character outside the BMP
// comes out as two surrogate units, each split the same way.
std::string Encode(const std::string& utf8, Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8:
      return utf8;
    case Encoding::kUtf8Bom:
      return "\xEF\xBB\xBF" + utf8;
    case Encoding::kGb18030:
      return text::Utf16ToGbk(text::Utf8ToUtf16(utf8));
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be: {
      const bool little = encoding == Encoding::kUtf16Le;
      std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
      for (const char16_t unit : text::Utf8ToUtf16(utf8)) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += little ? std::string{low, high} : std::string{high, low};
      }
      return bytes;
    }
  }
  // Reached only for a value outside the enumerators; the text then goes through unchanged.
  return utf8;
}

// Flattens each follower to "row openid|value|value", with the values in column order and the
// openid left out. The first data row under a header on row 1 gives "2 " + Oid(1) + "|张1|100".
std::vector<std::string> Followers(const FollowerFile& file) {
  std::vector<std::string> rows;
  for (const ImportedFollower& f : file.followers) {
    std::string row = std::to_string(f.row) + " " + f.openid;
    for (const Text& v : f.values) row += "|" + U(v);
    rows.push_back(row);
  }
  return rows;
}

// "row fault line column character openid", for comparing.
std::vector<std::string> Problems(const FollowerFile& file) {
  // Names are indexed by the fault's integer value, so they must stay in that enum's order, and a
  // fault value must be below six.
  static const char* const kFaults[] = {"missing", "malformed", "repeated", "quote", "fields", "control"};
  std::vector<std::string> problems;
  for (const RowProblem& p : file.problems)
    problems.push_back(std::to_string(p.row) + " " + kFaults[static_cast<int>(p.fault)] + " " +
                       std::to_string(p.line) + " " + std::to_string(p.column) + " " +
                       std::to_string(p.character) + " " + p.openid);
  return problems;
}

std::string Row(int i, const std::string& name, const std::string& amount) {
  return Oid(i) + "," + name + "," + amount + "\r\n";
}

// A header and data rows 1..10, with data row 3 (line 4) as given.
std::string TenRows(const std::string& third) {
  std::string csv = "openid,姓名,金额\r\n";
  for (int i = 1; i <= 10; ++i)
    csv += i == 3 ? third : Row(i, "张" + std::to_string(i), std::to_string(i * 100));
  return csv;
}

// Gives the followers TenRows yields with data row `left` not imported, each on row i+1 with the
// name 张i and the amount i*100.
std::vector<std::string> TenFollowersBut(int left) {
  std::vector<std::string> rows;
  for (int i = 1; i <= 10; ++i)
    if (i != left)
      rows.push_back(std::to_string(i + 1) + " " + Oid(i) + "|张" + std::to_string(i) + "|" +
                     std::to_string(i * 100));
  return rows;
}

// One file shape and what reading it must give. When error is set, the whole file is refused and
// nothing else is compared. skipped holds the rows above the header that were not imported, and
// unnamed holds the 1-based numbers of columns whose header is empty. The designated initializers
// in Shapes must keep this member order.
struct Shape {
  const char* name;
  std::string csv;  // UTF-8
  std::vector<std::string> followers{};
  std::vector<std::string> problems{};
  std::optional<std::string> error{};  // a part of the refusal
  std::vector<std::size_t> skipped{};
  std::vector<std::size_t> unnamed{};
};

// Problems read "row fault line column character openid". For quote faults, character counts
// characters on the line from 1. In "text after a closing quote", the 28-character openid, the
// comma, the quote, 张, 3 and the closing quote fill positions 1 to 33, so the y is at 34. A quote
// inside an unquoted field is reported at its own place, 31.
std::vector<Shape> Shapes() {
  const std::string o3 = Oid(3);
  // For the field-count fault, column is the first column past the shorter of row and header: 4
  // for one field more and 3 for one fewer. character is 0 there, as it is for control characters.
  return {
      {.name = "a quote still open at the end",
       .csv = TenRows(o3 + ",\"张3,300\r\n"),
       .error = "文件第4行有一个引号到文件末尾都没有结束"},
      {.name = "text after a closing quote",
       .csv = TenRows(o3 + ",\"张3\"y,300\r\n"),
       .followers = TenFollowersBut(3),
       .problems = {"4 quote 4 2 34 " + o3}},
      {.name = "a quote inside an unquoted field",
       .csv = TenRows(o3 + ",张\"3,300\r\n"),
       .followers = TenFollowersBut(3),
       .problems = {"4 quote 4 2 31 " + o3}},
      {.name = "a stray quote whose row goes on in quotes over two lines",
       .csv = TenRows(o3 + ",张\"3,\"3\r\n00\"\r\n"),
       .followers = TenFollowersBut(3),
       .problems = {"4 quote 4 2 31 " + o3}},
      {.name = "one field more than the header",
       .csv = TenRows(o3 + ",朝阳区,中路,300\r\n"),
       .followers = TenFollowersBut(3),
       .problems = {"4 fields 4 4 0 " + o3}},
      {.name = "one field less than the header",
       .csv = TenRows(o3 + ",300\r\n"),
       .followers = TenFollowersBut(3),
       .problems = {"4 fields 4 3 0 " + o3}},
      {.name = "control characters in values",
       .csv = TenRows(o3 + ",张\x01"
                           "3,300\r\n") +
              Oid(11) + ",李" + std::string(1, '\0') + "四,1\r\n" + Oid(12) + ",\"王\r\n五\t\",1\r\n",
       .followers =
           [] {
             std::vector<std::string> rows = TenFollowersBut(3);
             rows.push_back("13 " + Oid(12) + "|王\r\n五\t|1");
             return rows;
           }(),
       .problems = {"4 control 4 2 0 " + o3, "12 control 12 2 0 " + Oid(11)}},
      {.name = "a C1 control character among signs that share its first bytes",
       // U+0085 (NEL) is a control character; ¥ and U+00A0 begin as it does in program text.
       .csv = TenRows(o3 + ",¥3\u00A0,30\u00850\r\n"),
       .followers = TenFollowersBut(3),
       .problems = {"4 control 4 3 0 " + o3}},
      {.name = "signs that share a control character's first bytes",
       .csv = TenRows(o3 + ",¥3\u00A0,300\r\n"),
       .followers =
           [] {
             std::vector<std::string> rows = TenFollowersBut(3);
             // Row 4 is imported here, since ¥ and U+00A0 are not control characters. Inserting at
             // index 2 puts it after the entries for rows 2 and 3, in file order.
             rows.insert(rows.begin() + 2, "4 " + Oid(3) + "|¥3\u00A0|300");
             return rows;
           }()},
      {.name = "a title row above the header",
       .csv = "2026年12月名单,,\r\n,,\r\nopenid,姓名,金额\r\n" + Row(1, "张1", "100"),
       .followers = {"4 " + Oid(1) + "|张1|100"},
       .skipped = {1}},
      {.name = "two columns of one name",
       .csv = "openid,姓名,金额,姓名\r\n" + Oid(1) + ",a,1,b\r\n",
       .error = "B 列（第2列）和D 列（第4列）"},
      {.name = "a second openid column",
       .csv = "openid,姓名,OpenID\r\n" + Oid(1) + ",a," + Oid(2) + "\r\n",
       .error = "A 列（第1列）和C 列（第3列）"},
      {.name = "a column without a name",
       .csv = "OpenId,姓名,,金额\r\n" + Oid(1) + ",张1,备注,100\r\n" + Oid(2) + ",张2,,200\r\n",
       .followers = {"2 " + Oid(1) + "|张1|100", "3 " + Oid(2) + "|张2|200"},
       .unnamed = {3}},
      {.name = "tabs, as Excel's Unicode text",
       .csv =
           "openid\t姓名\t地址\r\n" + Oid(1) + "\t张1\t北京,朝阳\r\n" + Oid(2) + "\t\"张\"\"2\"\"\"\t;\r\n",
       .followers = {"2 " + Oid(1) + "|张1|北京,朝阳", "3 " + Oid(2) + "|张\"2\"|;"}},
      {.name = "semicolons",
       .csv = "姓名;openid;金额\n张1;" + Oid(1) + ";1,5\n\"张;2\";" + Oid(2) + ";2,5",
       .followers = {"2 " + Oid(1) + "|张1|1,5", "3 " + Oid(2) + "|张;2|2,5"}},
      {.name = "blanks kept, empty lines counted as rows",
       .csv = "openid,姓名\n\n " + Oid(1) + " , 张1 \n\n\"" + Oid(2) + "\",\"a\nb\"\n" + Oid(3) + ",c\n",
       .followers = {"3 " + Oid(1) + "| 张1 ", "5 " + Oid(2) + "|a\nb", "6 " + Oid(3) + "|c"}},
  };
}

// Each shape is read in all five encodings and must give the same result, row, line and character
// numbers included, so decoding never shifts a position. A refused file yields no followers.
TEST(CsvStrict, EachShapeReadsAlikeInEveryEncoding) {
  for (const Shape& shape : Shapes()) {
    for (const Encoded& e : kEncodings) {
      SCOPED_TRACE(std::string(shape.name) + " in " + e.name);
      const FollowerFile file = ReadCsvFollowers(Encode(shape.csv, e.encoding));
      if (shape.error) {
        ASSERT_TRUE(file.error);
        EXPECT_NE(U(*file.error).find(*shape.error), std::string::npos) << U(*file.error);
        EXPECT_TRUE(file.followers.empty());
        continue;
      }
      ASSERT_FALSE(file.error) << U(*file.error);
      EXPECT_EQ(Followers(file), shape.followers);
      EXPECT_EQ(Problems(file), shape.problems);
      EXPECT_EQ(file.skippedRows, shape.skipped);
      EXPECT_EQ(file.unnamedColumns, shape.unnamed);
    }
  }
}

// The file has a title row and a header with an empty third name. Row 3 has a quote fault,
// reported at character 33, the 1 right after the closing quote. Row 4 has five fields, and row 5
// has a DEL byte in column D while its second field spans two lines. Only the title row gives a
// note.
TEST(CsvStrict, ProblemsAndNotesAreSaidWithTheirRowsColumnsAndLines) {
  const FollowerFile file = ReadCsvFollowers("名单\r\nopenid,姓名,,金额\r\n" + Oid(1) + ",\"张\"1,,1\r\n" +
                                             Oid(2) + ",a,b,c,d\r\n" + Oid(3) + ",\"多\r\n行\",x,\x7F\r\n");
  ASSERT_FALSE(file.error);
  ASSERT_EQ(file.problems.size(), 3u);
  EXPECT_EQ(U(DescribeRowProblem(file.problems[0])),
            "第3行（" + Oid(1) + "）：B 列（第2列）“姓名”的引号不成对（文件第3行第33个字符），这一行读不了");
  EXPECT_EQ(U(DescribeRowProblem(file.problems[1])),
            "第4行（" + Oid(2) + "）：有 5 个字段，表头有 4 个，多出的从 E 列（第5列） 开始");
  EXPECT_EQ(U(DescribeRowProblem(file.problems[2])),
            "第5行（" + Oid(3) + "）：D 列（第4列）“金额”的值含有控制字符");
  std::vector<std::string> notes;
  for (const Text& note : DescribeFileNotes(file)) notes.push_back(U(note));
  EXPECT_EQ(notes, (std::vector<std::string>{"表头在第2行，它上面的第 1 行未导入"}));
}

// The header must lie in the first ten rows. After nine notes, OPENID on row 10 is found, matching
// regardless of case, while the same name on row 11 gets the file refused.
TEST(CsvStrict, TheHeaderIsSoughtInTheFirstTenRowsOrByTheChosenName) {
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "说明,\r\n";
  const std::string body = Oid(1) + ",张1\r\n";
  // The tenth row is the last that can be the header.
  EXPECT_EQ(ReadCsvFollowers(nine + "OPENID,姓名\r\n" + body).headerRow, 10u);
  const FollowerFile late = ReadCsvFollowers(nine + "说明,\r\nopenid,姓名\r\n" + body);
  ASSERT_TRUE(late.error);
  EXPECT_EQ(U(*late.error), "前 10 行里没有名为 openid 的列");
  // Without an openid column: the first row's names to choose from, and
  // the file read again with the choice.
  const std::string chosen = "微信号,姓名,openid\r\n" + Oid(1) + ",张1,x\r\n";
  // With no header match the file is refused, and columnChoices lists the first row's names in
  // order.
  const FollowerFile none = ReadCsvFollowers("微信号,姓名\r\n" + body);
  ASSERT_TRUE(none.error);
  std::vector<std::string> choices;
  for (const Text& c : none.columnChoices) choices.push_back(U(c));
  EXPECT_EQ(choices, (std::vector<std::string>{"微信号", "姓名"}));
  const FollowerFile picked = ReadCsvFollowers(chosen, {.openidColumn = text::Utf8ToGbk("微信号")});
  ASSERT_FALSE(picked.error);
  EXPECT_EQ(Followers(picked), (std::vector<std::string>{"2 " + Oid(1) + "|张1|x"}));
  // The chosen name finds the separator too.
  const FollowerFile tabs = ReadCsvFollowers(text::Utf8ToGbk("微信号\t姓名\r\n" + Oid(1) + "\t张,1\r\n"),
                                             {.openidColumn = text::Utf8ToGbk("微信号")});
  EXPECT_EQ(Followers(tabs), (std::vector<std::string>{"2 " + Oid(1) + "|张,1"}));
  // Two columns of the chosen name are refused as any two of one name.
  EXPECT_TRUE(ReadCsvFollowers("id,id\r\n" + Oid(1) + "," + Oid(2) + "\r\n", {.openidColumn = "id"}).error);
}

// The openid line decides, not the first line, as the title case shows, and commas inside quotes
// do not count. Without an openid column, the first line's most frequent separator wins: ';' twice
// against ',' once. Empty text gives ','.
TEST(CsvStrict, SeparatorComesFromTheHeaderLine) {
  const struct {
    std::string text;
    char separator;
  } cases[] = {
      {"openid,a;b\n", ','},
      {"openid;a,b\n", ';'},
      {"openid\ta,b;c\n", '\t'},
      {"title;x\nopenid\ta\n", '\t'},
      {"\"openid\";\"a,b\"\n", ';'},
      {"a;b;c,d\n", ';'},  // no openid column: what the first line holds most
      {"a\tb\n", '\t'},
      {"", ','},
  };
  // std::nullopt means no openid column name was chosen.
  for (const auto& c : cases) EXPECT_EQ(CsvSeparator(c.text, std::nullopt), c.separator) << c.text;
}

TEST(CsvStrict, BrokenBytesAreRefusedWithTheirLines) {
  const std::string utf8 =
      "openid,姓名,地址\r\n" + Oid(1) + ",张三,北京市朝阳区\r\n" + Oid(2) + ",李四,上海\r\n";
  std::string strayByte = utf8;
  strayByte.insert(strayByte.find("李四"), "\x80");
  std::string latin1 = utf8;
  latin1.insert(latin1.find("上海"), "\xE9t\xE9");
  std::string halfUtf16 = Encode(utf8, Encoding::kUtf16Le);
  halfUtf16.pop_back();
  std::string loneSurrogate = Encode(utf8, Encoding::kUtf16Be);
  loneSurrogate.insert(loneSurrogate.size() - 4, "\xD8\x01");
  const struct {
    const char* name;
    std::string bytes;
    std::string said;
  } cases[] = {
      {"a UTF-8 file with a stray byte", strayByte, "文件是 UTF-8，但第 3 行有不是 UTF-8 的字节"},
      {"a UTF-8 file with Latin-1 letters", latin1, "文件是 UTF-8，但第 3 行有不是 UTF-8 的字节"},
      {"a byte-order mark on broken UTF-8", "\xEF\xBB\xBF" + strayByte, "文件标明是 UTF-8，但第 3 行"},
      {"neither UTF-8 nor GB18030", "openid,a\r\nx,\xFF\xFF\r\n", "文件既不是 UTF-8 也不是 GB18030：第 2 行"},
      {"an odd number of UTF-16 bytes", halfUtf16, "UTF-16 文件的字节数不是偶数"},
      {"a lone surrogate in UTF-16", loneSurrogate, "UTF-16 文件第 3 行有不成对的代理项"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FollowerFile file = ReadCsvFollowers(c.bytes);
    ASSERT_TRUE(file.error);
    EXPECT_NE(U(*file.error).find(c.said), std::string::npos) << U(*file.error);
  }
  // Chinese text in GB18030 is never taken for broken UTF-8.
  const FollowerFile gb =
      ReadCsvFollowers(Encode(utf8 + Oid(3) + ",王五,广州市天河区体育西路\r\n", Encoding::kGb18030));
  ASSERT_FALSE(gb.error) << U(*gb.error);
  EXPECT_EQ(gb.followers.size(), 3u);
}

// Rows of every fault shape among good ones, where each value carries its
// row's number: whatever is imported carries only its own.
std::string MixedFile(int rows) {
  std::string csv = "openid,姓名,单号,地址\r\n";
  for (int i = 1; i <= rows; ++i) {
    const std::string o = Oid(i), n = "#" + std::to_string(i) + "#";
    switch (i % 9) {
      case 1:
        csv += o + ",\"张" + n + "\"x," + n + "," + n + "\r\n";  // text after a closing quote
        break;
      case 2:
        csv += o + ",张" + n + "\"," + n + "," + n + "\r\n";  // a quote inside an unquoted field
        break;
      case 3:
        csv += o + ",张" + n + "," + n + ",朝阳区," + n + "\r\n";  // a field more
        break;
      case 4:
        csv +=
            o + ",\"李" + n + "\r\n第二行" + n + "\"," + n + ",\"" + n + ",\"\"号\"\"\"\r\n";  // well-formed
        break;
      case 5:
        csv += o + "," + n + "\r\n";  // fields missing
        break;
      case 6:
        csv += o + ",\"a\"\"" + n + "\"b," + n + "," + n + "\r\n";  // text after an escaped quote's close
        break;
      default:
        csv += o + ",王" + n + "," + n + "," + n + "\n";
        break;
    }
  }
  return csv;
}

TEST(CsvStrict, NoFollowerEverGetsAnotherRowsOpenidOrValues) {
  constexpr int kRows = 300;
  for (const Encoded& e : kEncodings) {
    SCOPED_TRACE(e.name);
    const FollowerFile file = ReadCsvFollowers(Encode(MixedFile(kRows), e.encoding));
    ASSERT_FALSE(file.error) << U(*file.error);
    std::size_t good = 0;
    for (const ImportedFollower& f : file.followers) {
      const int i = std::stoi(f.openid.substr(f.openid.find_first_not_of("oRowx")));
      EXPECT_TRUE(i % 9 == 4 || i % 9 == 0 || i % 9 >= 7) << f.openid;
      ASSERT_EQ(f.values.size(), 3u);
      const std::string own = "#" + std::to_string(i) + "#";
      for (const Text& v : f.values) {
        const std::string value = U(v);
        EXPECT_NE(value.find(own), std::string::npos) << f.openid << ": " << value;
        EXPECT_EQ(value.find("oRow"), std::string::npos) << f.openid << ": " << value;
        // Each #…# pair in a value must be this row's own. at = close moves past the closing #, so
        // the next search starts at a new pair.
        for (std::size_t at = value.find('#'); at != std::string::npos; at = value.find('#', at + 1)) {
          const std::size_t close = value.find('#', at + 1);
          ASSERT_NE(close, std::string::npos) << value;
          EXPECT_EQ(value.substr(at, close - at + 1), own) << f.openid << ": " << value;
          at = close;
        }
      }
      ++good;
    }
    // 300 rows make 33 full cycles of nine, with four good rows each, giving 132. Rows 298 to 300
    // fall on 1, 2 and 3, which are all faults.
    EXPECT_EQ(good, static_cast<std::size_t>(kRows / 9 * 4));
    // Every other row is a problem of its own, named by its row and openid.
    ASSERT_EQ(file.problems.size(), static_cast<std::size_t>(kRows) - good);
    for (const RowProblem& p : file.problems) {
      const int i = std::stoi(p.openid.substr(p.openid.find_first_not_of("oRowx")));
      EXPECT_TRUE(i % 9 >= 1 && i % 9 <= 6 && i % 9 != 4) << p.openid;
    }
  }
}

// Without the chosen name, the semicolon file has no openid column and is refused.
TEST(CsvStrict, ImportTakesTheChoicesAndRecordsReadBack) {
  test::TempDir folder("tplpush-csv-test");
  const std::string path = folder.File("list.csv", "微信号;姓名\r\n" + Oid(1) + ";张1\r\n");
  EXPECT_TRUE(ImportFollowerFile(path).error);
  const FollowerFile file = ImportFollowerFile(path, {.openidColumn = text::Utf8ToGbk("微信号")});
  EXPECT_EQ(Followers(file), (std::vector<std::string>{"2 " + Oid(1) + "|张1"}));
  // Records read back row by row, an unreadable one left out.
  std::vector<std::string> rows;
  // The callback gets each record's cells and its number. The record with text after a closing
  // quote is left out but still counted, so the next one is 3, and its quoted CR LF stays in the
  // value.
  ForEachCsvRecord("a,b\r\n\"x\"y,z\r\nc,\"d\r\ne\"\r\n",
                   [&rows](std::vector<Text>& cells, std::size_t number) {
                     rows.push_back(std::to_string(number) + ":" + U(cells[0]) + "|" + U(cells[1]));
                   });
  EXPECT_EQ(rows, (std::vector<std::string>{"1:a|b", "3:c|d\r\ne"}));
}

}  // namespace
}  // namespace tplpush::account
