/*
 * Tests that the token saved in set.ini goes back into a window's token box only when its saved
 * time is readable and the token is no more than two hours old, or dated after now.
 * RestoreSavedTokenAt takes the current time as an argument, so the boundary cases use fixed
 * clocks, and RestoreSavedToken is checked against the local clock. Each test builds a fresh
 * MainWindow, so the box starts empty. The fixture removes set.ini around every test, and the last
 * cases check that restoring leaves the file exactly as it was, or absent when there was none.
 */
#include "app/restore_token.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/main_window.h"
#include "app/window_ops.h"
#include "store/settings_file.h"
#include "tests/support/file_bytes.h"
#include "text/encoding.h"

namespace tplpush::app {
namespace {

// Converts a UTF-8 literal to GBK Text, the encoding in which the Chinese section, key and time
// are written to the file.
Text G(const char* utf8) { return text::Utf8ToGbk(utf8); }

// Works on the set.ini beside the test program, removed before and after.
class RestoreSavedTokenTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::remove(store::SettingsFile::Path()); }
  void TearDown() override { std::filesystem::remove(store::SettingsFile::Path()); }

  // Writes the token and its saved time, each value ending in CRLF.
  static void Store(const Text& savedTime) {
    ASSERT_TRUE(store::SettingsFile::Write("Token", "token", "tok-123\r\n"));
    ASSERT_TRUE(store::SettingsFile::Write(G("token更新"), G("更新时间"), savedTime + "\r\n"));
  }

  // Uses a new window each time, so a token left by an earlier case cannot leak into this one.
  static Text TokenAfterRestoreAt(const store::DateTime& now) {
    MainWindow window;
    RestoreSavedTokenAt(window, now);
    return ReadEdit(window.编辑框_token);
  }
};

TEST_F(RestoreSavedTokenTest, KeepsTokensOfAtMostTwoHours) {
  const store::DateTime now{2022, 5, 23, 15, 6, 7};
  struct Case {
    std::int64_t savedSecondsAgo;
    bool restored;
  };
  // Exactly 7200 seconds is kept and 7201 is not. A negative age is a saved time after now, which
  // is kept, even a year ahead.
  const Case cases[] = {{0, true},     {60, true},     {7199, true},  {7200, true},
                        {7201, false}, {86400, false}, {-3600, true}, {-86400 * 365LL, true}};
  for (const Case& c : cases) {
    // The saved time is now minus the age, formatted as the file holds it. Example: 7200 seconds
    // before 15:06:07 is 13:06:07, which is still restored.
    Store(store::FormatDateTimeText(store::FromSerialSeconds(store::SerialSeconds(now) - c.savedSecondsAgo)));
    EXPECT_EQ(TokenAfterRestoreAt(now), c.restored ? "tok-123" : "") << c.savedSecondsAgo;
  }
}

TEST_F(RestoreSavedTokenTest, MidnightFormReadsAsStartOfDay) {
  // A date alone reads as 00:00:00, so 02:00:00 is exactly two hours later and still restores,
  // while one second more does not.
  Store(G("2022年5月23日"));
  EXPECT_EQ(TokenAfterRestoreAt({2022, 5, 23, 2, 0, 0}), "tok-123");
  EXPECT_EQ(TokenAfterRestoreAt({2022, 5, 23, 2, 0, 1}), "");
}

TEST_F(RestoreSavedTokenTest, UnreadableOrMissingTimeKeepsTheTokenOut) {
  const store::DateTime now{2022, 5, 23, 15, 6, 7};
  // An empty string, a word, an hour of 25 and a bare 0 are all unreadable times.
  for (const char* saved : {"", "yesterday", "2022年5月23日25时", "0"}) {
    Store(G(saved));
    EXPECT_EQ(TokenAfterRestoreAt(now), "") << saved;
  }
  std::filesystem::remove(store::SettingsFile::Path());
  // The token alone, with no time entry.
  ASSERT_TRUE(store::SettingsFile::Write("Token", "token", "tok-123\r\n"));
  EXPECT_EQ(TokenAfterRestoreAt(now), "");
}

TEST_F(RestoreSavedTokenTest, AnEmptySavedTokenEmptiesTheBox) {
  // Only the time is written, so the saved token is empty. Restoring still overwrites the box,
  // clearing its earlier text.
  ASSERT_TRUE(store::SettingsFile::Write(G("token更新"), G("更新时间"),
                                         store::FormatDateTimeText({2022, 5, 23, 15, 0, 0}) + "\r\n"));
  MainWindow window;
  WriteEdit(window.编辑框_token, "stale");
  RestoreSavedTokenAt(window, {2022, 5, 23, 15, 30, 0});
  EXPECT_EQ(ReadEdit(window.编辑框_token), "");
}

TEST_F(RestoreSavedTokenTest, AgainstTheLocalClock) {
  // Saved 60 seconds before the local clock, so it is restored.
  Store(store::FormatDateTimeText(store::FromSerialSeconds(store::SerialSeconds(store::LocalNow()) - 60)));
  MainWindow window;
  RestoreSavedToken(window);
  EXPECT_EQ(ReadEdit(window.编辑框_token), "tok-123");
}

TEST_F(RestoreSavedTokenTest, NoFileStaysNoFile) {
  MainWindow window;
  RestoreSavedToken(window);
  EXPECT_EQ(ReadEdit(window.编辑框_token), "");
  EXPECT_FALSE(std::filesystem::exists(store::SettingsFile::Path()));
}

TEST_F(RestoreSavedTokenTest, GarbageFileRestoresNothingAndStaysAsItWas) {
  std::string garbage(4096, '\0');
  // A byte pattern over every value, then lines holding a token with no time and an unclosed
  // section header. The file must come back byte for byte.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 % 256);
  garbage += "\n[Token]\ntoken=x\n[token";  // a token without a time, a broken header
  test::WriteBytes(store::SettingsFile::Path(), garbage);
  MainWindow window;
  RestoreSavedToken(window);
  EXPECT_EQ(ReadEdit(window.编辑框_token), "");
  EXPECT_EQ(test::ReadBytes(store::SettingsFile::Path()), garbage);
}

TEST(SettingsFilePath, IsBesideTheExecutable) {
  // Reads the program's own path through /proc/self/exe, which exists only on Linux.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(store::SettingsFile::Path(), (exe.parent_path() / "set.ini").string());
}

}  // namespace
}  // namespace tplpush::app
