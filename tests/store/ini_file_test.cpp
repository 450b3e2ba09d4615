/*
 * Checks IniRead and IniWrite on real files in a fresh temp folder. Read behaviour covered: how
 * section and key names match, which line answers, and how values are cut. Write behaviour
 * covered: only the target line changes, while line breaks, a byte order mark, unparseable lines
 * and the file's mode stay as they were. The read and write checks are parameterized tables named
 * Case<index>, with each case's description printed on failure. The remaining tests cover round
 * trips, refused names, path blanks, a huge line, new-file modes and the lock file, symbolic
 * links, and places that cannot be written.
 */
#include "store/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/file_mode.h"
#include "tests/support/gbk.h"
#include "tests/support/temp_dir.h"

namespace tplpush::store {
namespace {

using test::G;
using test::ModeOf;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Builds a string from an explicit length, so embedded 0 bytes survive where a literal would stop
// at the first one.
std::string Bin(const char* bytes, std::size_t n) { return std::string(bytes, n); }

// The same text as the bytes of a file saved in UTF-8 (this source is UTF-8).
std::string U(const char* utf8) { return utf8; }

// What the file holds, the section and key asked for, and the value IniRead must give.
struct ReadCase {
  const char* what;
  std::string file;
  Text section;
  Text key;
  Text expected;
};

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

// Each case writes its bytes to its own set.ini and reads one key from it.
TEST_P(IniReadTest, ReadsAsTheProfileFunctionsDo) {
  const ReadCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.Path("set.ini");
  WriteBytes(path, c.file);
  EXPECT_EQ(IniRead(path, c.section, c.key), c.expected) << c.what;
}

// 20000 bytes, well past the 10239-byte cut that the Values suite expects.
const std::string kLong(20000, 'x');

// A case is named by its index ("Case3"); its words come with a failure.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  // Descriptions contain blanks, which gtest does not allow in parameter names, so only the index
  // is used.
  return "Case" + std::to_string(info.index);
}

// Sections and keys: how names are matched.
INSTANTIATE_TEST_SUITE_P(
    Names, IniReadTest,
    ::testing::Values(
        ReadCase{"plain", "[Token]\r\ntoken=abc\r\n", "Token", "token", "abc"},
        ReadCase{"names ignore ASCII case", "[TOKEN]\r\nToKeN=abc\r\n", "token", "TOKEN", "abc"},
        ReadCase{"blanks around names and value", "  [ Token ]  \r\n  token  =  abc  \r\n", "Token", "token",
                 "abc"},
        ReadCase{"leading blanks of the arguments skipped", "[Token]\r\ntoken=abc\r\n", " \t\x01Token",
                 "\x1f token", "abc"},
        ReadCase{"key of blanks only", "[A]\r\n=x\r\n", "A", "  \t", ""},
        ReadCase{"section of blanks only", "[]\r\nk=x\r\n", " ", "k", ""},
        ReadCase{"GBK names and value", G("[token更新]\r\n更新时间=2022年5月23日\r\n"), G("token更新"),
                 G("更新时间"), G("2022年5月23日")},
        ReadCase{"a trail byte that looks like a letter does not fold", "[\x81\x61]\r\nk=v\r\n", "\x81\x41",
                 "k", ""},
        ReadCase{"letters around Chinese still fold", G("[Token更新]\r\nk=v\r\n"), G("TOKEN更新"), "K", "v"}),
    CaseName<ReadCase>);

// Which line answers: none, or the first.
INSTANTIATE_TEST_SUITE_P(
    Lookup, IniReadTest,
    ::testing::Values(ReadCase{"missing section", "[A]\r\nk=1\r\n", "B", "k", ""},
                      ReadCase{"missing key", "[A]\r\nk=1\r\n", "A", "j", ""},
                      ReadCase{"key of the next section", "[A]\r\nk=1\r\n[B]\r\nj=2\r\n", "A", "j", ""},
                      ReadCase{"first of two equal sections", "[A]\r\nk=1\r\n[a]\r\nk=2\r\n", "A", "k", "1"},
                      ReadCase{"first of two equal keys", "[A]\r\nk=1\r\nK=2\r\n", "A", "k", "1"},
                      ReadCase{"sections without keys", "[A]\r\n[B]\r\n\r\n[C]\r\nk=1\r\n", "C", "k", "1"}),
    CaseName<ReadCase>);

// The file's lines and the value's bytes.
INSTANTIATE_TEST_SUITE_P(
    Values, IniReadTest,
    ::testing::Values(
        ReadCase{"'=' inside the value", "[A]\r\nk=a=b\r\n", "A", "k", "a=b"},
        ReadCase{"LF line ends", "[A]\nk=v\n", "A", "k", "v"},
        ReadCase{"no line break at the end", "[A]\r\nk=v", "A", "k", "v"},
        ReadCase{"UTF-8 BOM before the first section", "\xEF\xBB\xBF[A]\r\nk=v\r\n", "A", "k", "v"},
        ReadCase{"binary garbage before the section",
                 Bin("\x00\x01\xff\xfe\x80garbage\r\n\x00=\x00\r\n", 19) + "[A]\r\nk=v\r\n", "A", "k", "v"},
        ReadCase{"value up to its 0 byte", Bin("[A]\r\nk=ab\0cd\r\n", 14), "A", "k", "ab"},
        ReadCase{"a value is cut to 10239 bytes", "[A]\r\nk=" + kLong + "\r\n", "A", "k",
                 std::string(10239, 'x')},
        ReadCase{"a value of 10239 bytes is whole", "[A]\r\nk=" + std::string(10239, 'y') + "\r\n", "A", "k",
                 std::string(10239, 'y')}),
    CaseName<ReadCase>);

// A write's starting file, its arguments and the exact bytes expected afterwards.
struct WriteCase {
  const char* what;
  std::string before;  // "<none>": no file
  Text section;
  Text key;
  Text value;
  std::string after;
};

class IniWriteTest : public ::testing::TestWithParam<WriteCase> {};

// The file is compared byte for byte, so any reordering or changed line break fails the case.
TEST_P(IniWriteTest, ChangesOnlyItsValue) {
  const WriteCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.Path("set.ini");
  if (c.before != "<none>") WriteBytes(path, c.before);
  ASSERT_TRUE(IniWrite(path, c.section, c.key, c.value)) << c.what;
  EXPECT_EQ(ReadBytes(path), c.after) << c.what;
}

// A new file uses LF, and a value is cut at its first CR or LF. A matched key keeps its own
// spelling. A new key goes after the section's last entry, before any blank line. A missing final
// break is added. A line without '=' counts as the key. Values are not trimmed. Chinese written
// into a new file comes out UTF-8, while a GB18030 file stays GB18030.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteTest,
    ::testing::Values(
        WriteCase{"creates the file", "<none>", "A", "k", "v", "[A]\nk=v\n"},
        WriteCase{"a value's CR LF ends its line", "<none>", "Token", "token", "abc\r\n",
                  "[Token]\ntoken=abc\n"},
        WriteCase{"text after a break inside a value is dropped", "<none>", "A", "k", "a\r\n[B]\r\nb=c",
                  "[A]\nk=a\n"},
        WriteCase{"replaces a key in place, keeping its spelling and the rest",
                  "[A]\r\nx=1\r\nk=old\r\ny=2\r\n[B]\r\nk=3\r\n", "a", "K", "new",
                  "[A]\r\nx=1\r\nk=new\r\ny=2\r\n[B]\r\nk=3\r\n"},
        WriteCase{"a new key goes after the section's last entry", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "A",
                  "k", "v", "[A]\r\nx=1\r\nk=v\r\n\r\n[B]\r\ny=2\r\n"},
        WriteCase{"a new section goes at the end", "[A]\r\nx=1", "B", "k", "v",
                  "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
        WriteCase{"a header on the last line without break", "[A]", "A", "k", "v", "[A]\nk=v\n"},
        WriteCase{"LF lines keep their LF", "[A]\nx=1\n", "A", "x", "2", "[A]\nx=2\n"},
        WriteCase{"the BOM stays", "\xEF\xBB\xBF[A]\r\nx=1\r\n", "A", "x", "2", "\xEF\xBB\xBF[A]\r\nx=2\r\n"},
        WriteCase{"a key line without '='", "[A]\r\nk\r\n", "A", "k", "v", "[A]\r\nk=v\r\n"},
        WriteCase{"no trimming of the value", "<none>", "A", "k", "  v  ", "[A]\nk=  v  \n"},
        WriteCase{"Chinese section, key and value in a new file: UTF-8", "<none>", G("模板列表"),
                  G("订单通知"), "ID-1", U("[模板列表]\n订单通知=ID-1\n")},
        WriteCase{"a GB18030 file stays GB18030", G("[模板列表]\r\n"), G("模板列表"), G("订单通知"), "ID-1",
                  G("[模板列表]\r\n订单通知=ID-1\r\n")},
        WriteCase{"garbage lines are kept", Bin("\x00\x01\xfe[\r\nzz\r\n", 10) + "[A]\r\n", "A", "k", "v",
                  Bin("\x00\x01\xfe[\r\nzz\r\n", 10) + "[A]\r\nk=v\r\n"}),
    CaseName<WriteCase>);

// Several writes build one file, which is then read back and compared byte for byte.
TEST(IniWrite, ValuesReadBackAsWritten) {
  TempDir dir;
  const std::string path = dir.Path("set.ini");
  ASSERT_TRUE(IniWrite(path, "Appid", "appid", "wx0123\r\n"));
  ASSERT_TRUE(IniWrite(path, "Token", "token", "tok\r\n"));
  ASSERT_TRUE(IniWrite(path, G("模板列表"), G("订单通知"), "ID-1"));
  ASSERT_TRUE(IniWrite(path, G("模板列表"), G("发货通知"), "ID-2"));
  // Overwriting keeps the key in its first position, so 订单通知 stays ahead of 发货通知.
  ASSERT_TRUE(IniWrite(path, G("模板列表"), G("订单通知"), "ID-3"));  // same title: overwrites
  EXPECT_EQ(IniRead(path, "Appid", "appid"), "wx0123");
  EXPECT_EQ(IniRead(path, "Token", "token"), "tok");
  EXPECT_EQ(IniRead(path, G("模板列表"), G("订单通知")), "ID-3");
  EXPECT_EQ(IniRead(path, G("模板列表"), G("发货通知")), "ID-2");
  EXPECT_EQ(ReadBytes(path),
            "[Appid]\nappid=wx0123\n[Token]\ntoken=tok\n" + U("[模板列表]\n订单通知=ID-3\n发货通知=ID-2\n"));
  // A title with '=' is stored as written and does not read back under itself.
  ASSERT_TRUE(IniWrite(path, G("模板列表"), "a=b", "ID-4"));
  // Reading splits at the first '=', so the stored line is read as key "a" with value "b=ID-4".
  EXPECT_EQ(IniRead(path, G("模板列表"), "a=b"), "");
  EXPECT_EQ(IniRead(path, G("模板列表"), "a"), "b=ID-4");
}

// Each refused write returns false and leaves the existing file untouched. Refusals: an empty
// section, a blank key, CR or LF in a name, a key starting with '[', and a blank path.
TEST(IniWrite, RefusesNamesItCannotStore) {
  TempDir dir;
  const std::string path = dir.Path("set.ini");
  WriteBytes(path, "[A]\r\nk=1\r\n");
  EXPECT_FALSE(IniWrite(path, "", "k", "v"));
  EXPECT_FALSE(IniWrite(path, "A", " \t", "v"));
  EXPECT_FALSE(IniWrite(path, "A", "x\r\ny", "v"));
  EXPECT_FALSE(IniWrite(path, "A\nB", "k", "v"));
  EXPECT_FALSE(IniWrite(path, "A", "[B]k", "v"));  // would read as a section
  EXPECT_FALSE(IniWrite("   ", "A", "k", "v"));
  EXPECT_EQ(ReadBytes(path), "[A]\r\nk=1\r\n");
}

// Leading blanks of the path are skipped on both write and read, and the file lands at the
// unblanked path.
TEST(IniWrite, SkipsLeadingBlanksOfThePath) {
  TempDir dir;
  ASSERT_TRUE(IniWrite(" \t" + dir.Path("set.ini"), "A", "k", "v"));
  EXPECT_EQ(IniRead("  " + dir.Path("set.ini"), "A", "k"), "v");
  EXPECT_EQ(ReadBytes(dir.Path("set.ini")), "[A]\nk=v\n");
}

// A missing file, a folder and an empty path all read as empty rather than failing.
TEST(IniRead, MissingOrUnusableFileReadsEmpty) {
  TempDir dir;
  EXPECT_EQ(IniRead(dir.Path("none.ini"), "A", "k"), "");
  EXPECT_EQ(IniRead(dir.Path(), "A", "k"), "");  // a folder
  EXPECT_EQ(IniRead("", "A", "k"), "");
}

// 10 MiB of one repeated byte with no break forms a single line. It is skipped when reading and
// kept unchanged when writing.
TEST(IniFile, TenMegabyteLineIsKeptAndSkipped) {
  TempDir dir;
  const std::string path = dir.Path("set.ini");
  const std::string garbage(10 * 1024 * 1024, '\x7f');
  WriteBytes(path, garbage + "\n[A]\nk=v");
  EXPECT_EQ(IniRead(path, "A", "k"), "v");
  ASSERT_TRUE(IniWrite(path, "A", "j", "w"));
  EXPECT_EQ(ReadBytes(path), garbage + "\n[A]\nk=v\nj=w\n");
}

TEST(IniWrite, NewFileIsPrivateAndExistingModesStay) {
  // With umask 022 a plain create would give 0644, so an expected 0600 shows the new file is made
  // private regardless of the mask.
  const mode_t oldMask = ::umask(022);
  TempDir dir;
  const std::string path = dir.Path("set.ini");
  ASSERT_TRUE(IniWrite(path, "Token", "token", "secret"));
  EXPECT_EQ(ModeOf(path), 0600u);

  // An existing file keeps whatever mode it had, even 0400.
  for (const mode_t mode : {0600u, 0640u, 0400u}) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(IniWrite(path, "Token", "token", "next")) << std::oct << mode;
    EXPECT_EQ(ModeOf(path), mode);
  }
  ::umask(oldMask);

