// The window's size from one run to the next: what set.ini's section
// "Window" gives at start, and what closing the window leaves there.
#include "app/window_size.h"

#include <QScreen>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/main_window.h"
#include "store/settings_file.h"
#include "tests/support/file_bytes.h"

namespace tplpush::app {

namespace {

// The designed size is the floor for every size StartSize returns; every expected size in these
// tests is at least 535 x 412.
constexpr QSize kDesigned(535, 412);

// Uses the primary screen's usable area, which leaves out panels. The live-window tests bound
// their sizes by it, so the expectations hold on any test display.
QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

}  // namespace

// Each private slot is one test. init and cleanup delete set.ini around every test, so no stored
// size carries over between tests or runs.
class WindowSizeTest : public QObject {
  Q_OBJECT

 private slots:
  // std::filesystem::remove returns false rather than failing when the file is already gone.
  void init() { std::filesystem::remove(store::SettingsFile::Path()); }
  void cleanup() { std::filesystem::remove(store::SettingsFile::Path()); }

  // A stored size that reads as numbers, on a 1280 x 1000 screen: never
  // below the designed size, never past the screen.
  void startSize_data() {
    // Width and height are strings, as they come out of set.ini, so StartSize's own reading of
    // numbers is under test too.
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QSize>("size");
    const auto row = [](const char* name, const char* width, const char* height, QSize size) {
      QTest::newRow(name) << QString(width) << QString(height) << size;
    };
    row("stored", "900", "640", QSize(900, 640));
    row("designed", "535", "412", kDesigned);
    row("smaller", "400", "300", kDesigned);
    // Each side is bounded on its own: the width 400 rises to 535 while the height 640 is kept.
    row("narrower only", "400", "640", QSize(535, 640));
    row("lower only", "900", "100", QSize(900, 412));
    row("zero", "0", "0", kDesigned);
    // A width of 3000 is cut to the screen's 1280, and the height is untouched.
    row("wider than the screen", "3000", "640", QSize(1280, 640));
    row("taller than the screen", "900", "5000", QSize(900, 1000));
  }
  void startSize() {
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QSize, size);
    // Every row uses a 1280 x 1000 screen.
    QCOMPARE(StartSize(kDesigned, width.toStdString(), height.toStdString(), QSize(1280, 1000)), size);
  }

  // A width or height that is missing or no plain whole number: the
  // designed size.
  void unreadableStartSize_data() {
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    const auto row = [](const char* name, const char* width, const char* height) {
      QTest::newRow(name) << QString(width) << QString(height);
    };
    row("missing", "", "");
    // One unreadable side discards both, so a valid width of 900 is dropped too.
    row("height missing", "900", "");
    row("not a number", "wide", "640");
    row("negative", "-900", "640");
    row("plus sign", "+900", "640");
    row("trailing text", "900px", "640");
    row("fraction", "900.5", "640");
    row("inner space", "9 00", "640");
    // 99999999999 does not fit in an int, so it counts as unreadable instead of being cut to the
    // screen width.
    row("past int", "99999999999", "640");
  }
  void unreadableStartSize() {
    QFETCH(QString, width);
    QFETCH(QString, height);
    QCOMPARE(StartSize(kDesigned, width.toStdString(), height.toStdString(), QSize(1280, 1000)), kDesigned);
  }

  // A screen smaller than the designed size: the designed size wins.
  void aSmallScreenStillGetsTheDesignedSize() {
    // The stored 900 x 640 is larger than the 480 x 320 screen, yet the result is 535 x 412: the
    // designed floor beats the screen bound.
    QCOMPARE(StartSize(kDesigned, "900", "640", QSize(480, 320)), kDesigned);
  }

