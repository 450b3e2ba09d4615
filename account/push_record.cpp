#include "account/push_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "text/encoding.h"

namespace tplpush::account {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kColumnNames[] = "time,row,openid,remark,template_id,errcode,errmsg,msgid\r\n";

bool IsPlainInteger(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string PushRecordPath(const std::string& settingsPath) {
  const std::size_t slash = settingsPath.rfind('/');
  if (slash == std::string::npos) return "push-record.csv";
  return settingsPath.substr(0, slash + 1) + "push-record.csv";
}

std::string CsvField(std::string_view utf8) {
  std::string field;
  if (!utf8.empty() && std::string_view("=+-@\t\r").find(utf8.front()) != std::string_view::npos &&
      !IsPlainInteger(utf8))
    field += '\'';
  field.append(utf8);
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

Text RecordTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

PushRecord::PushRecord(const std::string& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  struct stat info {};
  if (::fstat(fd_, &info) == 0 && info.st_size == 0)
    WriteAll(fd_, std::string(kByteOrderMark) + kColumnNames);
}

PushRecord::~PushRecord() {
  if (fd_ >= 0) ::close(fd_);
}

bool PushRecord::Append(const PushRecordLine& line) {
  if (fd_ < 0) return false;
  std::string text;
  bool first = true;
  for (const Text* field : {&line.time, &line.row, &line.openid, &line.remark, &line.templateId,
                            &line.errcode, &line.errmsg, &line.msgid}) {
    if (!first) text += ',';
    first = false;
    text += CsvField(text::GbkToUtf8(*field));
  }
  text += "\r\n";
  return WriteAll(fd_, text);
}

}  // namespace tplpush::account
