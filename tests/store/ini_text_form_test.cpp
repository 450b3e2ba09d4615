// set.ini as other editors save it: UTF-8 with or without a byte order mark,
// LF or CR LF, comments in Chinese; and the modes a file holding secrets ends
// up with, whatever they were before.
#include "store/ini_text_form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "store/ini_file.h"
#include "store/private_file.h"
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

// The same text as the bytes of a file saved in UTF-8.
std::string U(const char* utf8) { return utf8; }

// The UTF-8 byte order mark as bytes, prefixed to several cases.
constexpr char kBom[] = "\xEF\xBB\xBF";

// With no line break in the data, the result is CR LF for GB18030 or BOM data and LF otherwise.
// Empty data counts as UTF-8 with LF. Overlong forms, surrogates, cut-off sequences and code
// points above U+10FFFF make data not UTF-8, while a valid four-byte character does not.
TEST(IniTextForm, DetectsUtf8AndItsLineBreak) {
  struct Case {
    const char* what;
    std::string data;
    bool utf8;
    std::string lineBreak;
  } cases[] = {
      {"empty (a new file)", "", true, "\n"},
      {"pure ASCII, LF", "[A]\nk=v\n", true, "\n"},
      {"pure ASCII, CR LF", "[A]\r\nk=v\r\n", true, "\r\n"},
      {"pure ASCII, no break", "[A]", true, "\n"},
      {"GB18030 Chinese, LF", G("; 注释\n[A]\n"), false, "\n"},
      {"GB18030 Chinese, no break", G("[模板列表]"), false, "\r\n"},
      {"GB18030 Chinese", G("; 注释\r\n[A]\r\n"), false, "\r\n"},
      {"UTF-8 Chinese, LF", U("; 注释\n[A]\n"), true, "\n"},
      {"UTF-8 Chinese, CR LF", U("; 注释\r\n[A]\r\n"), true, "\r\n"},
      {"BOM, ASCII only, CR LF", std::string(kBom) + "[A]\r\nk=v\r\n", true, "\r\n"},
      {"BOM, LF", std::string(kBom) + "[A]\nk=v\n", true, "\n"},
      {"BOM, no break", std::string(kBom) + "[A]", true, "\r\n"},
      {"UTF-8, no break", U("[中]"), true, "\n"},
      {"overlong form is not UTF-8", "[A]\n; \xC0\xAF\n", false, "\n"},
      {"surrogate is not UTF-8", "[A]\n; \xED\xA0\x80\n", false, "\n"},
      {"cut-off sequence is not UTF-8", "[A]\n; \xE4\xB8", false, "\n"},
      {"above U+10FFFF is not UTF-8", "; \xF4\x90\x80\x80\n", false, "\n"},
      {"four-byte character is UTF-8", "; \xF0\x9F\x98\x80\n", true, "\n"},
  };
  for (const Case& c : cases) {
    // Only the bytes are examined. No file is involved.
    const ini::TextForm form = ini::DetectTextForm(c.data);
    EXPECT_EQ(form.utf8, c.utf8) << c.what;
    EXPECT_EQ(form.lineBreak, c.lineBreak) << c.what;
  }
}

// A write keeps every other byte of the file and stays in its encoding and
// line breaks; a read gives program text whatever the file's encoding.
TEST(IniTextForm, WritesKeepTheFilesEncodingAndLineBreaks) {
  // A file's starting bytes, one write, and the exact bytes expected afterwards.
  struct Case {
    const char* what;
    std::string before;
    Text section;
    Text key;
    Text value;
    std::string after;
  } cases[] = {
      {"an empty file: UTF-8, LF", "", G("模板列表"), G("订单通知"), "ID-1",
       U("[模板列表]\n订单通知=ID-1\n")},
      {"UTF-8, LF, Chinese comments: a new section", U("; 中转服务器的地址\n[Server]\nrelay=http://r\n"),
       G("模板列表"), G("订单通知"), "ID-1",
       U("; 中转服务器的地址\n[Server]\nrelay=http://r\n[模板列表]\n订单通知=ID-1\n")},
      {"UTF-8, LF: a new key goes into its section",
       U("[Token]\ntoken=old\n\n; 下面是模板\n[模板列表]\n旧通知=ID-0\n"), G("模板列表"), G("订单通知"),
       "ID-1", U("[Token]\ntoken=old\n\n; 下面是模板\n[模板列表]\n旧通知=ID-0\n订单通知=ID-1\n")},
      {"UTF-8, LF: a Chinese value replaced in place", U("[token更新]\n更新时间=2022年1月1日\n# 备注\n"),
       G("token更新"), G("更新时间"), G("2026年12月13日8时"),
       U("[token更新]\n更新时间=2026年12月13日8时\n# 备注\n")},
      {"UTF-8 with BOM, CR LF", std::string(kBom) + U("; 说明\r\n[Token]\r\ntoken=old\r\n"), "Secret",
       "secret", "s\r\n",
       std::string(kBom) + U("; 说明\r\n[Token]\r\ntoken=old\r\n[Secret]\r\nsecret=s\r\n")},
      {"UTF-8 with BOM, LF, ASCII only", std::string(kBom) + "[Token]\ntoken=old\n", "Token", "token",
       G("新"), std::string(kBom) + U("[Token]\ntoken=新\n")},
      {"UTF-8 without a final break", U("; 注释\n[A]\nk=v"), "A", "j", "w", U("; 注释\n[A]\nk=v\nj=w\n")},
      {"GB18030, LF: stays GB18030, new lines LF", G("; 注释\n[A]\nk=v\n"), G("模板列表"), G("订单通知"),
       "ID-1", G("; 注释\n[A]\nk=v\n[模板列表]\n订单通知=ID-1\n")},
      {"GB18030, CR LF: stays GB18030, new lines CR LF", G("; 注释\r\n[A]\r\nk=v\r\n"), G("模板列表"),
       G("订单通知"), "ID-1", G("; 注释\r\n[A]\r\nk=v\r\n[模板列表]\r\n订单通知=ID-1\r\n")},
      {"pure ASCII, LF: Chinese added in UTF-8, new lines LF", "; comment\n[A]\nk=v\n", G("模板列表"),
       G("订单通知"), "ID-1", "; comment\n[A]\nk=v\n" + U("[模板列表]\n订单通知=ID-1\n")},
      {"pure ASCII, CR LF: Chinese added in UTF-8, new lines CR LF", "; comment\r\n[A]\r\nk=v\r\n",
       G("模板列表"), G("订单通知"), "ID-1",
       "; comment\r\n[A]\r\nk=v\r\n" + U("[模板列表]\r\n订单通知=ID-1\r\n")},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.Path("set.ini");
    WriteBytes(path, c.before);
    ASSERT_TRUE(IniWrite(path, c.section, c.key, c.value)) << c.what;
    EXPECT_EQ(ReadBytes(path), c.after) << c.what;
    // The value expected back is the written value up to its first CR or LF, since the write drops
    // the rest.
    Text stored = c.value;
    if (const std::size_t brk = stored.find_first_of("\r\n"); brk != Text::npos) stored.resize(brk);
    EXPECT_EQ(IniRead(path, c.section, c.key), stored) << c.what;
  }
}

