// The grey hints in the boxes of the "设置" dialog read whole: each fits its
// empty box at the size the dialog opens with, and its tooltip says at least
// as much.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include "app/settings_dialog.h"

namespace tplpush::app {
namespace {

// The width a line edit has for its text, as QLineEdit lays it out.
int TextRoom(const QLineEdit* edit) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
  const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  constexpr int kSideMargin = 2;  // QLineEdit's own margin on each side of the text
  return contents.marginsRemoved(edit->textMargins()).width() - 2 * kSideMargin;
}

TEST(SettingsHints, EachHintFitsItsBox) {
  SettingsDialog dialog(nullptr);
  dialog.show();
  const QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
  ASSERT_GE(edits.size(), 4);
  for (const QLineEdit* edit : edits) {
    const QString hint = edit->placeholderText();
    if (hint.isEmpty()) continue;
    SCOPED_TRACE(edit->objectName().toStdString());
    EXPECT_LE(edit->fontMetrics().horizontalAdvance(hint), TextRoom(edit)) << hint.toStdString();
    EXPECT_GE(edit->toolTip().size(), hint.size());
  }
  // The relay's hint says where the default comes from; its tooltip where to read more.
  EXPECT_TRUE(dialog.编辑框_中转服务器->placeholderText().contains(QStringLiteral("tplpush-relay")));
  EXPECT_TRUE(dialog.编辑框_中转服务器->toolTip().contains(QStringLiteral("man tplpush-relay")));
}

}  // namespace
}  // namespace tplpush::app