  // The point (50, 50) is an absolute position. It is kept when the window fits there, and
  // otherwise moved just enough to keep the window inside the rect. For example, 1250 wide at x =
  // 50 would end at 1300, so x becomes 1280 - 1250 = 30. A window larger than the rect goes to the
  // rect's corner.
  void startPlace_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("place");
    const QRect screen(0, 0, 1280, 1000);
    QTest::newRow("fits") << QSize(900, 640) << screen << QPoint(50, 50);
    QTest::newRow("just fits") << QSize(1230, 950) << screen << QPoint(50, 50);
    QTest::newRow("too wide at 50") << QSize(1250, 640) << screen << QPoint(30, 50);
    QTest::newRow("too high at 50") << QSize(900, 990) << screen << QPoint(50, 10);
    QTest::newRow("whole screen") << QSize(1280, 1000) << screen << QPoint(0, 0);
    QTest::newRow("larger than the screen") << QSize(1500, 1200) << screen << QPoint(0, 0);
    // Here 50 + 1240 = 1290 > 1280 moves x to 40, and 50 + 970 = 1020 > 1000 moves y to 30, which
    // is the rect's top-left corner.
    QTest::newRow("panel at the top left") << QSize(1240, 970) << QRect(40, 30, 1240, 970) << QPoint(40, 30);
    // x = 50 lies left of this screen's edge at 1280, so it is raised to 1280, while y = 50
    // already fits.
    QTest::newRow("second screen") << QSize(535, 412) << QRect(1280, 0, 800, 600) << QPoint(1280, 50);
  }
  void startPlace() {
    QFETCH(QSize, size);
    QFETCH(QRect, available);
    QFETCH(QPoint, place);
    QCOMPARE(StartPlace(QPoint(50, 50), size, available), place);
  }

  // The window opens at what set.ini holds, within the screen.
  void theWindowOpensAtTheStoredSize() {
    const QSize screen = Available().size();
    // 700 x 500 is bounded to the real screen and then raised to the designed size, so StartSize
    // returns it unchanged on any display.
    const QSize stored = QSize(700, 500).boundedTo(screen).expandedTo(kDesigned);
    // The size is checked before any show(), so the stored values must take effect when the window
    // is constructed.
    test::WriteBytes(store::SettingsFile::Path(), "[Window]\r\nwidth=" + std::to_string(stored.width()) +
                                                      "\r\nheight=" + std::to_string(stored.height()) +
                                                      "\r\n");
    MainWindow stays;
    QCOMPARE(stays.size(), stored);
    QCOMPARE(stays.pos(), StartPlace(QPoint(50, 50), stored, Available()));

    test::WriteBytes(store::SettingsFile::Path(), "[Window]\r\nwidth=20000\r\nheight=20000\r\n");
    MainWindow clamped;
    // 20000 x 20000 is cut to the screen and then raised to the designed floor.
    QCOMPARE(clamped.size(), screen.expandedTo(kDesigned));

    test::WriteBytes(store::SettingsFile::Path(), "[Window]\r\nwidth=big\r\nheight=600\r\n");
    MainWindow unreadable;
    QCOMPARE(unreadable.size(), kDesigned);
    // One unreadable side ("big") drops the whole stored size, and the window opens at 50, 50.
    QCOMPARE(unreadable.pos(), QPoint(50, 50));
  }

  // Closing stores the size; the next window opens at it, and a window left
  // as it opened writes nothing.
  void theSizeRoundTripsThroughSetIni() {
    const QSize grown = QSize(700, 500).boundedTo(Available().size()).expandedTo(kDesigned);
    {
      MainWindow first;
      first.show();
      QVERIFY(QTest::qWaitForWindowExposed(&first));
      // Each window lives in its own block, so it is destroyed before set.ini is checked; writes
      // made on close or destruction are both caught.
      first.close();
    }
    // init removed the file, so its absence shows that an unresized window wrote nothing.
    QVERIFY(!std::filesystem::exists(store::SettingsFile::Path()));

    {
      MainWindow second;
      second.show();
      QVERIFY(QTest::qWaitForWindowExposed(&second));
      second.resize(grown);
      QVERIFY(second.close());
    }
    QCOMPARE(store::SettingsFile::Read("Window", "width"), Text(std::to_string(grown.width())));
    QCOMPARE(store::SettingsFile::Read("Window", "height"), Text(std::to_string(grown.height())));
    // The raw bytes are kept, so that the next step can prove the file is not rewritten at all.
    const std::string kept = test::ReadBytes(store::SettingsFile::Path());

    {
      MainWindow third;
      QCOMPARE(third.size(), grown);
      third.show();
      QVERIFY(QTest::qWaitForWindowExposed(&third));
      // Showing the window must not change the size it was built with.
      QCOMPARE(third.size(), grown);
      QVERIFY(third.close());
    }
    QCOMPARE(test::ReadBytes(store::SettingsFile::Path()), kept);  // unchanged: not written again

    {
      MainWindow fourth;
      fourth.show();
      QVERIFY(QTest::qWaitForWindowExposed(&fourth));
      // The file holds the larger size, so going back to 535 x 412 must overwrite it rather than
      // count as nothing to store.
      fourth.resize(kDesigned);
      QVERIFY(fourth.close());
    }
    QCOMPARE(store::SettingsFile::Read("Window", "width"), Text("535"));
    QCOMPARE(store::SettingsFile::Read("Window", "height"), Text("412"));
    MainWindow fifth;
    QCOMPARE(fifth.size(), kDesigned);
  }

  // A maximized window keeps the size it has when not maximized.
  void aMaximizedWindowKeepsItsNormalSize() {
    const QSize normal = QSize(600, 450).boundedTo(Available().size()).expandedTo(kDesigned);
    {
      MainWindow w;
      w.resize(normal);
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      w.showMaximized();
      QVERIFY(w.isMaximized());
      // Maximizing goes through the window system and can finish later, so the check waits until
      // the size has changed before closing.
      QTRY_VERIFY(w.size() != normal);
      QVERIFY(w.close());
    }
    // The stored values are the normal size, not the maximized one.
    QCOMPARE(store::SettingsFile::Read("Window", "width"), Text(std::to_string(normal.width())));
    QCOMPARE(store::SettingsFile::Read("Window", "height"), Text(std::to_string(normal.height())));
  }

  // Other sections stay as they were.
  void theSizeJoinsTheOtherSettings() {
    // An existing section and a ";" comment line, which must survive byte for byte.
    test::WriteBytes(store::SettingsFile::Path(), "[Appid]\r\nappid=wx01\r\n; kept\r\n");
    {
      MainWindow w;
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      // The window becomes 545 x 432, the numbers expected in the file below.
      w.resize(kDesigned + QSize(10, 20));
      QVERIFY(w.close());
    }
    // The new section is added after the existing text with the same CRLF endings, and nothing
    // before it changes.
    QCOMPARE(test::ReadBytes(store::SettingsFile::Path()),
             std::string("[Appid]\r\nappid=wx01\r\n; kept\r\n[Window]\r\nwidth=545\r\nheight=432\r\n"));
  }
};

}  // namespace tplpush::app

// QTEST_MAIN creates the application object that QScreen and the windows need, then runs every
// private slot with its data rows.
QTEST_MAIN(tplpush::app::WindowSizeTest)
#include "window_size_test.moc"