  // Nothing but the file and its lock is left in the folder.
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    entries.insert(entry.path().filename());
  // Only the file and its lock file remain, so no temporary file is left behind.
  EXPECT_EQ(entries, (std::set<std::string>{"set.ini", ".set.ini.lock"}));
}

// The write goes to the link's target, and the link stays a link rather than being replaced by a
// regular file.
TEST(IniWrite, WritesThroughASymbolicLink) {
  TempDir dir;
  const std::string target = dir.Path("real.ini");
  const std::string link = dir.Path("set.ini");
  WriteBytes(target, "[A]\r\nk=1\r\n");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_TRUE(IniWrite(link, "A", "k", "2"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(target), "[A]\r\nk=2\r\n");
}

// A missing folder is not created, and a place under /proc cannot take a file. Both return false.
TEST(IniWrite, UnwritablePlaceFailsQuietly) {
  EXPECT_FALSE(IniWrite("/nonexistent-tplpush-folder/set.ini", "A", "k", "v"));
  EXPECT_FALSE(std::filesystem::exists("/nonexistent-tplpush-folder"));
  EXPECT_FALSE(IniWrite("/proc/self/set.ini", "A", "k", "v"));
}

TEST(IniWrite, ReadOnlyFolderAndFileFailQuietly) {
  // Root ignores folder permission bits, so the check would not hold there.
  if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
  TempDir dir;
  const std::string path = dir.Path("set.ini");
  WriteBytes(path, "[A]\r\nk=1\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);
  // The write fails and the old value is still readable.
  EXPECT_FALSE(IniWrite(path, "A", "k", "2"));
  EXPECT_EQ(IniRead(path, "A", "k"), "1");
}

}  // namespace
}  // namespace tplpush::store
