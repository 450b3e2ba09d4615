// Messages kept as files: the file's form read back exactly and refused with
// its line and column when it cannot be; names that could reach another
// path refused; saving, listing, renaming and removing in the folder.
#include "store/saved_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "store/message_file.h"
#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace tplpush::store {
namespace {

using test::ModeOf;
using test::TempDir;

// Turns a UTF-8 literal into the GBK Text the message holds in memory, so expectations compare GBK
// values while the file itself is UTF-8.
Text G(const char* utf8) { return text::Utf8ToGbk(utf8); }

// Every value a box can hold comes back byte for byte: blanks at either end,
// backslashes, line breaks, "=", "#" and Chinese.
TEST(MessageFileForm, ValuesComeBackExactly) {
  MessageFile message;
  message.templateId = "TPL-1";
  message.templateTitle = G("购买成功通知");
  const char* values[] = {
      "  两端空格  ",       "C:\\单据\\2024\\", "行一\n行二\r\n\t制表", "a=b=c", "# 不是注释", "",
      "${备注|同学}，您好", "\\n 不是换行"};
  int i = 0;
  // Keys run keyword1 to keyword8 because the counter is raised before use; each value is stored
  // as GBK.
  for (const char* value : values) message.values.emplace_back("keyword" + std::to_string(++i), G(value));
  // An ASCII value passes unconverted, with "&" and "=" that must not end the value early.
  message.values.emplace_back("url", "https://example.com/?a=1&b=2");

  const std::string file = FormatMessageFile(message);
  MessageFileError error;
  const std::optional<MessageFile> back = ParseMessageFile(file, error);
  // On failure the whole formatted file and the line the parser stopped on are printed.
  ASSERT_TRUE(back) << file << " line " << error.line;
  EXPECT_EQ(back->templateId, message.templateId);
  EXPECT_EQ(back->templateTitle, message.templateTitle);
  EXPECT_EQ(back->values, message.values);
  // The file is UTF-8 a person can read: one value a line, Chinese as is.
  EXPECT_NE(file.find("[值]\nkeyword1=  两端空格  \n"), std::string::npos) << file;
  // A line break, carriage return and tab inside a value are written as the two-character escapes,
  // so each value stays on one line.
  EXPECT_NE(file.find("keyword3=行一\\n行二\\r\\n\\t制表\n"), std::string::npos) << file;
}

// A file edited by hand: a byte-order mark, CR LF, comments and blanks
// around names and sections.
TEST(MessageFileForm, ReadsAFileEditedByHand) {
  MessageFileError error;
  const std::optional<MessageFile> message = ParseMessageFile(
      "\xEF\xBB\xBF; 每周提醒\r\n[ 消息 ]\r\n模板ID = T9\r\n\r\n[值]\r\n  first =你好 \r\nthing2=明天\r\n",
      error);
  // The byte-order mark, CR LF endings, the ";" comment, the blank line and the blanks inside "[
  // 消息 ]" must all be accepted.
  ASSERT_TRUE(message) << error.line << ":" << error.column;
  EXPECT_EQ(message->templateId, "T9");
  // A message with no title line reads back with an empty title.
  EXPECT_EQ(message->templateTitle, "");
  ASSERT_EQ(message->values.size(), 2u);
  // Blanks around the name are dropped, but the value keeps its trailing blank; in the [消息]
  // section "模板ID = T9" still gives "T9".
  EXPECT_EQ(message->values[0], std::make_pair(Text("first"), G("你好 ")));
  EXPECT_EQ(message->values[1], std::make_pair(Text("thing2"), G("明天")));
}

// One refused file: name is the test's suffix, fault the expected reason, and line and column
// count from 1.
struct RefusedCase {
  const char* name;
  const char* file;
  MessageFault fault;
  std::size_t line, column;
};

class MessageFileRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(MessageFileRefused, SaysWhereAndWhy) {
  const RefusedCase& c = GetParam();
  MessageFileError error;
  EXPECT_FALSE(ParseMessageFile(c.file, error));
  EXPECT_EQ(error.fault, c.fault);
  EXPECT_EQ(error.line, c.line);
  EXPECT_EQ(error.column, c.column);
}

// Columns count characters, not bytes: in "first=路径\d" the backslash is at column 9, since
// "first=" fills 1 to 6 and each Chinese character takes one column.
INSTANTIATE_TEST_SUITE_P(
    Faults, MessageFileRefused,
    testing::Values(RefusedCase{"gbk_bytes", "[消息]\n模板ID=T\n[值]\nfirst=\xC4\xE3\xBA\xC3\n",
                                MessageFault::kNotUtf8, 4, 7},
                    RefusedCase{"unknown_escape", "[值]\nfirst=路径\\d\n", MessageFault::kBadEscape, 2, 9},
                    RefusedCase{"escape_at_end", "[值]\nfirst=abc\\\n", MessageFault::kBadEscape, 2, 10},
                    RefusedCase{"no_equals", "[值]\nfirst 你好\n", MessageFault::kNotALine, 2, 1},
                    RefusedCase{"open_section", "[值\n", MessageFault::kNotALine, 1, 1},
                    RefusedCase{"unknown_section", "[消息]\n[收件人]\n", MessageFault::kUnknownSection, 2, 1},
                    RefusedCase{"before_section", "first=你好\n", MessageFault::kOutsideSection, 1, 1},
                    RefusedCase{"unknown_message_key", "[消息]\n模版ID=T\n", MessageFault::kUnknownName, 2,
                                1},
                    RefusedCase{"chinese_field_name", "[值]\n  变量1=x\n", MessageFault::kUnknownName, 2, 3},
                    RefusedCase{"value_twice", "[值]\nfirst=a\nfirst=b\n", MessageFault::kNameTwice, 3, 1},
                    RefusedCase{"template_twice", "[消息]\n模板ID=a\n[值]\n[消息]\n模板ID=b\n",
                                MessageFault::kNameTwice, 5, 1}),
    [](const auto& info) { return info.param.name; });

struct NameCase {
  const char* name;
  std::string utf8;
  MessageNameFault fault;
};

class MessageNames : public testing::TestWithParam<NameCase> {};

// kNone means the name may be used as a file name.
TEST_P(MessageNames, AreCheckedBeforeTheyNameAFile) {
  EXPECT_EQ(CheckMessageName(GetParam().utf8), GetParam().fault) << GetParam().utf8;
}

// The 64-character name passes and 65 fails, yet 60 four-byte characters also fail as too long, so
// a byte limit applies as well as a character limit. Dots are refused only at the start. The NUL
// case is built with an explicit length because a literal would end at the NUL. An invalid UTF-8
// sequence is refused as not UTF-8 rather than as a slash.
INSTANTIATE_TEST_SUITE_P(
    Names, MessageNames,
    testing::Values(NameCase{"chinese", "每周 班级提醒", MessageNameFault::kNone},
                    NameCase{"dots_inside", "v1.2 通知..", MessageNameFault::kNone},
                    NameCase{"longest", std::string(64, 'a'), MessageNameFault::kNone},
                    NameCase{"empty", "", MessageNameFault::kEmpty},
                    NameCase{"too_long", std::string(65, 'a'), MessageNameFault::kTooLong},
                    NameCase{"too_many_bytes",
                             [] {
                               std::string s;
                               for (int i = 0; i < 60; ++i)
                                 s += "\xF0\x9F\x98\x80";  // 60 characters, 240 bytes
                               return s;
                             }(),
                             MessageNameFault::kTooLong},
                    NameCase{"slash", "../set", MessageNameFault::kSlash},
                    NameCase{"path", "a/b", MessageNameFault::kSlash},
                    NameCase{"backslash", "a\\b", MessageNameFault::kSlash},
                    NameCase{"dot", ".", MessageNameFault::kLeadingDot},
                    NameCase{"dot_dot", "..", MessageNameFault::kLeadingDot},
                    NameCase{"hidden", ".当前", MessageNameFault::kLeadingDot},
                    NameCase{"nul", std::string("a\0b", 3), MessageNameFault::kControl},
                    NameCase{"line_break", "a\nb", MessageNameFault::kControl},
                    NameCase{"c1_control", "a\xC2\x85", MessageNameFault::kControl},
                    NameCase{"not_utf8", "\xC4\xE3\xBA\xC3", MessageNameFault::kNotUtf8},
                    NameCase{"overlong_slash", "a\xC0\xAF", MessageNameFault::kNotUtf8},
                    NameCase{"trailing_blank", "提醒 ", MessageNameFault::kOuterBlank},
                    NameCase{"leading_ideographic_space", "\u3000提醒", MessageNameFault::kOuterBlank}),
    [](const auto& info) { return info.param.name; });

// Members are built in declaration order, so dir_ must come before settings_ and folder_, which
// are derived from it; the folder itself is not created here.
class SavedMessageFolderTest : public testing::Test {
 protected:
  TempDir dir_{"tplpush-messages"};
  std::string settings_ = dir_.Path("set.ini");
  std::string folder_ = SavedMessageFolder(settings_);

