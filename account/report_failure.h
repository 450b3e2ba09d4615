#pragma once
// A failed call, told to the administrator.
#include "account/call_check.h"
#include "account/session.h"
#include "account/window_port.h"

namespace tplpush::account {

// NoteRefusedToken, then the failure's text in a balloon at `clicked`, the
// control whose click made the call.
void ReportFailure(WindowPort& w, CallPlace clicked, Session& session, const CallFailure& failure,
                   const Text& token);

}  // namespace tplpush::account
