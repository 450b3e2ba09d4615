#pragma once
// push-record.csv: one line for every message a push sent, appended and
// handed to the system as its reply arrives, so a push ended by a crash or a
// kill leaves the lines of every message answered until then.
//
// UTF-8 with a byte-order mark (spreadsheets then read the Chinese right),
// CR LF line ends, fields quoted as RFC 4180 has it. A field that a
// spreadsheet would take for a formula (leading =, +, -, @, tab or CR) gets a
// leading apostrophe, so a remark like "=HYPERLINK(...)" stays text; plain
// integers such as the errcode -1 are left as they are.
#include <string>
#include <string_view>

#include "text/types.h"

namespace tplpush::account {

// The record beside the settings file `settingsPath`.
std::string PushRecordPath(const std::string& settingsPath);

// One line's fields, in program text.
struct PushRecordLine {
  Text time{};  // local time "2026-12-13 09:30:05"
  Text row{};   // the row's number as the list shows it (from 1)
  Text openid{};
  Text remark{};
  Text templateId{};
  Text errcode{};  // "" without a reply
  Text errmsg{};   // the platform's, or "无应答" without a reply
  Text msgid{};
};

// `utf8` as one CSV field.
std::string CsvField(std::string_view utf8);

// The local time now as the record writes it.
Text RecordTimeNow();

class PushRecord {
 public:
  // Opens `path` for appending, creating it with the byte-order mark and
  // the column names when it is new or empty.
  explicit PushRecord(const std::string& path);
  ~PushRecord();
  PushRecord(const PushRecord&) = delete;
  PushRecord& operator=(const PushRecord&) = delete;

  // False when the file could not be opened; Append then does nothing.
  bool ok() const { return fd_ >= 0; }

  // Writes the line with one system call. False when it did not all go out.
  bool Append(const PushRecordLine& line);

 private:
  int fd_ = -1;
};

}  // namespace tplpush::account
