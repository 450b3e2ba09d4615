// The push's progress panel beside the main window: frame and all inside the
// available area of the screen that holds the window, under the window when
// there is room and over it when there is none, and still inside once its
// texts grow.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <functional>

#include "app/main_window.h"
#include "app/push_progress_panel.h"
#include "app/qt_text.h"
#include "tests/support/gbk.h"

namespace tplpush::app {
namespace {

using test::G;

// The whole of `widget` on the screen.
QRect OnScreen(const QWidget* widget) { return {widget->mapToGlobal(QPoint(0, 0)), widget->size()}; }

TEST(ProgressPanel, StaysOnTheScreenUnderOrOverTheWindow) {
  const struct {
    const char* name;
    std::function<void(MainWindow&, const QRect& room)> place;  // none: maximised
    bool under;                                                 // room enough below the window
  } cases[] = {
      {"maximised", nullptr, false},
      {"where it starts", [](MainWindow& w, const QRect&) { w.show(); }, true},
      {"at the screen's lower edge",
       [](MainWindow& w, const QRect& room) {
         w.show();
         w.move(room.left() + 20, room.bottom() + 1 - w.frameGeometry().height());
       },
       false},
      {"half off the screen's right edge",
       [](MainWindow& w, const QRect& room) {
         w.show();
         w.move(room.right() - w.frameGeometry().width() / 2, room.top() + 10);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow w;
    const QRect room = w.screen()->availableGeometry();
    if (c.place) {
      c.place(w, room);
    } else {
      w.showMaximized();
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMaximized() == (c.place == nullptr); }));

    PushProgressPanel panel(&w, [] {});
    panel.Show(3, 6, G("已发 3 / 共 6，失败 1，约剩 5 秒"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QCoreApplication::processEvents();
    const QRect frame = panel.frameGeometry();
    EXPECT_NE(frame, panel.geometry()) << "no frame: the test shows nothing of it";
    EXPECT_TRUE(room.contains(frame)) << frame.y() << "+" << frame.height() << " in " << room.height();
    EXPECT_TRUE(room.contains(OnScreen(panel.按钮_停止)));
    if (c.under) {
      EXPECT_GT(frame.top(), w.frameGeometry().bottom());
    } else {
      EXPECT_TRUE(frame.intersects(w.frameGeometry()));
    }

    // A line too long for one row takes two: the panel grows and stays inside.
    const int height = panel.height();
    const QString wide = QStringLiteral(u"已发 123456 / 共 1234567，失败 123456，约剩 12 小时 34 分 56 秒");
    panel.Show(123456, 1234567, ToText(wide + QStringLiteral(u"；") + wide));
    QCoreApplication::processEvents();
    EXPECT_GT(panel.height(), height);
    EXPECT_TRUE(room.contains(panel.frameGeometry()));
    EXPECT_TRUE(room.contains(OnScreen(panel.按钮_停止)));
    EXPECT_TRUE(room.contains(OnScreen(panel.标签_进度)));
    EXPECT_GE(panel.标签_进度->height(), panel.标签_进度->heightForWidth(panel.标签_进度->width()));

    // Pressed: the note says it is stopping, whole.
    QTest::mouseClick(panel.按钮_停止, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(room.contains(panel.frameGeometry()));
    EXPECT_GE(panel.标签_停止说明->height(),
              panel.标签_停止说明->heightForWidth(panel.标签_停止说明->width()));
  }
}

}  // namespace
}  // namespace tplpush::app
