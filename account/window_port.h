#pragma once
// What the handlers read from the window and write into it, by meaning: the
// AppId, AppSecret and token, the template chooser, the message boxes, the
// status label and the followers the list shows. The window implements it (app/); the
// handlers never see a widget. Texts in and out are program text (GB18030),
// and nothing written through it raises the window's own events (clicks,
// picks, row changes, check toggles).
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/message.h"
#include "account/push_preview.h"
#include "account/roster.h"
#include "account/tag_calls.h"
#include "account/tag_filter.h"
#include "account/template_fields.h"
#include "text/types.h"

namespace tplpush::account {

// How the value boxes (ValueBox order) show a template's fields: each box's
// hint (also its tooltip; "" for none) and whether it takes input.
struct ValueBoxLook {
  std::array<Text, kValueBoxCount> hints{};
  std::array<bool, kValueBoxCount> enabled{};
};

// One past push as the list of page 推送记录 shows it: its cells in the
// list's column order (时间, 模板, 已发, 成功, 被拒绝, 未发送, 无应答) and the
// row's tooltip.
struct PushRecordRow {
  std::array<Text, 8> cells{};
  Text tip{};
};

// The controls whose click makes a call; a failure is said beside the one
// that was clicked.
enum class CallPlace { kTokenButton, kFollowerButton, kFollowerList };

// Held while a push runs: the window keeps painting and drops the user's
// input, except what asks the push to stop (Esc, the close box).
class PushInputHold {
 public:
  virtual ~PushInputHold() = default;
  // Paints what changed and drops the input that came. False once the user
  // asked the push to stop.
  virtual bool Pump() = 0;
  // How far the push is, for a progress bar beside the window: `done` of
  // `total` messages answered, and the line that says so. Told once a push
  // has run half a second, then as the line changes.
  virtual void ShowProgress(std::size_t done, std::size_t total, const Text& line) = 0;
};

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Page 配置: the credentials and the token box.
  virtual Text AppId() const = 0;
  virtual Text AppSecret() const = 0;
  virtual Text Token() const = 0;
  virtual void SetToken(const Text& token) = 0;
  // The grey text the empty token box shows; "" removes it.
  virtual void SetTokenHint(const Text& hint) = 0;

  // The AppId and AppSecret boxes, as an account's settings give them.
  virtual void SetCredentials(const Text& appId, const Text& appSecret) = 0;
  // The token box as at startup: the token set.ini keeps when it is less
  // than two hours old, empty otherwise, and no grey hint.
  virtual void RestoreSavedToken() = 0;

  // The account chooser of page 配置: the accounts' names with `chosen`
  // shown, and the name shown.
  virtual void ShowAccounts(const std::vector<Text>& names, int chosen) = 0;
  virtual Text ChosenAccount() const = 0;
  // Asks for an account's name (`initial` filled in) in a small dialog
  // titled `title`; nullopt when cancelled.
  virtual std::optional<Text> AskAccountName(const Text& title, const Text& initial) = 0;

  // A balloon beside `place`, until the next click or key press.
  virtual void ShowFailure(CallPlace place, const Text& text) = 0;

  // The template chooser: its titles, the one shown (-1 for none) and the
  // template ID box. ChooseTemplate takes an index past the end as the last
  // title; TemplateTitle gives "" for an index with no title.
  virtual void SetTemplateTitles(const std::vector<Text>& titles) = 0;
  virtual int ChosenTemplate() const = 0;
  virtual Text TemplateTitle(int index) const = 0;
  virtual void ChooseTemplate(int index) = 0;
  virtual Text TemplateId() const = 0;
  virtual void SetTemplateId(const Text& id) = 0;

  // The message boxes of page 功能, with no recipient; and how the value
  // boxes show the chosen template's fields.
  virtual MessageFields MessageBoxes() const = 0;
  virtual void ShowValueBoxes(const ValueBoxLook& look) = 0;
  // The message boxes written back (a saved message, or the one kept from
  // the last run): the template ID, the jump URL and the value boxes.
  virtual void SetMessageBoxes(const MessageFields& fields) = 0;
  // The chooser of saved messages on page 功能: their names, the one shown
  // (-1 for none); SavedMessageName gives "" for an index with no name.
  virtual void ShowSavedMessages(const std::vector<Text>& names, int chosen) = 0;
  virtual int ChosenSavedMessage() const = 0;
  virtual Text SavedMessageName(int index) const = 0;
  // Asks for a name in a small dialog (`suggested` offered); nullopt when
  // the user cancels.
  virtual std::optional<Text> AskName(const Text& title, const Text& label, const Text& suggested) = 0;
  // The recipient box of a single send.
  virtual Text Recipient() const = 0;
  virtual void SetRecipient(const Text& openid) = 0;
  // Shows page 功能.
  virtual void ShowMessagePage() = 0;

