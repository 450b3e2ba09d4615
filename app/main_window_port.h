/*
 * Declares the port through which the account handlers reach the main window without knowing its
 * controls: the account::WindowPort calls are overridden here and implemented against MainWindow's
 * members in main_window_port.cpp, the push-history ones in history_port.cpp. The port holds
 * nothing but a reference to the window, so any number of ports can act on one window.
 */
#pragma once
// The handlers' view of the main window (account/window_port.h), mapped onto
// its controls through the window operations.
#include <memory>
#include <vector>

#include "account/window_port.h"

namespace tplpush::app {

class MainWindow;

// A reference member makes the port not copy-assignable, though it can still be copied by
// construction.
class MainWindowPort : public account::WindowPort {
 public:
  // `window` must outlive the port.
  explicit MainWindowPort(MainWindow& window) : w_(window) {}

  Text AppId() const override;
  Text AppSecret() const override;
  Text Token() const override;
  void SetToken(const Text& token) override;
  void SetTokenHint(const Text& hint) override;
  void ShowFailure(account::CallPlace place, const Text& text) override;
  void SetCredentials(const Text& appId, const Text& appSecret) override;
  void RestoreSavedToken() override;
  // chosen is the index to select in names; the combo's signals are blocked while it is rebuilt.
  void ShowAccounts(const std::vector<Text>& names, int chosen) override;
  Text ChosenAccount() const override;
  std::optional<Text> AskAccountName(const Text& title, const Text& initial) override;

  void SetTemplateTitles(const std::vector<Text>& titles) override;
  int ChosenTemplate() const override;
  Text TemplateTitle(int index) const override;
  void ChooseTemplate(int index) override;
  Text TemplateId() const override;
  void SetTemplateId(const Text& id) override;

  account::MessageFields MessageBoxes() const override;
  void ShowValueBoxes(const account::ValueBoxLook& look) override;
  void SetMessageBoxes(const account::MessageFields& fields) override;
  // The rename and delete buttons are disabled when names is empty.
  void ShowSavedMessages(const std::vector<Text>& names, int chosen) override;
  int ChosenSavedMessage() const override;
  Text SavedMessageName(int index) const override;
  std::optional<Text> AskName(const Text& title, const Text& label, const Text& suggested) override;
  Text Recipient() const override;
  void SetRecipient(const Text& openid) override;
  void ShowMessagePage() override;

  void SetStatus(const Text& caption, const Text& tip) override;
  void SetStatusWide(const Text& caption, const Text& tip) override;

  account::Roster& Followers() override;
  std::optional<std::size_t> CurrentFollower() const override;
  // nullopt when the list maps the row to no follower; otherwise an index into Followers().
  std::optional<std::size_t> FollowerAtRow(int row) const override;
  void ShowFollowerCount(std::size_t count) override;
  void ShowRemarkProgress(std::size_t done, std::size_t total) override;
  void ShowTags(const std::vector<account::FollowerTag>& tags) override;
  account::TagFilter ChosenTags() const override;
  Text SearchText() const override;
  // The predicate is handed to the follower list unchanged and is called with roster indexes.
  void ShowOnly(std::function<bool(std::size_t follower)> shows) override;
  void ClearFollowerFilter() override;
  // Ticks or unticks the rows shown, then brings 选择框_全选 and its push button up to date.
  void TickShown(bool ticked) override;
  std::optional<std::string> AskFollowerFile() override;
  std::optional<Text> ChooseSheet(const std::vector<Text>& sheets) override;
  std::optional<Text> AskOpenidColumn(const std::vector<Text>& columns) override;
  std::optional<std::string> AskExportFile(const Text& suggestedName) override;
  void ShowExportResult(const Text& result) override;
  // With saveAll left empty the report has only the OK button.
  void ShowImportReport(const Text& report,
                        const std::function<bool(const std::string& path)>& saveAll = {}) override;
  void ShowWarning(const Text& title, const Text& text) override;
  bool Ask(const Text& title, const Text& question) override;

  bool TickAll() const override;

  // The hold must be kept for the whole push; destroying it removes the progress panel.
  std::unique_ptr<account::PushInputHold> HoldInputForPush() override;
  account::PushAnswer ConfirmPush(const account::PushConfirmation& confirmation,
                                  const std::function<std::vector<Text>()>& sendPreview) override;

  // Page 推送记录 (history_port.cpp).
  void ShowPushRecords(const std::vector<account::PushRecordRow>& rows, int chosen) override;
  int ChosenPushRecord() const override;
  std::vector<account::PushOutcomeKind> WantedOutcomes() const override;
  void ShowHistoryNote(const Text& note) override;
  bool OpenFolder(const std::string& folder) override;

 private:
  MainWindow& w_;
};

}  // namespace tplpush::app