TEST(IniTextForm, ReadsUtf8NamesAndValuesAsProgramText) {
  TempDir dir;
  const std::string path = dir.File(
      "set.ini", U("; 手写的设置\n[Server]\nrelay = http://10.0.0.2:8765 \n[模板列表]\n购买成功通知=TPL-1\n"
                   "[Token更新]\n更新时间=2026年12月13日\n"));
  // In a UTF-8 file, names still fold ASCII case and blanks around the value are trimmed.
  EXPECT_EQ(IniRead(path, "server", "RELAY"), "http://10.0.0.2:8765");
  EXPECT_EQ(IniRead(path, G("模板列表"), G("购买成功通知")), "TPL-1");
  // A UTF-8 value comes back as program Text, equal to the G form of the same words.
  EXPECT_EQ(IniRead(path, G("token更新"), G("更新时间")), G("2026年12月13日"));
  EXPECT_EQ(IniRead(path, G("模板列表"), G("其他")), "");
}

// A secret written into a file that others could read, in a folder that
// others could write: the file ends 0600 and the folder loses only the
// group's and others' write bits.
TEST(PrivateFile, SecretsEndInAnOwnerOnlyFileAndFolder) {
  // For each case, the folder ends as its old mode with the group and others write bits (022)
  // cleared. For example, 0770 becomes 0750 and 01777 becomes 01755, keeping the sticky bit. The
  // file always ends 0600.
  struct Case {
    mode_t file;
    mode_t folder;
    mode_t folderAfter;
  } cases[] = {
      {0644, 0755, 0755}, {0666, 0777, 0755}, {0640, 0775, 0755},   {0600, 0700, 0700},
      {0604, 0770, 0750}, {0444, 0757, 0755}, {0755, 01777, 01755},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << "file " << c.file << ", folder " << c.folder);
    TempDir dir;
    const std::string folder = dir.Path("conf");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/set.ini";
    const std::string before = U("; 注释\n[Token]\ntoken=old\n");
    WriteBytes(path, before);
    ASSERT_EQ(::chmod(path.c_str(), c.file), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);

    // Writing with kOwnerOnly alone already leaves the file 0600, before MakeFilePrivate is
    // called.
    ASSERT_TRUE(IniWrite(path, "Token", "token", "new", FileAccess::kOwnerOnly));
    EXPECT_EQ(ModeOf(path), 0600u);  // never open to others, not even between two steps
    // MakeFilePrivate is what fixes the folder's mode. On an already private file it succeeds and
    // changes nothing.
    EXPECT_TRUE(MakeFilePrivate(path));
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(folder), c.folderAfter);
    // The mode changes leave the content apart from the new value as it was.
    EXPECT_EQ(ReadBytes(path), U("; 注释\n[Token]\ntoken=new\n"));
  }
}

// A folder that belongs to someone else is never changed, and says so.
TEST(PrivateFile, AnotherUsersOpenFolderIsLeftAndReported) {
  TempDir dir;
  std::string folder = dir.Path("shared");
  // As root, the test builds a folder open to all and owned by uid 65534. Otherwise it uses /tmp,
  // skipping the test if the current user owns it or if group and others cannot write it.
  if (::geteuid() == 0) {
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  } else {
    folder = "/tmp";  // the system's, open to all
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || st.st_uid == ::geteuid() || (st.st_mode & 0022) == 0)
      GTEST_SKIP() << "no folder of another user open to others";
  }
  const std::string path = folder + "/tplpush-private-test-" + std::to_string(::getpid()) + ".ini";
  WriteBytes(path, "[A]\nk=v\n");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const mode_t folderBefore = ModeOf(folder);
  // false reports the folder it would not change, yet the file is still made 0600 and the folder
  // keeps its mode.
  EXPECT_FALSE(MakeFilePrivate(path));
  EXPECT_EQ(ModeOf(path), 0600u);  // the file still is made private
  EXPECT_EQ(ModeOf(folder), folderBefore);
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace tplpush::store