  // The status label: its caption and tooltip. SetStatusWide lets a long
  // caption widen the label into the room on its right.
  virtual void SetStatus(const Text& caption, const Text& tip) = 0;
  virtual void SetStatusWide(const Text& caption, const Text& tip) = 0;

  // The followers the list shows: the roster is theirs to read and change,
  // and the list follows every change. The list's rows are the followers it
  // shows, in the order it shows them.
  virtual Roster& Followers() = 0;
  // The follower of the list's current row; nullopt when there is none.
  virtual std::optional<std::size_t> CurrentFollower() const = 0;
  // The follower shown in row `row`, as the list's events name rows.
  virtual std::optional<std::size_t> FollowerAtRow(int row) const = 0;
  // The count beside the list (标签_粉丝总数).
  virtual void ShowFollowerCount(std::size_t count) = 0;
  // How far the fetching of remarks and tags is: `done` of `total`
  // followers settled, in the status label.
  virtual void ShowRemarkProgress(std::size_t done, std::size_t total) = 0;
  // The tag chooser: "all followers" first, then each tag with its count.
  virtual void ShowTags(const std::vector<FollowerTag>& tags) = 0;

  // The tags chosen on page 名单 (empty for "全部粉丝") and the search text.
  virtual TagFilter ChosenTags() const = 0;
  virtual Text SearchText() const = 0;
  // Which followers (roster indexes) the list shows; an empty function
  // shows all.
  virtual void ShowOnly(std::function<bool(std::size_t follower)> shows) = 0;
  // The tag chooser back to "全部粉丝" with no tag of its own, the search
  // box emptied, and the list showing every follower.
  virtual void ClearFollowerFilter() = 0;
  // Ticks (or unticks) the followers the list shows, and only those.
  virtual void TickShown(bool ticked) = 0;

  // Asks for a file of followers (CSV, .xlsx or .xls); nullopt when none was
  // chosen. The path is as the file system names it.
  virtual std::optional<std::string> AskFollowerFile() = 0;
  // Asks which of a file's first row's `columns` (program text) holds the
  // followers' openids, when none is named "openid"; nullopt when none was
  // chosen.
  virtual std::optional<Text> AskOpenidColumn(const std::vector<Text>& columns) = 0;
  // Where to write an export (`suggestedName` offered); nullopt when the
  // user cancels.
  virtual std::optional<std::string> AskExportFile(const Text& suggestedName) = 0;
  // What came of an export, in a message.
  virtual void ShowExportResult(const Text& result) = 0;
  // What an import left out or why it failed, in a dialog.
  // `saveAll`, when set, writes the whole list of problems to a file the
  // user chooses (the report lists only the first ones).
  virtual void ShowImportReport(const Text& report,
                                const std::function<bool(const std::string& path)>& saveAll = {}) = 0;
  // Asks which sheet of a workbook to read when it has several to choose
  // from (names in the workbook's order); nullopt when none was chosen.
  virtual std::optional<Text> ChooseSheet(const std::vector<Text>& sheets) = 0;
  // A message box saying what went wrong, until the user closes it.
  virtual void ShowWarning(const Text& title, const Text& text) = 0;
  // A yes-or-no question in a message box; true for yes.
  virtual bool Ask(const Text& title, const Text& question) = 0;

  // The "tick all" box: ticked (or partly ticked) while any row the list
  // shows is, and then the push-to-all button shows instead of the single
  // send. The window keeps it in step with the ticks; a click is the user's.
  virtual bool TickAll() const = 0;

  // From the call on until the hold is gone, the window takes no input that
  // would change the message or the ticks or start a call; the user can still
  // look around (scroll the list, switch pages, read tooltips, resize).
  virtual std::unique_ptr<PushInputHold> HoldInputForPush() = 0;

  // Before a push to all: shows what is about to be sent and waits for the
  // user's answer: to push, to push to the followers without problems, or
  // not at all. `sendPreview` sends the message to
  // `confirmation.previewOpenids` and gives one line for each of them saying
  // what became of its message; the confirmation stays open meanwhile.
  virtual PushAnswer ConfirmPush(const PushConfirmation& confirmation,
                                 const std::function<std::vector<Text>()>& sendPreview) = 0;

  // Page 推送记录: the past pushes, with row `chosen` chosen (-1 for none);
  // the row chosen now; the outcomes whose followers are wanted (被拒绝,
  // 未发送, 无应答 as ticked); and the page's line that says what was done.
  virtual void ShowPushRecords(const std::vector<PushRecordRow>& rows, int chosen) = 0;
  virtual int ChosenPushRecord() const = 0;
  virtual std::vector<PushOutcomeKind> WantedOutcomes() const = 0;
  virtual void ShowHistoryNote(const Text& note) = 0;
  // Shows `folder` in the desktop's file manager; false when it does not
  // exist or nothing could open it.
  virtual bool OpenFolder(const std::string& folder) = 0;
};

}  // namespace tplpush::account
