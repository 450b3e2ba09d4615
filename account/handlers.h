#pragma once
// The window's event handlers, as the startup code hands them to the window.
// A handler left empty does nothing.
#include <functional>
#include <string>

#include "store/settings_values.h"
#include "text/types.h"

namespace tplpush::account {

struct Handlers {
  std::function<void()> getTokenClicked;                    // 按钮_获取token clicked
  std::function<void()> getFollowersClicked;                // 按钮_获取openid列表 clicked
  std::function<void()> listCurrentRowChanged;              // 超级列表框1: a row became the focused row
  std::function<void()> listDoubleClicked;                  // 超级列表框1 double-clicked
  std::function<void()> pushOneClicked;                     // 按钮_推送单条模板消息 clicked
  std::function<void()> selectAllClicked;                   // 选择框_全选 clicked
  std::function<void()> pushAllClicked;                     // 按钮_全部推送 clicked
  std::function<void()> templatePicked;                     // 组合框_模板: the user picked an item
  std::function<void(int row, int state)> rowCheckToggled;  // 超级列表框1 check box toggled
  std::function<void()> tagChosen;                          // 组合框_标签: the user picked an item
  std::function<void()> searchEdited;                       // 编辑框_搜索: the text changed by the user
  std::function<void()> importClicked;                      // 按钮_导入名单 clicked
  std::function<void()> exportClicked;                      // 按钮_导出名单 clicked
  // Page 配置's accounts.
  std::function<void()> accountChosen;         // 组合框_账号: the user picked an item
  std::function<void()> addAccountClicked;     // 按钮_添加账号 clicked
  std::function<void()> renameAccountClicked;  // 按钮_账号改名 clicked
  std::function<void()> removeAccountClicked;  // 按钮_删除账号 clicked
  // Page 功能's saved messages.
  std::function<void()> saveMessageClicked;    // 按钮_保存消息 clicked
  std::function<void()> savedMessageChosen;    // 组合框_消息: the user picked an item
  std::function<void()> renameMessageClicked;  // 按钮_消息改名 clicked
  std::function<void()> deleteMessageClicked;  // 按钮_删除消息 clicked
  // The window made (the message kept from the last run comes back) and
  // about to close (the message being composed is kept).
  std::function<void()> windowCreated;
  std::function<void()> windowClosing;
  // A file to import given at startup (tplpush FILE).
  std::function<void(const std::string& path)> importFile;
  // "设置" dialog, "测试连接" clicked: the report for the values in the dialog.
  std::function<Text(const store::SettingsValues& values)> testConnection;
  // Page 推送记录.
  std::function<void()> historyPageShown;         // 选择夹1: page 推送记录 became the page shown
  std::function<void()> tickUnsuccessfulClicked;  // 按钮_勾选未成功 clicked
  std::function<void()> continuePushClicked;      // 按钮_继续推送 clicked
  std::function<void()> exportPushClicked;        // 按钮_导出推送 clicked
  std::function<void()> openRecordFolderClicked;  // 按钮_打开记录文件夹 clicked
};

}  // namespace tplpush::account
