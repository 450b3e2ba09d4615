#pragma once
// The account operations and the window's event handlers built on them.
//
// Every handler runs on the window's thread and reads what it needs from the
// window at that moment; nothing is kept between events but the controls'
// contents and set.ini. A handler may run again inside another one while a
// follower or template request lets the window process its events, so no
// handler keeps a row index across a request.
#include "text/types.h"

namespace tplpush::app {
class MainWindow;
}

namespace tplpush::account {

struct Session;
using app::MainWindow;

// Token: asks the relay with the AppId and AppSecret, stores what it got (also
// when nothing) with the current time in set.ini, and returns the token or "".
Text FetchAccessToken(const Text& appId, const Text& appSecret);
void OnGetTokenClicked(MainWindow& w);

// Templates: appends the account's template titles to the combo box and records
// each title's ID in set.ini; picking a title fills the template ID box.
void RefreshTemplateList(MainWindow& w);
void OnTemplatePicked(MainWindow& w);

// Followers: one row per openid of the platform's reply.
void LoadFollowerList(MainWindow& w);

// Follower details: the remark of one follower ("" on any failure).
Text FetchFollowerRemark(MainWindow& w, const Text& openid);
void OnListCurrentRowChanged(MainWindow& w);
void OnListRowCheckToggled(MainWindow& w, int row, int state);
void OnListDoubleClicked(MainWindow& w);

// Sending: one message to one follower, or to every ticked row.
void SendTemplateMessage(MainWindow& w, const Text& openid);
void OnPushOneClicked(MainWindow& w);
void OnSelectAllClicked(MainWindow& w);
void OnPushAllClicked(MainWindow& w, Session& session);

}  // namespace tplpush::account
