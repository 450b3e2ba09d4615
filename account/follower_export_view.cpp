// Page 名单's "导出…": the followers the list shows, out to a spreadsheet.
#include <string>
#include <vector>

#include "account/follower_export.h"
#include "account/follower_match.h"
#include "account/operations.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::account {

void ExportFollowers(WindowPort& w, const Session& session, const std::string& path) {
  const Roster& roster = w.Followers();
  // The filter is built once from the window's chosen tags and search text, so every roster entry
  // below is judged against the same converted key.
  const FollowerSearch search({.tags = w.ChosenTags(), .search = w.SearchText()}, session.tagNames);
  std::vector<std::size_t> shown;
  shown.reserve(roster.size());
  // Indexes are kept in roster order. When the query shows everyone, Matches is not called at all.
  for (std::size_t i = 0; i < roster.size(); ++i)
    if (search.ShowsAll() || search.Matches(roster.at(i))) shown.push_back(i);
  // WriteExportTable returns a message only on failure, and that message is shown as is. On
  // success the row count and the path, converted from UTF-8 to program text, are reported.
  if (const std::optional<Text> failed =
          WriteExportTable(path, FollowersTable(roster, shown, session.tagNames)))
    w.ShowExportResult(*failed);
  else
    w.ShowExportResult(text::Literal("已导出") + std::to_string(shown.size()) + text::Literal("个粉丝到 ") +
                       text::Utf8ToGbk(path));
}

void OnExportFollowersClicked(WindowPort& w, const Session& session) {
  // An empty roster is refused before any file is asked for.
  if (w.Followers().empty()) {
    w.ShowExportResult(text::Literal("列表是空的：先在页面“配置”点“获取openid列表”，或导入名单"));
    return;
  }
  // When AskExportFile gives no path, nothing is written or shown.
  if (const std::optional<std::string> path = w.AskExportFile(text::Literal("粉丝.xlsx")))
    ExportFollowers(w, session, *path);
}

}  // namespace tplpush::account
