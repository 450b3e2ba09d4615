#pragma once
// The records of what was sent, in the folder "推送记录" beside the settings
// file: one file per push to all ("2026-12-13_093005.csv") and one a day for
// single sends ("2026-12-13_单条.csv"). A line is written for each message,
// with one system call, as its reply arrives, so a push ended by a crash or
// a kill leaves the lines of every message answered until then.
//
// A push's record is its journal. Before the first message goes, the plan:
// a line for each recipient saying "未发送", with the message it is to get
// (column 消息), written and flushed to the disk. Before messages go out, a
// line for each saying "发送中"; then each outcome as its reply arrives. A
// follower's last line says where it stands: after a kill, "发送中" with
// nothing after it is a message that may have arrived. A continued push
// appends to the same file.
//
// UTF-8 with a byte-order mark (spreadsheets then read the Chinese right),
// CR LF line ends, fields quoted as RFC 4180 has it. A field that a
// spreadsheet would take for a formula (leading =, +, -, @, tab or CR) gets a
// leading apostrophe, so a remark like "=HYPERLINK(...)" stays text; plain
// integers such as the errcode -1 are left as they are. The folder is
// readable by its owner only, and so is each file.
#include <array>
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

#include "account/push_engine.h"
#include "text/types.h"

namespace tplpush::account {

// The records' folder beside the settings file `settingsPath`.
std::string PushRecordFolder(const std::string& settingsPath);

// One line's fields, in program text.
struct PushRecordLine {
  Text time{};  // local time "2026-12-13 09:30:05"
  Text row{};   // the follower's number as the list shows it (from 1); "" for a single send
  Text openid{};
  Text remark{};
  Text templateId{};
  Text outcome{};  // OutcomeWord
  Text errcode{};  // "" without a reply
  Text errmsg{};   // the platform's, or what went wrong without a reply
  Text msgid{};
};

// The record's word for what became of a message: "成功", "被拒绝", "未发送",
// "无应答".
Text OutcomeWord(PushOutcomeKind kind);
// The word of a line marking a message as going out: "发送中".
Text SendingWord();

// `utf8` as one CSV field; AppendCsvField writes it at the end of `line`.
// A value a spreadsheet would run as a formula (=, +, -, @, tab, CR at its
// start, a plain integer aside) gets an apostrophe in front, and so does a
// value starting with an apostrophe.
std::string CsvField(std::string_view utf8);
void AppendCsvField(std::string& line, std::string_view utf8);
// A field as CsvField wrote it, once read as CSV: the guard taken off.
void UnguardCsvField(Text& field);

// `when` in local time as the record writes it, "2026-12-13 09:30:05".
Text RecordTime(std::time_t when);
Text RecordTimeNow();

// RecordTimeNow worked out again only when the second changes: a push
// writes many lines a second.
class RecordClock {
 public:
  const Text& Now();

 private:
  std::time_t second_ = -1;
  Text text_;
};

class PushRecord {
 public:
  // A new file for one push that started at `start`, for `count` followers
  // with the template `templateTitle` (may be "") `templateId`. Its first
  // line names them, the second the columns. The folder is created when
  // missing; a file of that name is never overwritten (a second push in the
  // same second gets "_2" added).
  static PushRecord ForPush(const std::string& folder, std::time_t start, const Text& templateTitle,
                            const Text& templateId, std::size_t count);
  // The day's file of single sends, appended to; when new, its first line
  // names the day and the second the columns.
  static PushRecord ForSingleSends(const std::string& folder, std::time_t now);

  PushRecord(PushRecord&& other) noexcept;
  PushRecord& operator=(PushRecord&&) = delete;
  ~PushRecord();

  // A push's record written before, to continue the push in it: opened to
  // append, a last line a kill cut short taken off first.
  static PushRecord ForContinue(const std::string& path);

  // False when the file could not be opened, or its first lines written;
  // Append then does nothing.
  bool ok() const { return fd_ >= 0; }
  // The file's path (as far as it was chosen).
  const std::string& path() const { return path_; }
  // What went wrong with the file last ("" when nothing did), in the
  // system's words (UTF-8).
  const std::string& error() const { return error_; }

  // Writes the line with one system call. False when it did not all go out.
  bool Append(const PushRecordLine& line);

  // Adds a line to those written together by the next Flush; `message`
  // (UTF-8) fills the column 消息 of a plan line. Lines held beyond a few
  // hundred kilobytes are written at once.
  void Add(const PushRecordLine& line, std::string_view message = {});
  // Writes the lines added with one system call; with `toDisk`, then flushes
  // the file and its folder to the disk. False when any line added since the
  // last Flush did not all go out, or the flush failed.
  bool Flush(bool toDisk);

 private:
  PushRecord() = default;

  // The fields of the last line written, in program text and in UTF-8: a
  // push's lines repeat their template ID and outcome word.
  struct ConvertedField {
    Text text{};
    std::string utf8{};
  };
  static constexpr std::size_t kLineFields = 9;

  void AddTo(std::string& csv, const PushRecordLine& line);
  bool Fail(const char* what);

  int fd_ = -1;
  std::string path_;
  std::string error_;
  std::string pending_;       // lines added, not yet written
  bool pendingLost_ = false;  // a write of added lines failed
  std::array<ConvertedField, kLineFields> lastLine_{};
};

}  // namespace tplpush::account
