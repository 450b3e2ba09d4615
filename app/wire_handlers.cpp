/*
 * Connects each main-window widget to its callback in a Handlers set, and skips any callback that
 * is empty so that the widget does nothing. Most signals go through Connect, which drops the
 * signal's arguments. The row-check signal, the settings button, the close watch and the history
 * page need their own wiring. Every lambda's context object is a widget of the window, so each
 * connection ends when that widget is destroyed.
 */
#include "app/close_watch.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "app/settings_dialog.h"

namespace tplpush::app {

namespace {

// The sender is also the context object, so the connection lasts only as long as the sender. The
// handler is copied into the lambda, and any arguments the signal carries are ignored.
template <class Sender, class Signal>
void Connect(Sender* sender, Signal signal, const std::function<void()>& handler) {
  // Calling an empty std::function throws std::bad_function_call, so an empty handler gets no
  // connection at all.
  if (!handler) return;
  QObject::connect(sender, signal, sender, [handler] { handler(); });
}

}  // namespace

void WireHandlers(MainWindow& w, const account::Handlers& h) {
  Connect(w.按钮_获取token, &QPushButton::clicked, h.getTokenClicked);
  Connect(w.按钮_获取openid列表, &QPushButton::clicked, h.getFollowersClicked);
  Connect(w.超级列表框1, &ReportListView::currentRowChanged, h.listCurrentRowChanged);
  Connect(w.超级列表框1, &ReportListView::doubleClicked, h.listDoubleClicked);
  Connect(w.按钮_推送单条模板消息, &QPushButton::clicked, h.pushOneClicked);
  Connect(w.选择框_全选, &QCheckBox::clicked, h.selectAllClicked);
  Connect(w.按钮_全部推送, &QPushButton::clicked, h.pushAllClicked);
  Connect(w.组合框_模板, &QComboBox::activated, h.templatePicked);
  Connect(w.组合框_标签, &QComboBox::activated, h.tagChosen);
  Connect(w.编辑框_搜索, &QLineEdit::textEdited, h.searchEdited);
  Connect(w.按钮_保存消息, &QPushButton::clicked, h.saveMessageClicked);
  Connect(w.组合框_消息, &QComboBox::activated, h.savedMessageChosen);
  Connect(w.按钮_消息改名, &QPushButton::clicked, h.renameMessageClicked);
  Connect(w.按钮_删除消息, &QPushButton::clicked, h.deleteMessageClicked);
  if (h.windowClosing) WatchClose(&w, h.windowClosing);
  Connect(w.按钮_导入名单, &QPushButton::clicked, h.importClicked);
  Connect(w.按钮_导出名单, &QPushButton::clicked, h.exportClicked);
  Connect(w.组合框_账号, &QComboBox::activated, h.accountChosen);
  Connect(w.按钮_添加账号, &QPushButton::clicked, h.addAccountClicked);
  Connect(w.按钮_账号改名, &QPushButton::clicked, h.renameAccountClicked);
  Connect(w.按钮_删除账号, &QPushButton::clicked, h.removeAccountClicked);
  // Connected even when testConnection is empty. Capturing the window by reference holds because
  // the window is the connection's context.
  QObject::connect(w.按钮_设置, &QPushButton::clicked, &w,
                   [&w, test = h.testConnection] { OpenSettingsDialog(&w, test); });
  // Wired apart from Connect because this handler needs the row and state arguments the signal
  // carries.
  if (h.rowCheckToggled) {
    QObject::connect(w.超级列表框1, &ReportListView::rowCheckToggled, w.超级列表框1,
                     [handler = h.rowCheckToggled](int row, int state) { handler(row, state); });
  }
  // Page 推送记录: filled each time it is shown, and when a send ends while
  // it shows (pages can be switched while a push runs); these run after the
  // send's own handler, connected first.
  Connect(w.按钮_勾选未成功, &QPushButton::clicked, h.tickUnsuccessfulClicked);
  Connect(w.按钮_继续推送, &QPushButton::clicked, h.continuePushClicked);
  Connect(w.按钮_导出推送, &QPushButton::clicked, h.exportPushClicked);
  Connect(w.按钮_打开记录文件夹, &QPushButton::clicked, h.openRecordFolderClicked);
  if (h.historyPageShown) {
    // The history page is found once, as the parent of 分组框6, so the lambdas below compare widgets
    // instead of tab indexes.
    QWidget* page = w.分组框6->parentWidget();
    QObject::connect(w.选择夹1, &QTabWidget::currentChanged, w.选择夹1,
                     [&w, page, handler = h.historyPageShown](int shown) {
                       // currentChanged passes the new index; the handler runs only when that
                       // index holds the history page.
                       if (w.选择夹1->widget(shown) == page) handler();
                     });
    for (QPushButton* send : {w.按钮_全部推送, w.按钮_推送单条模板消息}) {
      QObject::connect(send, &QPushButton::clicked, w.选择夹1, [&w, page, handler = h.historyPageShown] {
        if (w.选择夹1->currentWidget() == page) handler();
      });
    }
  }
}

}  // namespace tplpush::app
