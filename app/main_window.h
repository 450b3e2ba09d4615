#pragma once
// The program's one window: a tab control with the pages "配置", "功能",
// "说明", "名单" and "推送记录" and every control the handlers read and
// write. Controls keep the names of the window's design as member names and
// object names.
//
// Coordinates of the design are relative to each control's parent, with the
// group boxes placed relative to the tab control itself: the group boxes sit
// on the tab pages but keep their place in the window whatever the height of
// the page titles.
//
// The designed size is the window's smallest; room beyond it goes to the
// follower list on page "配置" (and to the tab control and the group boxes,
// whose controls stay where they are). The size is kept in set.ini from one
// run to the next (window_size.h).
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWidget>
#include <array>
#include <vector>

#include "app/edge_anchors.h"
#include "app/report_list_view.h"
#include "app/tick_all_box.h"

namespace tplpush::app {

class TagChooser;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // The client area as designed, also the smallest it gets; the window's
  // place on the screen is (50, 50) unless a larger window would not fit there.
  static constexpr int kClientWidth = 535;
  static constexpr int kClientHeight = 412;

  // Builds every control in its initial state; the AppId and AppSecret boxes
  // start with the values set.ini keeps from the last token refresh, the
  // window with the size it had when it last closed.
  explicit MainWindow(QWidget* parent = nullptr);

  QTabWidget* 选择夹1;

  // Page 0, "配置".
  QGroupBox* 分组框2;
  QLabel* 标签14;
  QLineEdit* 编辑框_appid;
  QLabel* 标签15;
  QLineEdit* 编辑框_AppSecret;
  QLabel* 标签1;
  QPlainTextEdit* 编辑框_token;
  QPushButton* 按钮_获取token;
  // Opens the "设置" dialog; beside the AppId box, where the design leaves room.
  QPushButton* 按钮_设置;
  QGroupBox* 分组框3;
  QPushButton* 按钮_获取openid列表;
  ReportListView* 超级列表框1;
  QLabel* 标签12;
  QLabel* 标签_粉丝总数;
  QLabel* 标签13;
  QCheckBox* 选择框_全选;
  // The accounts, beside 按钮_获取openid列表 where the design leaves room.
  QLabel* 标签_账号;
  QComboBox* 组合框_账号;
  QPushButton* 按钮_添加账号;
  QPushButton* 按钮_账号改名;
  QPushButton* 按钮_删除账号;

  // Page 1, "功能".
  QGroupBox* 分组框1;
  QLabel* 标签2;
  QLineEdit* 编辑框_OPENID;
  QPushButton* 按钮_推送单条模板消息;
  QLabel* 标签3;
  QLineEdit* 编辑框_模板ID;
  QComboBox* 组合框_模板;
  QLabel* 标签4;
  QLineEdit* 编辑框_跳转URL;
  QLabel* 标签9;
  QLineEdit* 编辑框_主题;
  QLabel* 标签5;
  QLineEdit* 编辑框_变量1;
  QLabel* 标签6;
  QLineEdit* 编辑框_变量2;
  QLabel* 标签7;
  QLineEdit* 编辑框_变量3;
  QLabel* 标签8;
  QLineEdit* 编辑框_变量4;
  QLabel* 标签10;
  QLineEdit* 编辑框_备注;
  QLabel* 标签11;
  QLabel* 标签_状态;
  QPushButton* 按钮_全部推送;
  // Below the designed controls: the saved messages, brought back by a
  // pick, and the buttons that save, rename and delete them.
  QLabel* 标签_消息;
  QComboBox* 组合框_消息;
  QPushButton* 按钮_保存消息;
  QPushButton* 按钮_消息改名;
  QPushButton* 按钮_删除消息;

  // Page 2, "说明".
  QGroupBox* 分组框4;
  QLabel* 标签16;

  // Page 3, "名单": which followers the list on page "配置" shows, and a
  // file of followers to import.
  QGroupBox* 分组框5;
  QLabel* 标签_标签;
  QComboBox* 组合框_标签;
  TagChooser* tagChooser;  // 组合框_标签's items and the choice of several tags
  QLabel* 标签_搜索;
  QLineEdit* 编辑框_搜索;
  QPushButton* 按钮_导入名单;
  QPushButton* 按钮_导出名单;
  QLabel* 标签_名单说明;

  // Page 4, "推送记录": the past pushes, and the followers of one whose
  // messages were not accepted ticked on page "配置" (history_page.cpp).
  QGroupBox* 分组框6;
  QTreeWidget* 列表_推送记录;
  QCheckBox* 选择框_被拒绝;
  QCheckBox* 选择框_未发送;
  QCheckBox* 选择框_无应答;
  QPushButton* 按钮_勾选未成功;
  QPushButton* 按钮_继续推送;
  QPushButton* 按钮_导出推送;
  QPushButton* 按钮_打开记录文件夹;
  QLabel* 标签_记录结果;
  QLabel* 标签_记录说明;

  // Sets 选择框_全选 and the push button it chooses from the ticks now
  // (tick_all_box.h); every change to the ticks, the rows or the filter
  // does so by itself.
  void followTicks() { tickAllBox_->follow(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Keeps the window's size in set.ini for the next start.
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildPage0(QWidget* page);
  void buildPage1(QWidget* page);
  void buildPage2(QWidget* page);
  void buildPage3(QWidget* page);
  void buildPage4(QWidget* page);
  QGroupBox* addGroupBox(QWidget* page, const char* name, QRect inTabControl, int grows);
  void placeGroupBoxes();
  void followEdges();

  struct PlacedBox {
    QGroupBox* box;
    QRect inTabControl;  // as designed
    int grows;           // EdgeAnchors::kGrowWidth and kGrowHeight
  };

  std::array<QWidget*, 5> pages_{};
  std::vector<PlacedBox> groupBoxes_;
  EdgeAnchors anchors_;
  TickAllBox* tickAllBox_ = nullptr;
};

}  // namespace tplpush::app
