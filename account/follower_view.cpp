#include <string>

#include "account/follower_import.h"
#include "account/follower_match.h"
#include "account/operations.h"
#include "text/literal.h"

namespace tplpush::account {

void OnFollowerFilterChanged(WindowPort& w, const Session& session) {
  FollowerSearch search({.tagId = w.ChosenTag(), .search = w.SearchText()}, session.tagNames);
  if (search.ShowsAll()) {
    w.ShowOnly({});
    return;
  }
  const Roster& roster = w.Followers();
  w.ShowOnly([&roster, search = std::move(search)](std::size_t follower) {
    return search.Matches(roster.at(follower));
  });
}

void OnSelectAllClicked(WindowPort& w) {
  const bool tick = w.TickAll();
  w.TickShown(tick);
  w.ShowPushAllButton(tick);
}

Text DescribeRowProblems(const std::vector<RowProblem>& problems) {
  Text said = text::Literal("以下") + std::to_string(problems.size()) + text::Literal("行未导入：");
  for (const RowProblem& problem : problems) {
    said += "\n" + text::Literal("第") + std::to_string(problem.row) + text::Literal("行：");
    switch (problem.fault) {
      case RowFault::kMissing:
        said += text::Literal("没有openid");
        break;
      case RowFault::kMalformed:
        said += text::Literal("openid格式不对 ") + problem.openid;
        break;
      case RowFault::kRepeated:
        said += text::Literal("与第") + std::to_string(problem.firstRow) + text::Literal("行的openid重复 ") +
                problem.openid;
        break;
    }
  }
  return said;
}

void ImportFollowers(WindowPort& w, const Session& session, const std::string& path) {
  FollowerFile file = ImportFollowerFile(path);
  if (file.error) {
    w.ShowImportReport(*file.error);
    return;
  }
  std::vector<Follower> followers;
  followers.reserve(file.followers.size());
  for (ImportedFollower& row : file.followers)
    followers.push_back({.openid = std::move(row.openid), .values = std::move(row.values), .ticked = true});
  Roster& roster = w.Followers();
  roster.Replace(std::move(followers), std::move(file.valueColumns));
  w.ShowFollowerCount(roster.size());
  w.SetRecipient(roster.empty() ? Text() : roster.at(0).openid);
  OnFollowerFilterChanged(w, session);
  if (!file.problems.empty()) w.ShowImportReport(DescribeRowProblems(file.problems));
}

void OnImportClicked(WindowPort& w, const Session& session) {
  if (const std::optional<std::string> path = w.AskFollowerFile()) ImportFollowers(w, session, *path);
}

}  // namespace tplpush::account
