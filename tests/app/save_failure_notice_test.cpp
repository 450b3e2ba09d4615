// A set.ini that cannot be written: the handler told about it, and the
// window's one balloon per run.
#include "app/save_failure_notice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "store/settings_file.h"
#include "tests/support/balloon.h"
#include "text/encoding.h"

namespace tplpush::app {
namespace {

// Turns a UTF-8 literal into the GBK-encoded Text that section and key arguments take.
Text G(const char* utf8) { return text::Utf8ToGbk(utf8); }

// Works on the set.ini beside the test program; "unwritable" puts a folder
// there, which no write can replace, whoever runs the test.
class SaveFailureTest : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override {
    // The handler and the balloon are process-wide, so resetting them keeps one test's hook from
    // hearing the next test's writes.
    store::SettingsFile::SetWriteFailedHandler({});
    tplpush::test::HideBalloon();
    Clear();
  }
  static void Clear() { std::filesystem::remove_all(store::SettingsFile::Path()); }
  static void MakeUnwritable() { std::filesystem::create_directory(store::SettingsFile::Path()); }
};

TEST_F(SaveFailureTest, HandlerHearsOfFailedFilesNotOfUnstorableNames) {
  std::vector<std::string> told;
  // Records each path the handler reports, so each case compares the whole list and not just a
  // count.
  store::SettingsFile::SetWriteFailedHandler([&told](const std::string& path) { told.push_back(path); });

  struct Case {
    const char* name;
    bool unwritable;
    Text section;
    Text key;
    bool written;
    bool told;
  };
  // The last case expects an unstorable key to go unreported even when the file is also
  // unwritable.
  const Case cases[] = {
      {"writable file", false, "Token", "token", true, false},
      {"key with a line break", false, G("模板列表"), "a\r\nb", false, false},
      {"key that reads as a section", false, G("模板列表"), "[x]", false, false},
      {"empty key", false, G("模板列表"), "", false, false},
      {"unwritable file", true, "Token", "token", false, true},
      {"unwritable file, unstorable key", true, G("模板列表"), "a\nb", false, false},
  };
  for (const Case& c : cases) {
    // Each case starts with no set.ini and an empty record, since an earlier case may have left a
    // folder at that path.
    Clear();
    told.clear();
    if (c.unwritable) MakeUnwritable();
    EXPECT_EQ(store::SettingsFile::Write(c.section, c.key, "v"), c.written) << c.name;
    EXPECT_EQ(told,
              c.told ? std::vector<std::string>{store::SettingsFile::Path()} : std::vector<std::string>{})
        << c.name;
  }
}

TEST_F(SaveFailureTest, WindowSaysItOnceAtTheFocusedButton) {
  MainWindow window;
  InstallSaveFailureNotice(window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  // The balloon is expected at the focused button, so focus is placed there before the write
  // fails.
  window.按钮_获取token->setFocus();
  QApplication::processEvents();

  MakeUnwritable();
  EXPECT_FALSE(store::SettingsFile::Write("Token", "token", "t\r\n"));
  ASSERT_TRUE(tplpush::test::BalloonShown());
  EXPECT_TRUE(tplpush::test::BalloonText().startsWith(QStringLiteral("无法保存设置：")))
      << tplpush::test::BalloonText().toStdString();
  EXPECT_TRUE(tplpush::test::BalloonText().contains(QString::fromStdString(store::SettingsFile::Path())));
  tplpush::test::HideBalloon();
  // Waits until the balloon is really gone; otherwise the later check for a second balloon could
  // still see this one.
  ASSERT_TRUE(QTest::qWaitFor([] { return !tplpush::test::BalloonShown(); }));

  // Two more failures, one in another section, must not bring the balloon back.
  EXPECT_FALSE(store::SettingsFile::Write(G("模板列表"), G("发货通知"), "TPL-2"));
  EXPECT_FALSE(store::SettingsFile::Write("Token", "token", "t\r\n"));
  QApplication::processEvents();
  EXPECT_FALSE(tplpush::test::BalloonShown()) << "said once per run";
}

TEST_F(SaveFailureTest, NothingIsSaidAfterTheWindowIsGone) {
  {
    MainWindow window;
    InstallSaveFailureNotice(window);
  }
  MakeUnwritable();
  EXPECT_FALSE(store::SettingsFile::Write("Token", "token", "t\r\n"));
  EXPECT_FALSE(tplpush::test::BalloonShown());
}

}  // namespace
}  // namespace tplpush::app
