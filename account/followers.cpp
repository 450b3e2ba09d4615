#include "account/operations.h"
#include "account/platform_reads.h"
#include "account/report_failure.h"
#include "account/servers.h"

namespace tplpush::account {

// The rows change only once every page is in (or a later page failed), so a
// click handled while a page is on its way sees the list as it was. The
// remarks and tags of the followers read, and the account's tags, follow.
void LoadFollowerList(WindowPort& w, Session& session) {
  const Text token = w.Token();
  const FollowerPages pages = FetchFollowerPages(ReadServers(), token);
  session.platformRoundTrips.Add(pages.roundTrip);
  if (pages.anyPage) {
    Roster& roster = w.Followers();
    roster.Replace(pages.openids);
    w.ShowFollowerCount(roster.size());
    w.SetRecipient(roster.empty() ? Text() : roster.at(0).openid);
    FetchRemarksForAll(w, session);
    RefreshTagList(w, session);
    OnFollowerFilterChanged(w, session);
  }
  if (pages.failure) ReportFailure(w, CallPlace::kFollowerButton, session, *pages.failure, token);
}

}  // namespace tplpush::account