  // Each message has template "TPL" and one value named "first", so tests can tell messages apart
  // by that value.
  static MessageFile Message(const char* first) {
    MessageFile m;
    m.templateId = "TPL";
    m.values.emplace_back("first", G(first));
    return m;
  }
};

TEST_F(SavedMessageFolderTest, BesideTheSettingsFileInUse) {
  // Both paths sit beside the settings file: the folder is "消息" and the message being composed is
  // "当前消息.txt".
  EXPECT_EQ(folder_, dir_.Path("消息"));
  EXPECT_EQ(ComposedMessagePath(settings_), dir_.Path("当前消息.txt"));
  // The folder is computed from the path alone; nothing at that path has to exist.
  EXPECT_EQ(SavedMessageFolder("/a/账号/乙/set.ini"), "/a/账号/乙/消息");
}

TEST_F(SavedMessageFolderTest, SaveListRenameRemove) {
  // Listing a folder that does not exist gives an empty list rather than an error.
  EXPECT_TRUE(ListSavedMessages(folder_).empty());  // no folder yet
  ASSERT_TRUE(WriteSavedMessage(folder_, "周一提醒", Message("一")));
  ASSERT_TRUE(WriteSavedMessage(folder_, "a 通知", Message("二")));
  // Files that are no message pass unseen: another suffix, a hidden one, a folder.
  std::ofstream(folder_ + "/说明.md") << "x";
  std::ofstream(folder_ + "/.藏.txt") << "[值]\n";
  std::filesystem::create_directory(folder_ + "/目录.txt");
  // Only visible regular ".txt" files are listed, without the suffix, and sorted so "a 通知" comes
  // before the Chinese name.
  EXPECT_EQ(ListSavedMessages(folder_), (std::vector<std::string>{"a 通知", "周一提醒"}));
  // The folder is made readable by its owner alone, and each saved message file likewise.
  EXPECT_EQ(ModeOf(folder_) & 0777, 0700u);
  EXPECT_EQ(ModeOf(folder_ + "/周一提醒.txt") & 0777, 0600u);

  // Saving again replaces the message whole.
  ASSERT_TRUE(WriteSavedMessage(folder_, "周一提醒", Message("三")));
  EXPECT_EQ(ReadSavedMessage(folder_, "周一提醒").message->values[0].second, G("三"));

  // Renaming onto a name already in use is refused and leaves that message's value "二" in place.
  EXPECT_EQ(RenameSavedMessage(folder_, "周一提醒", "a 通知"), MessageChange::kTaken);
  EXPECT_EQ(ReadSavedMessage(folder_, "a 通知").message->values[0].second, G("二"));
  // The new name is checked as well as the old one.
  EXPECT_EQ(RenameSavedMessage(folder_, "周一提醒", "../set"), MessageChange::kBadName);
  EXPECT_EQ(RenameSavedMessage(folder_, "没有", "新"), MessageChange::kMissing);
  // After a refused rename the file is still under its old name, so this one succeeds and keeps
  // the value "三".
  EXPECT_EQ(RenameSavedMessage(folder_, "周一提醒", "每周一"), MessageChange::kDone);
  EXPECT_EQ(ListSavedMessages(folder_), (std::vector<std::string>{"a 通知", "每周一"}));
  EXPECT_EQ(ReadSavedMessage(folder_, "每周一").message->values[0].second, G("三"));

  EXPECT_EQ(RemoveSavedMessage(folder_, "每周一"), MessageChange::kDone);
  // Removing a name twice reports missing the second time, not an error.
  EXPECT_EQ(RemoveSavedMessage(folder_, "每周一"), MessageChange::kMissing);
  EXPECT_EQ(RemoveSavedMessage(folder_, "../set"), MessageChange::kBadName);
  EXPECT_TRUE(ReadSavedMessage(folder_, "每周一").missing);
  EXPECT_EQ(ListSavedMessages(folder_), (std::vector<std::string>{"a 通知"}));
}

// A name that would leave the folder never reads or writes a file.
TEST_F(SavedMessageFolderTest, ABadNameReachesNoFile) {
  // The settings file gets content so the test can show that it stays unread and unchanged.
  std::ofstream(settings_) << "[Appid]\nappid=wx1\n";
  std::filesystem::create_directory(folder_);
  // Each write is refused before any path is built, so neither set.ini nor a set.txt beside it is
  // touched.
  EXPECT_FALSE(WriteSavedMessage(folder_, "../set", Message("x")));
  EXPECT_FALSE(WriteSavedMessage(folder_, "..", Message("x")));
  // A bad name reads as missing, the same as a name with no file.
  EXPECT_TRUE(ReadSavedMessage(folder_, "../set").missing);
  std::ifstream in(settings_);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "[Appid]");
  // A "../set" name with the ".txt" suffix would land on set.txt beside the settings file, and no
  // such file appears.
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("set.txt")));
}

TEST_F(SavedMessageFolderTest, AFileEditedWrongIsRefusedNotGuessed) {
  std::filesystem::create_directory(folder_);
  // In "first=a\qb" the unknown escape starts at column 8, right after "a" in column 7.
  std::ofstream(folder_ + "/坏.txt") << "[消息]\n模板ID=T\n[值]\nfirst=a\\qb\n";
  const MessageRead read = ReadSavedMessage(folder_, "坏");
  EXPECT_FALSE(read.message);
  // missing stays false, so a broken file is told apart from an absent one, and the parse error
  // travels with the result.
  EXPECT_FALSE(read.missing);
  EXPECT_EQ(read.error.fault, MessageFault::kBadEscape);
  EXPECT_EQ(read.error.line, 4u);
  EXPECT_EQ(read.error.column, 8u);
}

}  // namespace
}  // namespace tplpush::store
