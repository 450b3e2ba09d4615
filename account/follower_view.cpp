/*
 * Handles the follower window's filter, select-all and import actions. Import asks for a sheet
 * when a workbook has several, reads the file, and when no openid column was found lets the
 * administrator name one from the first row and reads the file again. A usable file then replaces
 * the roster with every follower ticked, shows the count and first recipient and reapplies the
 * current filter. A report follows of the rows left out and what was passed over; when it cannot
 * list every problem row, a writer that saves all of them goes with it.
 */
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "account/follower_import.h"
#include "account/follower_match.h"
#include "account/operations.h"
#include "account/problem_list.h"
#include "text/literal.h"

namespace tplpush::account {

// A filter that shows everything hands ShowOnly an empty predicate; otherwise the predicate owns
// the moved search and refers to the roster, looking each follower up by index when it is called.
void OnFollowerFilterChanged(WindowPort& w, const Session& session) {
  FollowerSearch search({.tags = w.ChosenTags(), .search = w.SearchText()}, session.tagNames);
  if (search.ShowsAll()) {
    w.ShowOnly({});
    return;
  }
  const Roster& roster = w.Followers();
  w.ShowOnly([&roster, search = std::move(search)](std::size_t follower) {
    return search.Matches(roster.at(follower));
  });
}

void OnSelectAllClicked(WindowPort& w) { w.TickShown(w.TickAll()); }

Text DescribeRowProblems(const std::vector<RowProblem>& problems) {
  // Only the first `listed` problems get a line; the rest are counted on a closing line that
  // points to saving the full list.
  const std::size_t listed = ProblemsListed(problems.size());
  Text said = text::Literal("以下") + std::to_string(problems.size()) + text::Literal("行未导入：");
  for (std::size_t i = 0; i < listed; ++i) said += "\n" + DescribeRowProblem(problems[i]);
  if (listed < problems.size())
    said += "\n" + text::Literal("……另有") + std::to_string(problems.size() - listed) +
            text::Literal("行：点“保存全部问题…”可把完整的清单写入文件");
  return said;
}

// Every problem row, one line each, for the file the report offers to write.
std::function<bool(const std::string&)> ProblemListWriter(std::vector<RowProblem> problems) {
  // An empty function when the report already lists every problem; otherwise the lambda owns the
  // moved problems, so it no longer depends on the FollowerFile.
  if (ProblemsListed(problems.size()) == problems.size()) return {};
  return [problems = std::move(problems)](const std::string& path) {
    std::vector<Text> lines;
    lines.reserve(problems.size());
    for (const RowProblem& problem : problems) lines.push_back(DescribeRowProblem(problem));
    return WriteProblemList(path, lines);
  };
}

// The report of an import: the rows left out, then what was passed over.
Text ImportReport(const FollowerFile& file) {
  // Stays empty when there are no problems and no notes, and ImportFollowers then shows no report;
  // notes are joined by newlines with none before the first.
  Text report = file.problems.empty() ? Text() : DescribeRowProblems(file.problems);
  for (const Text& note : DescribeFileNotes(file)) report += (report.empty() ? "" : "\n") + note;
  return report;
}

void ImportFollowers(WindowPort& w, const Session& session, const std::string& path) {
  // A workbook with several sheets to choose from asks which one.
  ImportOptions options;
  if (const std::vector<Text> sheets = WorkbookSheets(path); sheets.size() > 1) {
    options.sheet = w.ChooseSheet(sheets);
    if (!options.sheet) return;
  }
  FollowerFile file = ImportFollowerFile(path, options);
  // No openid column found: the administrator may name it among the first
  // row's columns, and the file is read again with that choice.
  if (file.error && !file.columnChoices.empty()) {
    // If the administrator chooses no column, `file` keeps its error and it is shown below.
    if (const std::optional<Text> column = w.AskOpenidColumn(file.columnChoices)) {
      options.openidColumn = *column;
      // The second read replaces the whole result, so any error or column choices shown afterwards
      // come from this read.
      file = ImportFollowerFile(path, options);
    }
  }
  if (file.error) {
    w.ShowImportReport(*file.error);
    return;
  }
  std::vector<Follower> followers;
  followers.reserve(file.followers.size());
  // Openids and values are moved out of the imported rows, so those rows are hollow afterwards.
  for (ImportedFollower& row : file.followers)
    followers.push_back({.openid = std::move(row.openid), .values = std::move(row.values), .ticked = true});
  Roster& roster = w.Followers();
  roster.Replace(std::move(followers), std::move(file.valueColumns));
  w.ShowFollowerCount(roster.size());
  // An empty roster clears the recipient.
  w.SetRecipient(roster.empty() ? Text() : roster.at(0).openid);
  OnFollowerFilterChanged(w, session);
  // The report text is built before the problems are moved into the writer.
  if (const Text report = ImportReport(file); !report.empty())
    w.ShowImportReport(report, ProblemListWriter(std::move(file.problems)));
}

void OnImportClicked(WindowPort& w, const Session& session) {
  if (const std::optional<std::string> path = w.AskFollowerFile()) ImportFollowers(w, session, *path);
}

}  // namespace tplpush::account
