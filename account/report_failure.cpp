/*
 * Notes a refused token with the session, then shows the failure's text in a balloon at the
 * clicked control.
 */
#include "account/report_failure.h"

namespace tplpush::account {

void ReportFailure(WindowPort& w, CallPlace clicked, Session& session, const CallFailure& failure,
                   const Text& token) {
  NoteRefusedToken(session, failure, token);
  w.ShowFailure(clicked, failure.text);
}

}  // namespace tplpush::account
