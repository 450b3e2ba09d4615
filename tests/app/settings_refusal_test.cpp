// A set.ini the window cannot read (a FIFO, a device, a folder, more than a
// mebibyte) is refused before the window opens: said on standard error and
// in a message box that names the file and why. Once in process, once with
// the real program whose set.ini sits beside its executable.
#include "app/settings_refusal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace tplpush::test {
namespace {

struct Case {
  const char* what;
  void (*make)(const std::string& path);  // makes `path` what the case says
  const char* says;
};

const Case kCases[] = {
    {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
     "命名管道（FIFO）"},
    {"a link to /dev/zero",
     [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }, "设备文件"},
    {"a folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }, "文件夹"},
    {"1 MiB and a byte",
     [](const std::string& path) { WriteBytes(path, "[A]\n" + std::string(1024 * 1024 - 3, ';')); },
     "大于 1 MiB"},
};

TEST(SettingsRefusal, TheWindowSaysWhichFileAndWhy) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.Path("set.ini");
    c.make(path);
    QString shown;
    QTimer::singleShot(0, [&shown] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown = box->text();
        box->accept();
      }
    });
    EXPECT_FALSE(app::SettingsFileUsable(path));
    EXPECT_EQ(shown, app::SettingsRefusalText(path));
    EXPECT_TRUE(shown.contains(QString::fromStdString(path))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.says))) << shown.toStdString();
  }
  TempDir dir;
  const std::string usable = dir.File("set.ini", "[A]\nk=v\n");
  EXPECT_TRUE(app::SettingsRefusalText(usable).isEmpty());
  EXPECT_TRUE(app::SettingsFileUsable(usable));
  EXPECT_TRUE(app::SettingsFileUsable(dir.Path("none.ini")));
}

// The program itself, in a folder of its own (linked or copied, so that set.ini
// beside the executable is the case's), tells before it reads.
TEST(SettingsRefusal, TheProgramTellsInsteadOfWaiting) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string program = dir.Path("tplpush");
    if (::link(TPLPUSH_PROGRAM, program.c_str()) != 0) {
      ASSERT_TRUE(std::filesystem::copy_file(TPLPUSH_PROGRAM, program));
    }
    c.make(dir.Path("set.ini"));
    ChildProcess child;
    const std::string errFile = dir.Path("stderr");
    ASSERT_TRUE(child.Start(program, {"-platform", "offscreen"}, errFile));
    std::string err;
    const std::string told = "tplpush: 无法使用设置文件 " + dir.Path("set.ini") + "：";
    for (int i = 0; i < 400 && err.find("再启动 tplpush。\n") == std::string::npos && child.Running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      err = ReadBytes(errFile);
    }
    EXPECT_NE(err.find(told), std::string::npos) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    child.Stop();
  }
}

}  // namespace
}  // namespace tplpush::test
