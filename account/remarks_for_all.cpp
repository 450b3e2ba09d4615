/*
 * Fetches remarks and tags for every follower while the window holds input, then writes the
 * results back by openid and reports any failures in the status bar. RefreshTagList reloads the
 * account's tag names into the session and window. Both note a refused token with the session
 * before showing a failure.
 */
#include <memory>

#include "account/follower_remarks.h"
#include "account/operations.h"
#include "account/push_settings.h"
#include "account/servers.h"
#include "account/tag_calls.h"

namespace tplpush::account {

// The batches run on the window's thread: the window paints the count as it
// goes and takes no input but Esc, which starts no more batches.
void FetchRemarksForAll(WindowPort& w, Session& session) {
  Roster& roster = w.Followers();
  if (roster.empty()) return;
  const Servers servers = ReadServers();
  // The openids are taken in roster order; result.followers is read below by the same index, so
  // the two run parallel.
  RemarksJob job{.apiBase = servers.api, .caFile = servers.caFile, .token = w.Token()};
  job.connections = ReadPushConnections();
  job.openids.reserve(roster.size());
  for (std::size_t i = 0; i < roster.size(); ++i) job.openids.push_back(roster.at(i).openid);

  RemarksResult result;
  {
    // The hold is scoped to the fetch: input returns before the roster is written.
    const std::unique_ptr<PushInputHold> hold = w.HoldInputForPush();
    RemarksEvents events;
    events.progress = [&w](std::size_t done, std::size_t total) { w.ShowRemarkProgress(done, total); };
    // keepGoing pumps the window's messages, and its result decides whether another batch starts.
    events.keepGoing = [&hold] { return hold->Pump(); };
    w.ShowRemarkProgress(0, job.openids.size());
    result = FetchRemarksAndTags(job, events);
  }
  // Round trips are counted even when the fetch failed or was cut short.
  session.platformRoundTrips.Add(result.roundTrip);

  // Written by openid: whatever the list shows by now, each goes to its own.
  for (std::size_t i = 0; i < job.openids.size(); ++i) {
    FollowerRemark& got = result.followers[i];
    if (!got.fetched) continue;
    const std::optional<std::size_t> follower = roster.Find(job.openids[i]);
    // A follower gone from the roster during the fetch is skipped.
    if (!follower) continue;
    roster.SetRemark(*follower, std::move(got.remark));
    roster.SetTagIds(*follower, std::vector<long>(got.tagIds.begin(), got.tagIds.end()));
  }
  if (!result.failures.empty()) {
    const CallFailure& first = result.failures.front().failure;
    NoteRefusedToken(session, first, job.token);
    const Text said = DescribeRemarkFailures(result);
    // The status shows the summary, with the first failure's errmsg as the longer text when it has
    // one.
    w.SetStatusWide(said, first.errmsg.empty() ? said : first.errmsg);
  }
}

void RefreshTagList(WindowPort& w, Session& session) {
  const Servers servers = ReadServers();
  const Text token = w.Token();
  TagList list = FetchTagList(servers.api, servers.caFile, token);
  if (list.failure) {
    NoteRefusedToken(session, *list.failure, token);
    w.SetStatusWide(list.failure->text,
                    list.failure->errmsg.empty() ? list.failure->text : list.failure->errmsg);
    return;
  }
  // The old names are cleared only after a successful fetch, so a failure keeps the previous ones.
  session.tagNames.clear();
  for (const FollowerTag& tag : list.tags) session.tagNames[tag.id] = tag.name;
  w.ShowTags(list.tags);
}

}  // namespace tplpush::account
