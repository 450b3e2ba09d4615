// A workbook with several visible sheets imported through the real window:
// the sheet picker lists the visible sheets in order, the chosen one becomes
// the list with its cells as the spreadsheet shows them, and cancelling it
// changes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <string>
#include <vector>

#include "account/operations.h"
#include "account/session.h"
#include "app/main_window.h"
#include "app/main_window_port.h"
#include "app/sheet_choice_dialog.h"
#include "app/window_ops.h"
#include "tests/support/spreadsheet_files.h"
#include "tests/support/window_fixture.h"
#include "text/encoding.h"

namespace tplpush {
namespace {

// The sandbox account the whole suite runs against: one follower and one template, handed to
// StartPlatform once in SetUpTestSuite.
constexpr char kAccount[] = R"(
"followers": [{"openid": "oAAAA1111111111111111111111a"}],
"templates": [{"template_id": "TPL-ONE", "title": "发货通知"}])";

// kA sits in the hidden sheet and in the first visible one, kB only in the last sheet, so finding
// kB alone in the list shows the picker's second row was the one read.
const std::string kA = "oEEEE5555555555555555555555e";
const std::string kB = "oFFFF6666666666666666666666f";

// Answers the sheet picker as soon as it shows: the sheets it lists, then
// the row given chosen (or the dialog cancelled for -1).
class SheetAnswer : public QObject {
 public:
  explicit SheetAnswer(int row) : row_(row) {}
  // Posts a zero-delay timer whose callback runs only once the event loop turns, which happens
  // inside the picker's modal loop that ImportFollowers opens; it must be called before the
  // import, which blocks until the dialog closes.
  void Arm() {
    QTimer::singleShot(0, this, [this] {
      auto* dialog = dynamic_cast<app::SheetChoiceDialog*>(QApplication::activeModalWidget());
      // No picker is up yet: re-arm so the check repeats on a later pass of the event loop until a
      // SheetChoiceDialog is the active modal widget.
      if (dialog == nullptr) return Arm();
      for (int i = 0; i < dialog->列表框_工作表->count(); ++i)
        listed.push_back(dialog->列表框_工作表->item(i)->text().toStdString());
      if (row_ < 0) {
        dialog->按钮_取消->click();
      } else {
        // row_ counts rows of the picker's list, which holds only visible sheets, so 1 picks "一月",
        // not the workbook's second sheet.
        dialog->列表框_工作表->setCurrentRow(row_);
        dialog->按钮_导入->click();
      }
    });
  }
  std::vector<std::string> listed;

 private:
  int row_;
};

class WorkbookWindow : public test::WindowTest {
 protected:
  static void SetUpTestSuite() { StartPlatform(test::PlatformSetup().Account(kAccount)); }
  void SetUp() override {
    FreshSettings(sandbox_->BaseUrl(), relay_->BaseUrl());
    OpenWindow();
  }
  std::string Workbook() {
    const auto sheet = [](const std::string& name, const std::string& openid, const std::string& state) {
      // Each sheet has a header row and one data row: the openid in A2 and, in B2, a serial number
      // that uses cell style 1.
      return test::XlsxSheet{.name = name,
                             .rowsXml = R"(<row r="1">)" + test::TextCell("A1", "openid") +
                                        test::TextCell("B1", "到期") + R"(</row><row r="2">)" +
                                        test::TextCell("A2", openid) +
                                        test::NumberCell("B2", "46371.39583333334", 1) + "</row>",
                             .state = state};
    };
    const std::string path = dir_->Path("名单.xlsx");
    EXPECT_TRUE(test::WriteXlsx(
        path, {.sheets = {sheet("草稿", kA, "hidden"), sheet("十二月", kA, ""), sheet("一月", kB, "")},
               .cellStyles = {0, 22}}));
    return path;
  }
};

TEST_F(WorkbookWindow, TheChosenSheetBecomesTheList) {
  const std::string path = Workbook();
  app::MainWindowPort port(*w_);
  SheetAnswer answer(1);
  answer.Arm();
  account::ImportFollowers(port, account::Session{}, path);
  EXPECT_EQ(answer.listed, (std::vector<std::string>{"十二月", "一月"}));
  ASSERT_EQ(app::ListRowCount(w_->超级列表框1), 1);
  EXPECT_EQ(app::ListCell(w_->超级列表框1, 0, 1), kB);
  const account::Roster& roster = w_->超级列表框1->roster();
  ASSERT_EQ(roster.at(0).values.size(), 1u);
  // Roster values are held in GBK, hence the conversion; the fraction .39583 of a day is 9.5
  // hours, so the cell reads 9:30, as the spreadsheet shows it.
  EXPECT_EQ(text::GbkToUtf8(roster.at(0).values[0]), "2026/12/15 9:30");
}

TEST_F(WorkbookWindow, CancellingThePickerChangesNothing) {
  const std::string path = Workbook();
  app::MainWindowPort port(*w_);
  SheetAnswer answer(-1);
  answer.Arm();
  account::ImportFollowers(port, account::Session{}, path);
  // The picker was still shown with both visible sheets before it was cancelled.
  EXPECT_EQ(answer.listed.size(), 2u);
  EXPECT_EQ(app::ListRowCount(w_->超级列表框1), 0);
}

}  // namespace
}  // namespace tplpush
