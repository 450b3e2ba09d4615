#pragma once
// The account operations and the window's event handlers built on them.
//
// Every handler runs on the window's thread and reads what it needs from the
// window at that moment; nothing is kept between events but the controls'
// contents, the roster the list shows, set.ini and the run's Session (the
// template list's titles, IDs and fields). A handler may run again inside
// another one while a request lets the window process its events, so no
// handler keeps a row or roster index across a request: a follower is found
// again by its openid.
#include <optional>
#include <string>
#include <vector>

#include "account/follower_table.h"
#include "account/message.h"
#include "account/session.h"
#include "account/token_fetch.h"
#include "account/window_port.h"
#include "store/settings_values.h"
#include "text/types.h"

namespace tplpush::account {

struct Session;

// Token: asks the relay with the AppId and AppSecret (reporting the session's
// refused token, if any, and then forgetting it once the relay has answered).
// Only a token obtained is stored, with the AppId, the AppSecret and the
// current time, in set.ini; a failure stores nothing and says why.
TokenResult FetchAccessToken(Session& session, const Text& appId, const Text& appSecret);
// A new token goes into the token box and the box's placeholder is cleared;
// a failure leaves the box as it is and shows as the box's placeholder (and
// in a balloon at the token button while the box holds an older token, which
// hides the placeholder). True when a new token is in the box.
bool ShowTokenResult(WindowPort& w, const TokenResult& result);
// On a first start (set.ini never held a token) the first failure to reach
// the relay also says, once per run, what a relay is and where to read how to
// run one.
void OnGetTokenClicked(WindowPort& w, Session& session);
// For a series of sends that met a refused token: reports `refusedToken` to
// the relay with the window's AppId and AppSecret and shows the result as a
// token refresh does (without reloading the templates). True when a new
// token is in the box.
bool RenewRefusedToken(WindowPort& w, Session& session, const Text& refusedToken);

// Templates: replaces the combo box's items by the account's template titles,
// records each title's ID in the session and in set.ini and each template's
// fields in the session, and shows as if it had been picked the template
// shown before (found by its ID; with no title shown, the template whose ID
// the template ID box holds) or, when the list no longer holds it, the
// first title, saying so in 标签_状态 when a title was shown.
// Picking a title fills the template ID box (the session's ID first, set.ini's
// otherwise) and shows the template's fields on the value boxes. A failed
// request changes nothing and says why in a balloon at 按钮_获取token.
void RefreshTemplateList(WindowPort& w, Session& session);
void OnTemplatePicked(WindowPort& w, const Session& session);
// The fields of the template whose ID is in 编辑框_模板ID, shown on the value
// boxes: each box's hint and tooltip name the fields it fills ("label key"),
// and a box that fills none is disabled. For a template whose fields are not
// known every box is enabled and without hint.
void ShowTemplateFields(WindowPort& w, const Session& session);

// Followers: the roster becomes every openid of every page of the platform's
// list, and 标签_粉丝总数 their number. A first page that fails keeps the list as it
// was; a later one keeps the rows read so far. Either says why in a balloon at
// 按钮_获取openid列表.
// Once rows are in, every follower's remark and tags are fetched in batches
// (FetchRemarksForAll) and the account's tags listed (RefreshTagList).
void LoadFollowerList(WindowPort& w, Session& session);
// Remarks and tag ids of every follower of the list, over set.ini's
// [Push] connections, written into the roster by openid; the count of
// followers settled shows in 标签_状态 as it goes. Followers whose batch
// failed keep no remark, and the failure is said once in 标签_状态 (its
// errmsg in the tooltip).
void FetchRemarksForAll(WindowPort& w, Session& session);
// The account's tags into the session and the tag chooser; a failure keeps
// both as they were and is said in 标签_状态.
void RefreshTagList(WindowPort& w, Session& session);

// Follower details: a row chosen gets its follower's remark unless it shows
// one; a row ticked or unticked gets it anew. A failure shows why at the list
// and leaves the remark as it is.
void OnListCurrentRowChanged(WindowPort& w, Session& session);
void OnListRowCheckToggled(WindowPort& w, Session& session, int row, int state);
void OnListDoubleClicked(WindowPort& w);

// The list shows the followers of the tag chosen (all for "全部粉丝") whose
// openid, remark or tag name holds the search text (FollowerSearch).
void OnFollowerFilterChanged(WindowPort& w, const Session& session);

// A file of followers (CSV or .xlsx) becomes the roster: one follower per
// good row, ticked, with the file's other columns as values; the rows left
// out (no openid, a malformed or repeated one) are listed in a report. A
// file that cannot be used changes nothing and is said in the report.
void ImportFollowers(WindowPort& w, const Session& session, const std::string& path);
void OnImportClicked(WindowPort& w, const Session& session);
// "导出…" on page 名单: the followers the list shows (the tag chosen and the
// search) to `path`, .xlsx or CSV by its name (WriteExportTable), with
// their remarks, tags and values; the outcome is said in a message.
void ExportFollowers(WindowPort& w, const Session& session, const std::string& path);
void OnExportFollowersClicked(WindowPort& w, const Session& session);
// The report's text for the rows left out.
Text DescribeRowProblems(const std::vector<RowProblem>& problems);

// "测试连接" of the settings dialog: its values with the window's AppId and
// AppSecret into CheckConnection, the report out. An empty relay or API
// address stands for its default.
Text OnTestConnection(const WindowPort& w, const store::SettingsValues& values);

// Sending: one message to one follower, or to every ticked follower. The status
// label shows the platform's "ok", or what went wrong with the platform's
// full errmsg as the label's tooltip. Placeholders in the boxes take each
// follower's values; a name that is no column, a missing value or (for a
// template whose fields are known, pushing to all) a value its field would
// refuse stops the message before anything is sent, said in the status label
// with the list in its tooltip.
void SendTemplateMessage(WindowPort& w, Session& session, const Text& openid);
void OnPushOneClicked(WindowPort& w, Session& session);
// Ticking 选择框_全选 ticks the followers the list shows, unticking it
// unticks them; the box and the push buttons then follow the ticks.
void OnSelectAllClicked(WindowPort& w);
void OnPushAllClicked(WindowPort& w, Session& session);

// Accounts (store/accounts.h): the chooser lists them with the one in use
// shown. Choosing another makes it the one in use and swaps what the window
// shows for it: the AppId and AppSecret, the token kept for it, no
// templates and no followers until they are fetched (as at startup), the
// tag filter and the search cleared, its own past pushes, its own message
// being composed (the one left is kept for its account) and saved
// messages; what the run
// remembered of the other account (templates, tags, a refused token) goes.
// "添加…" asks for a name and switches to the new, empty account; "改名…"
// renames the account shown (not 默认); "删除…" asks first and removes the
// account shown with its settings, records and messages (never 默认, the
// base file itself, so the last account is never removed), switching to
// 默认 when it was in use. A name refused or a change that fails is said
// in a message and changes nothing. While a push runs the window takes no
// such input (HoldInputForPush).
void ShowAccountList(WindowPort& w);
void OnAccountChosen(WindowPort& w, Session& session);
void OnAddAccountClicked(WindowPort& w, Session& session);
void OnRenameAccountClicked(WindowPort& w);
void OnRemoveAccountClicked(WindowPort& w, Session& session);
// What the window shows of the account in use, loaded as described above.
void ShowAccountInUse(WindowPort& w, Session& session);

// Page 推送记录: the records of past pushes beside set.ini (push_history.h),
// newest first, the record chosen before chosen again (the newest when it is
// gone); their summaries kept in the session in the list's order, so that
// only the files changed since are read again.
void ShowPushHistory(WindowPort& w, Session& session);
// "勾选未成功的粉丝": the followers of the chosen record whose last outcome is
// of the kinds ticked become the list's ticks, exactly, found by openid;
// the page says how many were ticked and how many the list does not hold.
// With any ticked, 选择框_全选 reads as ticked and the push-to-all button
// shows, as the window keeps them in step with the ticks.
void OnTickUnsuccessfulClicked(WindowPort& w, const Session& session);
// "继续推送": the chosen push continued from its record, once the user says
// yes: its messages as recorded to the followers with no outcome or not
// sent, and with 选择框_无应答 ticked to those with no reply; appended to
// the same record.
void OnContinuePushClicked(WindowPort& w, Session& session);
// "导出…" on page 推送记录: the chosen push, each recipient with the values
// sent and its outcome (push_export.h), to a file the user names, .xlsx or
// CSV by its name; ExportPush writes record `record` to `path`.
void OnExportPushClicked(WindowPort& w, const Session& session);
void ExportPush(WindowPort& w, const std::string& record, const std::string& path);
// "打开文件夹": the records' folder in the file manager.
void OnOpenRecordFolderClicked(WindowPort& w);

}  // namespace tplpush::account
