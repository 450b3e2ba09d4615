// Page 推送记录's "导出…" and "打开文件夹": one push out to a spreadsheet,
// and the records' folder shown in the file manager.
#include <optional>
#include <string>

#include "account/operations.h"
#include "account/push_export.h"
#include "account/push_history.h"
#include "account/push_record.h"
#include "account/session.h"
#include "store/settings_file.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::account {

// Shows one note in every case. When the record can't be read no file is written.
// WriteExportTable's text, when it returns one, is shown in place of the success note.
void ExportPush(WindowPort& w, const std::string& record, const std::string& path) {
  const std::optional<RecordedPush> push = ReadRecordedPush(record);
  if (!push) {
    // The path is converted from UTF-8 to GBK for display, as every note here does.
    w.ShowExportResult(text::Literal("无法读取推送记录 ") + text::Utf8ToGbk(record));
    return;
  }
  if (const std::optional<Text> failed = WriteExportTable(path, PushTable(*push)))
    w.ShowExportResult(*failed);
  else
    w.ShowExportResult(text::Literal("已导出") + std::to_string(push->recipients.size()) +
                       text::Literal("个粉丝的推送结果到 ") + text::Utf8ToGbk(path));
}

void OnExportPushClicked(WindowPort& w, const Session& session) {
  const int chosen = w.ChosenPushRecord();
  // The chosen row indexes session.pushRecords, which ShowPushHistory fills together with the
  // window's list, so an index out of range means nothing is chosen.
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= session.pushRecords.size()) {
    w.ShowHistoryNote(text::Literal("请先在列表里选一次推送"));
    return;
  }
  const PushRecordSummary& record = session.pushRecords[static_cast<std::size_t>(chosen)];
  // Both kinds of record are turned away before the file dialog opens, since RecordedPushOf
  // rejects single sends and an older record has no recipients.
  if (record.singleSends || !record.journal) {
    w.ShowHistoryNote(record.singleSends ? text::Literal("单条推送的记录不能导出：请选一次推送")
                                         : text::Literal("较早的版本写下的记录没有每个粉丝的消息，不能导出"));
    return;
  }
  // "推送结果 2026-12-13 093005.xlsx": the push's start, without a colon.
  Text name = text::Literal("推送结果 ") + record.time;
  std::erase(name, ':');
  // When no path comes back, nothing is exported and no note is shown.
  if (const std::optional<std::string> path = w.AskExportFile(name + ".xlsx"))
    ExportPush(w, record.path, *path);
}

void OnOpenRecordFolderClicked(WindowPort& w) {
  const std::string folder = PushRecordFolder(store::SettingsFile::Path());
  // A false return from OpenFolder leaves only this note; nothing is created.
  if (!w.OpenFolder(folder))
    w.ShowHistoryNote(text::Literal("无法打开文件夹 ") + text::Utf8ToGbk(folder) +
                      text::Literal("（还没有推送记录，或没有可用的文件管理器）"));
}

}  // namespace tplpush::account
