/*
 * Writes push records as CSV through raw POSIX descriptors. The factories open or create a file
 * and write its header lines. Lines then go out one at a time through Append, or gather in a
 * buffer through Add until Flush or a size threshold writes them. Fields arrive in program text
 * and are converted to UTF-8, guarded against formula reading and quoted where needed. A
 * PushRecord owns its descriptor: after a failed open ok() is false and every write call does
 * nothing.
 */
#include "account/push_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "text/encoding.h"
#include "text/literal.h"
#include "text/words_for.h"

namespace tplpush::account {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kFolderName[] = "推送记录";
constexpr char kColumnNames[] = "时间,序号,openid,备注,模板ID,结果,errcode,errmsg,msgid\r\n";
// A push's record has its plan: each recipient's message in one more column.
constexpr char kPushColumnNames[] = "时间,序号,openid,备注,模板ID,结果,errcode,errmsg,msgid,消息\r\n";
// Lines added are written once they hold this much.
constexpr std::size_t kWriteAbove = 512 * 1024;
// Files of pushes started in the same second: "_2" to "_99".
constexpr int kMaxSameSecond = 99;

// Accepts an optional minus followed by at least one digit, so "-1" and "42" pass while "-" and
// "+1" do not; values that pass skip the formula guard.
bool IsPlainInteger(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Retries a write interrupted by a signal and carries on after a partial write. A zero-byte write
// or any other error returns false and leaves errno for the caller's message.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Fields in program text as one CSV line.
std::string CsvLine(std::initializer_list<const Text*> fields) {
  std::string line;
  bool first = true;
  for (const Text* field : fields) {
    if (!first) line += ',';
    first = false;
    AppendCsvField(line, text::GbkToUtf8(*field));
  }
  line += "\r\n";
  return line;
}

// The folder, and the one holding it, made private when they have to be
// created; false when the folder is not there afterwards.
bool MakeFolder(const std::string& folder) {
  // Only the one parent level is created, and its failure is ignored. An existing path counts only
  // when it is a directory.
  const std::size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0) ::mkdir(folder.substr(0, slash).c_str(), 0700);
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  struct stat info {};
  return errno == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string FileStamp(std::time_t when, const char* format) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

}  // namespace

std::string PushRecordFolder(const std::string& settingsPath) {
  const std::size_t slash = settingsPath.rfind('/');
  if (slash == std::string::npos) return kFolderName;
  return settingsPath.substr(0, slash + 1) + kFolderName;
}

Text OutcomeWord(PushOutcomeKind kind) {
  // A kind missing from the table gets the last word, 无应答.
  static constexpr text::Worded<PushOutcomeKind> kWords[] = {
      {PushOutcomeKind::kAccepted, "成功"},
      {PushOutcomeKind::kRefused, "被拒绝"},
      {PushOutcomeKind::kNotSent, "未发送"},
      {PushOutcomeKind::kNoReply, "无应答"},
  };
  // In program text once each: a push writes one for every message.
  static const std::array<Text, std::size(kWords)> kTexts = [] {
    std::array<Text, std::size(kWords)> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = text::Literal(kWords[i].words);
    return texts;
  }();
  for (std::size_t i = 0; i < kTexts.size(); ++i)
    if (kWords[i].key == kind) return kTexts[i];
  return kTexts.back();
}

Text SendingWord() {
  static const Text kWord = text::Literal("发送中");
  return kWord;
}

namespace {

// What a spreadsheet would take for a formula, and the guard itself: a
// value that starts with an apostrophe is guarded too, so that reading a
// field back takes off exactly the apostrophe the writer put on.
constexpr std::string_view kGuardedStarts = "=+-@\t\r'";

}  // namespace

// The guard is decided before quoting and goes inside the quotes when both apply: =a,b becomes
// "'=a,b". A comma, quote, CR or LF forces quoting, and each quote inside is doubled.
void AppendCsvField(std::string& line, std::string_view utf8) {
  const bool guarded =
      !utf8.empty() && kGuardedStarts.find(utf8.front()) != std::string_view::npos && !IsPlainInteger(utf8);
  if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
    if (guarded) line += '\'';
    line.append(utf8);
    return;
  }
  line += '"';
  if (guarded) line += '\'';
  for (const char c : utf8) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

// Strips the apostrophe only when a guardable character follows it. A written "'x" was stored as
// "''x" and reads back as "'x", while a stored "'x" the writer never guarded stays as it is.
void UnguardCsvField(Text& field) {
  if (field.size() >= 2 && field.front() == '\'' && kGuardedStarts.find(field[1]) != std::string_view::npos)
    field.erase(0, 1);
}

std::string CsvField(std::string_view utf8) {
  std::string field;
  AppendCsvField(field, utf8);
  return field;
}

Text RecordTime(std::time_t when) { return FileStamp(when, "%Y-%m-%d %H:%M:%S"); }

Text RecordTimeNow() { return RecordTime(std::time(nullptr)); }

// Formats only when the second changes. The returned reference points at the cached text, which
// the next call in a new second overwrites.
const Text& RecordClock::Now() {
  const std::time_t now = std::time(nullptr);
  if (now != second_) {
    second_ = now;
    text_ = RecordTime(now);
  }
  return text_;
}

PushRecord PushRecord::ForPush(const std::string& folder, std::time_t start, const Text& templateTitle,
                               const Text& templateId, std::size_t count) {
  PushRecord record;
  const std::string stem = folder + "/" + FileStamp(start, "%Y-%m-%d_%H%M%S");
  record.path_ = stem + ".csv";
  if (!MakeFolder(folder)) return record;
  // O_EXCL makes an existing name fail with EEXIST, and the next name is then tried: the plain
  // stem, then _2 up to _99. After _99 the loop stops, leaving fd_ negative, and any other open
  // error also stops it at once.
  for (int n = 2; n <= kMaxSameSecond + 1; ++n) {
    record.fd_ = ::open(record.path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (record.fd_ >= 0 || errno != EEXIST || n > kMaxSameSecond) break;
    record.path_ = stem + "_" + std::to_string(n) + ".csv";
  }
  if (record.fd_ < 0) return record;
  const Text startText = RecordTime(start);
  const Text countText = std::to_string(count);
  const Text labels[] = {text::Literal("开始时间"), text::Literal("模板"), text::Literal("模板ID"),
                         text::Literal("人数")};
  // The byte-order mark, the header line and the column names go out in one write. If that write
  // fails the file is removed, so no record is left without its header.
  if (!WriteAll(record.fd_, kByteOrderMark +
                                CsvLine({&labels[0], &startText, &labels[1], &templateTitle, &labels[2],
                                         &templateId, &labels[3], &countText}) +
                                kPushColumnNames)) {
    record.Fail("write");
    ::unlink(record.path_.c_str());
  }
  return record;
}

// O_NOFOLLOW refuses a symbolic link as the last path component, and the fstat check below refuses
// anything that is not a regular file.
PushRecord PushRecord::ForContinue(const std::string& path) {
  PushRecord record;
  record.path_ = path;
  record.fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (record.fd_ < 0) {
    record.Fail("open");
    return record;
  }
  // Bytes after the last line end are a line a kill cut short: the next
  // line must not be joined to them.
  struct stat info {};
  if (::fstat(record.fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    record.Fail("open");
    return record;
  }
  // Scans backward in 64 KiB chunks for the last LF and truncates everything after it. A 1000-byte
  // file whose last LF is at offset 950 is cut to 951 bytes, and a file with no LF at all is cut
  // to 0.
  constexpr off_t kTail = 64 * 1024;
  off_t end = info.st_size;
  std::string tail;
  while (end > 0) {
    const off_t from = end > kTail ? end - kTail : 0;
    tail.resize(static_cast<std::size_t>(end - from));
    if (::pread(record.fd_, tail.data(), tail.size(), from) != static_cast<ssize_t>(tail.size())) {
      record.Fail("read");
      return record;
    }
    const std::size_t newline = tail.rfind('\n');
    if (newline != std::string::npos) {
      end = from + static_cast<off_t>(newline) + 1;
      break;
    }
    end = from;
  }
  if (end != info.st_size && ::ftruncate(record.fd_, end) != 0) record.Fail("truncate");
  return record;
}

// Without O_EXCL the day's file is reused and appended to. The headers are written only when fstat
// finds the file empty, and a failed header write is not reported.
PushRecord PushRecord::ForSingleSends(const std::string& folder, std::time_t now) {
  PushRecord record;
  record.path_ = folder + "/" + FileStamp(now, "%Y-%m-%d") + "_单条.csv";
  if (!MakeFolder(folder)) return record;
  record.fd_ = ::open(record.path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (record.fd_ < 0) return record;
  struct stat info {};
  if (::fstat(record.fd_, &info) == 0 && info.st_size == 0) {
    const Text label = text::Literal("单条推送");
    const Text day = FileStamp(now, "%Y-%m-%d");
    WriteAll(record.fd_, kByteOrderMark + CsvLine({&label, &day}) + kColumnNames);
  }
  return record;
}

PushRecord::PushRecord(PushRecord&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)),
      pending_(std::move(other.pending_)),
      pendingLost_(other.pendingLost_),
      lastLine_(std::move(other.lastLine_)) {
  other.fd_ = -1;
}

// Reads errno left by the failed call, before close can change it; the result is always false.
bool PushRecord::Fail(const char* what) {
  error_ = std::string(what) + ": " + std::strerror(errno);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return false;
}

PushRecord::~PushRecord() {
  if (fd_ >= 0) ::close(fd_);
}

// Keeps each column's last text with its UTF-8 form, which Append and Add share, so a conversion
// runs only when a field differs from the same column of the previous line.
void PushRecord::AddTo(std::string& csv, const PushRecordLine& line) {
  const Text* fields[kLineFields] = {&line.time,    &line.row,        &line.openid,
                                     &line.remark,  &line.templateId, &line.outcome,
                                     &line.errcode, &line.errmsg,     &line.msgid};
  // As CsvLine, each field converted only when it differs from the same
  // field of the line before.
  for (std::size_t i = 0; i < kLineFields; ++i) {
    ConvertedField& last = lastLine_[i];
    if (last.text != *fields[i]) {
      last.text = *fields[i];
      last.utf8 = text::GbkToUtf8(last.text);
    }
    if (i > 0) csv += ',';
    AppendCsvField(csv, last.utf8);
  }
}

// Bypasses pending_, so lines added but not yet flushed reach the file after this one.
bool PushRecord::Append(const PushRecordLine& line) {
  if (fd_ < 0) return false;
  std::string csv;
  csv.reserve(256);
  AddTo(csv, line);
  csv += "\r\n";
  if (WriteAll(fd_, csv)) return true;
  error_ = std::string("write: ") + std::strerror(errno);
  return false;
}

// A non-empty message becomes the tenth column; otherwise the line has nine. At 512 KiB the buffer
// is written. The buffered lines are dropped whether or not that write succeeded, and a failure
// sets pendingLost_ for the next Flush to report.
void PushRecord::Add(const PushRecordLine& line, std::string_view message) {
  if (fd_ < 0) return;
  AddTo(pending_, line);
  if (!message.empty()) {
    pending_ += ',';
    AppendCsvField(pending_, message);
  }
  pending_ += "\r\n";
  if (pending_.size() < kWriteAbove) return;
  if (!WriteAll(fd_, pending_)) {
    pendingLost_ = true;
    error_ = std::string("write: ") + std::strerror(errno);
  }
  pending_.clear();
}

// Reports a failed write from any point since the last Flush, including those inside Add, and then
// clears the mark. Only with toDisk and every line written does it fsync the file and then its
// folder. A folder that cannot be opened does not make the call fail.
bool PushRecord::Flush(bool toDisk) {
  if (fd_ < 0) return false;
  bool written = !pendingLost_;
  pendingLost_ = false;
  if (!pending_.empty() && !WriteAll(fd_, pending_)) {
    written = false;
    error_ = std::string("write: ") + std::strerror(errno);
  }
  pending_.clear();
  if (!written || !toDisk) return written;
  if (::fsync(fd_) != 0) {
    error_ = std::string("fsync: ") + std::strerror(errno);
    return false;
  }
  // The file's name in its folder too: a new file is found after a crash.
  const std::size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace tplpush::account
