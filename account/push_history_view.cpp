/*
 * Runs the push record page. ShowPushHistory lists the folder again, passing the session's earlier
 * list so unchanged files are not reread, and stores the result in session.pushRecords. The
 * window's row numbers index that same vector, so the list and the session must be replaced
 * together, as ShowPushHistory does. RowOf turns one summary into the row's cells and tooltip.
 * OnTickUnsuccessfulClicked reads the chosen record's unsuccessful followers and ticks them in the
 * follower roster.
 */
#include <optional>
#include <string>
#include <vector>

#include "account/operations.h"
#include "account/push_history.h"
#include "account/push_record.h"
#include "account/session.h"
#include "store/settings_file.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

PushRecordRow RowOf(const PushRecordSummary& record) {
  const auto number = [](std::size_t n) { return Text(std::to_string(n)); };
  PushRecordRow row;
  // Columns: time, template or 单条推送, sent, the four outcomes, and open. A push that sent 120 of
  // 150 shows "120/150". The open cell is empty for a record without a plan.
  row.cells = {record.time,
               record.singleSends ? text::Literal("单条推送")
                                  : (record.templateTitle.empty() ? record.templateId : record.templateTitle),
               record.singleSends ? number(record.sent) : number(record.sent) + "/" + number(record.count),
               number(record.accepted),
               number(record.refused),
               number(record.notSent),
               number(record.noReply),
               record.journal ? number(record.open) : Text()};
  if (!record.singleSends)
    row.tip = text::Literal("模板：") + record.templateTitle + "\n" + text::Literal("模板ID：") +
              record.templateId + "\n" + text::Literal("人数：") + number(record.count) + "\n" +
              (!record.journal   ? text::Literal("较早的版本写下的记录：无法继续推送\n")
               : record.open > 0 ? text::Literal("还有") + number(record.open) +
                                       text::Literal("个粉丝没有结果：可点“继续推送”\n")
                                 : Text());
  else if (!record.lastTime.empty())
    row.tip = text::Literal("最后一条：") + record.lastTime + "\n";
  row.tip += text::Literal("文件：") + text::Utf8ToGbk(record.path);
  return row;
}

}  // namespace

void ShowPushHistory(WindowPort& w, Session& session) {
  // The chosen record is remembered by path before the list is replaced, since its index may
  // shift. If it is gone, the first row is chosen.
  const int before = w.ChosenPushRecord();
  const std::string chosenFile = before >= 0 && static_cast<std::size_t>(before) < session.pushRecords.size()
                                     ? session.pushRecords[static_cast<std::size_t>(before)].path
                                     : std::string();
  const std::string folder = PushRecordFolder(store::SettingsFile::Path());
  session.pushRecords = ListPushRecords(folder, session.pushRecords);
  std::vector<PushRecordRow> rows;
  rows.reserve(session.pushRecords.size());
  int chosen = session.pushRecords.empty() ? -1 : 0;
  for (const PushRecordSummary& record : session.pushRecords) {
    if (record.path == chosenFile) chosen = static_cast<int>(rows.size());
    rows.push_back(RowOf(record));
  }
  w.ShowPushRecords(rows, chosen);
  // The note follows the list: what it said of an earlier listing (none yet,
  // or what a click found there) no longer holds.
  w.ShowHistoryNote(session.pushRecords.empty() ? text::Literal("还没有推送记录：") + text::Utf8ToGbk(folder)
                                                : Text());
}

void OnTickUnsuccessfulClicked(WindowPort& w, const Session& session) {
  const int chosen = w.ChosenPushRecord();
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= session.pushRecords.size()) {
    w.ShowHistoryNote(text::Literal("请先在列表里选一次推送"));
    return;
  }
  const std::vector<PushOutcomeKind> kinds = w.WantedOutcomes();
  if (kinds.empty()) {
    w.ShowHistoryNote(text::Literal("请至少勾选一种结果"));
    return;
  }
  const std::string& file = session.pushRecords[static_cast<std::size_t>(chosen)].path;
  const std::optional<UnsuccessfulFollowers> unsuccessful = ReadUnsuccessful(file);
  if (!unsuccessful) {
    w.ShowHistoryNote(text::Literal("无法读取推送记录 ") + text::Utf8ToGbk(file));
    return;
  }
  Roster& roster = w.Followers();
  const HeldRosterChanges held(roster);
  // Everything is unticked first, so only followers of the wanted outcomes end up ticked.
  roster.TickAll(false);
  std::size_t ticked = 0;
  std::size_t missing = 0;
  for (const PushOutcomeKind kind : kinds) {
    for (const Text& openid : unsuccessful->Of(kind)) {
      // Openids not in the current roster are counted as missing rather than ticked.
      if (const std::optional<std::size_t> follower = roster.Find(openid)) {
        roster.SetTicked(*follower, true);
        ++ticked;
      } else {
        ++missing;
      }
    }
  }
  Text note = text::Literal("已勾选") + std::to_string(ticked) + text::Literal("个粉丝");
  if (missing > 0) note += text::Literal("，") + std::to_string(missing) + text::Literal("个不在当前列表里");
  // An empty roster gets its own hint, since then every follower of the record is missing.
  if (roster.empty() && missing > 0)
    note += text::Literal("（列表是空的：先在页面“配置”点“获取openid列表”）");
  w.ShowHistoryNote(note);
}

}  // namespace tplpush::account
