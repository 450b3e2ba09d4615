/*
 * Reads the push record files back. KindOfName sorts a file by its name. ReadRecord then checks
 * the title line and the column line, and passes each later line that has a known outcome word to
 * a callback. Three readers build on ReadRecord: SummarizePushRecord counts outcomes,
 * UnsuccessfulOfPushRecord lists the followers who were not accepted, and RecordedPushOf rebuilds
 * the plan with each recipient's last outcome. In every reader a plan line stands as kNotSent, and
 * a later line for the same openid overrides it. ListPushRecords scans the folder, reuses
 * summaries from an earlier listing whose file size and change time still match, and sorts the
 * result newest first.
 */
#include "account/push_history.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <unordered_map>

#include "account/csv_table.h"
#include "account/push_engine.h"
#include "account/push_record.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

// Where the record's columns are (push_record.cpp writes them in this order).
constexpr std::size_t kTimeColumn = 0;
// Indices into a line's cells. A line reaches the readers only with more than kOutcomeColumn
// cells, so columns 0 to 5 are always there, while errcode, errmsg, msgid and the message may be
// missing.
constexpr std::size_t kOpenidColumn = 2;
constexpr std::size_t kRowColumn = 1;
constexpr std::size_t kRemarkColumn = 3;
constexpr std::size_t kOutcomeColumn = 5;
constexpr std::size_t kErrcodeColumn = 6;
constexpr std::size_t kErrmsgColumn = 7;
constexpr std::size_t kMsgidColumn = 8;
// A plan line's message; outcome lines and records of earlier versions have
// none.
constexpr std::size_t kMessageColumn = 9;

// Also fixes the order of KindOfWord's table: kWords[i] is the word of kKinds[i].
constexpr PushOutcomeKind kKinds[] = {PushOutcomeKind::kAccepted, PushOutcomeKind::kRefused,
                                      PushOutcomeKind::kNotSent, PushOutcomeKind::kNoReply};

// True only when the text is exactly `count` ASCII digits, so a longer or shorter text fails even
// if all of it is digits.
bool Digits(std::string_view text, std::size_t count) {
  return text.size() == count &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "2026-12-13"
bool IsDay(std::string_view text) {
  // Checks the shape only: any digits pass, so a month of 13 is accepted.
  return text.size() == 10 && Digits(text.substr(0, 4), 4) && text[4] == '-' &&
         Digits(text.substr(5, 2), 2) && text[7] == '-' && Digits(text.substr(8, 2), 2);
}

enum class FileKind { kNone, kPush, kSingleSends };

// "2026-12-13_093005.csv", "2026-12-13_093005_2.csv" or "2026-12-13_单条.csv".
FileKind KindOfName(std::string_view name) {
  constexpr std::string_view kCsv = ".csv";
  // At least 11 characters are needed for the day and its underscore. Names of any other shape,
  // such as other files in the folder, are kNone.
  if (name.size() < 11 || !IsDay(name.substr(0, 10)) || name[10] != '_' || !name.ends_with(kCsv))
    return FileKind::kNone;
  // `rest` is what lies between the underscore after the day and ".csv". For the second example
  // above it is "093005_2": six digits, then "_2", whose one digit passes below.
  std::string_view rest = name.substr(11, name.size() - 11 - kCsv.size());
  if (rest == "单条") return FileKind::kSingleSends;
  if (rest.size() < 6 || !Digits(rest.substr(0, 6), 6)) return FileKind::kNone;
  rest.remove_prefix(6);
  if (rest.empty()) return FileKind::kPush;
  // A suffix after the time must be an underscore and one or two digits. A bare "_", "_123" or
  // letters make the name kNone.
  if (rest.front() != '_' || (!Digits(rest.substr(1), 1) && !Digits(rest.substr(1), 2)))
    return FileKind::kNone;
  return FileKind::kPush;
}

// The outcome a record's word names; nullopt for any other text.
std::optional<PushOutcomeKind> KindOfWord(const Text& word) {
  // Built once, on the first call, from OutcomeWord, the same function PushJournal uses to write
  // the words.
  static const std::array<Text, std::size(kKinds)> kWords = [] {
    std::array<Text, std::size(kKinds)> words;
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = OutcomeWord(kKinds[i]);
    return words;
  }();
  static const Text kSending = SendingWord();
  for (std::size_t i = 0; i < kWords.size(); ++i)
    if (word == kWords[i]) return kKinds[i];
  // Going out and never answered: it may have arrived.
  if (word == kSending) return PushOutcomeKind::kNoReply;
  // Any other word, including an empty outcome cell, leaves the line out of every reader.
  return std::nullopt;
}

// A line of the plan a push writes before its first message: the recipient
// and its message, with no outcome yet.
bool IsPlanLine(const std::vector<Text>& cells) {
  // The message cell must exist and be non-empty, so a line of nine or fewer cells is never a plan
  // line.
  return cells.size() > kMessageColumn && !cells[kMessageColumn].empty();
}

// The record's first line: what it is for.
bool ReadTitleLine(const std::vector<Text>& cells, FileKind kind, PushRecordSummary& summary) {
  static const Text kStart = text::Literal("开始时间"), kTemplate = text::Literal("模板"),
                    kTemplateId = text::Literal("模板ID"), kCount = text::Literal("人数"),
                    kSingle = text::Literal("单条推送");
  if (kind == FileKind::kSingleSends) {
    // A day's file of single sends needs only the word and a well-formed day. Its template fields
    // and count stay empty and 0.
    if (cells.size() < 2 || cells[0] != kSingle || !IsDay(cells[1])) return false;
    summary.singleSends = true;
    summary.time = cells[1];
    return true;
  }
  // The count must be 1 to 9 digits, so at most 999999999. std::stoul can always hold that, so it
  // never throws here.
  if (cells.size() < 8 || cells[0] != kStart || cells[2] != kTemplate || cells[4] != kTemplateId ||
      cells[6] != kCount || cells[7].empty() || cells[7].size() > 9 || !Digits(cells[7], cells[7].size()))
    return false;
  summary.time = cells[1];
  summary.templateTitle = cells[3];
  summary.templateId = cells[5];
  summary.count = std::stoul(cells[7]);
  return true;
}

// The second line names the columns.
bool IsColumnLine(const std::vector<Text>& cells) {
  static const Text kColumns[] = {text::Literal("时间"), text::Literal("序号"),   text::Literal("openid"),
                                  text::Literal("备注"), text::Literal("模板ID"), text::Literal("结果")};
  if (cells.size() < std::size(kColumns)) return false;
  return std::equal(std::begin(kColumns), std::end(kColumns), cells.begin());
}

// Reads a record: its summary's header into `summary`, then each message's
// line to `line(cells, kind, plan)` (a plan line's kind is kNotSent). False
// when it is no record.
template <typename OnLine>
bool ReadRecord(std::string_view fileName, std::string_view bytes, PushRecordSummary& summary, OnLine line) {
  const FileKind kind = KindOfName(fileName);
  if (kind == FileKind::kNone) return false;
  // Lines end in CR LF: bytes after the last line end are a line cut short
  // (and may end inside a character).
  const std::size_t end = bytes.rfind('\n');
  // Example: the bytes "A\r\nB" keep only "A\r\n". With no newline at all nothing is parsed, the
  // column line is never seen, and the file is no record.
  bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(0, end + 1);
  bool record = true;
  bool columns = false;
  ForEachCsvRecord(bytes, [&](std::vector<Text>& cells, std::size_t number) {
    // Once the title or column line fails, later lines are ignored and the result stays false.
    if (!record) return;
    for (Text& cell : cells) UnguardCsvField(cell);
    if (number == 1) {
      record = ReadTitleLine(cells, kind, summary);
    } else if (number == 2) {
      record = columns = IsColumnLine(cells);
    } else if (cells.size() > kOutcomeColumn) {
      if (const std::optional<PushOutcomeKind> outcome = KindOfWord(cells[kOutcomeColumn])) {
        line(cells, *outcome, IsPlanLine(cells));
      }
    }
  });
  // Both the title line and the column line must pass, so a file with only a title line is no
  // record.
  return record && columns;
}

// The bytes of a plain file; nullopt for anything else or a file that cannot
// be read.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  struct stat info {};
  // Directories and other entries that are not regular files are turned away before opening.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only a read error (badbit) rejects the bytes; reaching the end of the file does not.
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // Only '/' counts as a separator; a path without one is its own name.
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

struct DirCloser {
  // Lets the unique_ptr in ListPushRecords close the directory on every return.
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// What orders the list: a push by its start, single sends by their last.
const Text& OrderTime(const PushRecordSummary& summary) {
  // Single sends with no lines yet fall back to their day.
  return summary.singleSends && !summary.lastTime.empty() ? summary.lastTime : summary.time;
}

}  // namespace

const std::vector<Text>& UnsuccessfulFollowers::Of(PushOutcomeKind kind) const {
  // Static, so the kAccepted case can return a reference that outlives the call; callers can
  // always iterate the result.
  static const std::vector<Text> kNone;
  switch (kind) {
    case PushOutcomeKind::kRefused:
      return refused;
    case PushOutcomeKind::kNotSent:
      return notSent;
    case PushOutcomeKind::kNoReply:
      return noReply;
    case PushOutcomeKind::kAccepted:
      break;
  }
  return kNone;
}

namespace {

void Count(PushRecordSummary& summary, PushOutcomeKind kind) {
  // `sent` grows with every counted line or follower, so the four kinds always add up to it.
  ++summary.sent;
  switch (kind) {
    case PushOutcomeKind::kAccepted:
      ++summary.accepted;
      break;
    case PushOutcomeKind::kRefused:
      ++summary.refused;
      break;
    case PushOutcomeKind::kNotSent:
      ++summary.notSent;
      break;
    case PushOutcomeKind::kNoReply:
      ++summary.noReply;
      break;
  }
}

// Where each follower of a record stands: the kind of its last line, and
// whether that line is its plan line (no outcome yet).
struct LastLine {
  PushOutcomeKind kind = PushOutcomeKind::kNotSent;
  bool plan = false;
  // Only UnsuccessfulOfPushRecord sets this, to order its lists; elsewhere it stays 0.
  std::size_t line = 0;  // of the record's message lines, from 1
};

}  // namespace

std::optional<PushRecordSummary> SummarizePushRecord(std::string_view fileName, std::string_view bytes) {
  PushRecordSummary summary;
  // A record with a plan counts each follower by its last line; one of an
  // earlier version, a line for each message.
  std::unordered_map<Text, LastLine> last;
  const bool record = ReadRecord(fileName, bytes, summary,
                                 [&](const std::vector<Text>& cells, PushOutcomeKind kind, bool plan) {
                                   // Plan lines are written before anything is sent, so they never
                                   // move lastTime.
                                   if (!plan) summary.lastTime = cells[kTimeColumn];
                                   // From the first plan line on, lines go into `last` instead of
                                   // being counted. Any lines before it were already counted one
                                   // by one.
                                   if (plan) summary.journal = true;
                                   if (summary.journal) {
                                     // Each line overwrites the last, so a follower with a plan
                                     // line, a sending line and an accepted line ends up counted
                                     // once, as accepted.
                                     last[cells[kOpenidColumn]] = {kind, plan, 0};
                                   } else {
                                     Count(summary, kind);
                                   }
                                 });
  if (!record) return std::nullopt;
  // Example: three planned followers, one ending accepted, one with only a sending line after its
  // plan, one with only its plan line. This gives sent 2, accepted 1, noReply 1, open 1.
  if (summary.journal) {
    for (const auto& [openid, line] : last) {
      if (line.plan)
        ++summary.open;
      else
        Count(summary, line.kind);
    }
  }
  return summary;
}

std::optional<UnsuccessfulFollowers> UnsuccessfulOfPushRecord(std::string_view fileName,
                                                              std::string_view bytes) {
  PushRecordSummary summary;
  // Each follower's last outcome, and the line that gave it.
  std::unordered_map<Text, LastLine> last;
  std::size_t lineNumber = 0;
  const bool record = ReadRecord(fileName, bytes, summary,
                                 [&](const std::vector<Text>& cells, PushOutcomeKind kind, bool plan) {
                                   ++lineNumber;
                                   // A line with an empty openid still advances lineNumber but
                                   // names nobody.
                                   if (cells[kOpenidColumn].empty()) return;
                                   // A plan line stands as kNotSent, so a follower with nothing
                                   // after its plan is listed as not sent.
                                   last[cells[kOpenidColumn]] = {kind, plan, lineNumber};
                                 });
  if (!record) return std::nullopt;
  // Pairs of last line and openid. Sorting them by line gives the order of each follower's last
  // line, since no two followers share a line.
  std::vector<std::pair<std::size_t, const Text*>> byLine;
  byLine.reserve(last.size());
  for (const auto& [openid, outcome] : last)
    if (outcome.kind != PushOutcomeKind::kAccepted) byLine.emplace_back(outcome.line, &openid);
  std::sort(byLine.begin(), byLine.end());
  UnsuccessfulFollowers followers;
  for (const auto& [lineOf, openid] : byLine) {
    switch (last.at(*openid).kind) {
      case PushOutcomeKind::kRefused:
        followers.refused.push_back(*openid);
        break;
      case PushOutcomeKind::kNotSent:
        followers.notSent.push_back(*openid);
        break;
      case PushOutcomeKind::kNoReply:
        followers.noReply.push_back(*openid);
        break;
      case PushOutcomeKind::kAccepted:
        break;
    }
  }
  return followers;
}

std::optional<RecordedPush> RecordedPushOf(std::string_view fileName, std::string_view bytes) {
  RecordedPush push;
  // Each planned follower's place in `push.recipients`.
  std::unordered_map<Text, std::size_t> planned;
  const bool record = ReadRecord(
      fileName, bytes, push.summary, [&](const std::vector<Text>& cells, PushOutcomeKind kind, bool plan) {
        const Text& openid = cells[kOpenidColumn];
        if (openid.empty()) return;
        if (plan) {
          // A repeated openid in the plan keeps its first place and message; later plan lines for
          // it are dropped.
          const auto [at, added] = planned.emplace(openid, push.recipients.size());
          if (!added) return;
          push.recipients.push_back({.row = cells[kRowColumn],
                                     .openid = openid,
                                     .remark = cells[kRemarkColumn],
                                     .message = text::GbkToUtf8(cells[kMessageColumn])});
          return;
        }
        // Outcome lines for openids not yet planned are ignored, including lines written before
        // the plan. For planned ones each later line overwrites the fields, so the last line wins.
        if (const auto at = planned.find(openid); at != planned.end()) {
          RecordedRecipient& recipient = push.recipients[at->second];
          recipient.outcome = kind;
          recipient.time = cells[kTimeColumn];
          // errcode, errmsg and msgid may lie past the end of a shorter line; they then read as
          // empty.
          const auto cell = [&cells](std::size_t column) {
            return column < cells.size() ? cells[column] : Text();
          };
          recipient.errcode = cell(kErrcodeColumn);
          recipient.errmsg = cell(kErrmsgColumn);
          recipient.msgid = cell(kMsgidColumn);
        }
      });
  // Single sends have no plan to continue.
  if (!record || push.summary.singleSends) return std::nullopt;
  // Counted as SummarizePushRecord counts a record with a plan.
  push.summary.journal = !push.recipients.empty();
  for (const RecordedRecipient& r : push.recipients) {
    if (r.outcome)
      Count(push.summary, *r.outcome);
    else
      ++push.summary.open;
  }
  return push;
}

// Example: outcomes {accepted, none, notSent, noReply, refused} give {1, 2}, or {1, 2, 3} with
// withNoReply.
std::vector<std::size_t> RecordedPush::ToContinue(bool withNoReply) const {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < recipients.size(); ++i) {
    const std::optional<PushOutcomeKind>& outcome = recipients[i].outcome;
    if (!outcome || *outcome == PushOutcomeKind::kNotSent ||
        (withNoReply && *outcome == PushOutcomeKind::kNoReply))
      positions.push_back(i);
  }
  return positions;
}

std::vector<PushRecordSummary> ListPushRecords(const std::string& folder,
                                               const std::vector<PushRecordSummary>& known) {
  std::vector<PushRecordSummary> records;
  // A missing or unreadable folder gives an empty list.
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return records;
  std::unordered_map<std::string, const PushRecordSummary*> read;
  // Holds pointers into `known`, which must stay unchanged until the loop ends; reused summaries
  // are copied from there.
  for (const PushRecordSummary& summary : known) read.emplace(summary.path, &summary);
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    // The name is checked before any stat, so other files in the folder are never opened.
    if (KindOfName(name) == FileKind::kNone) continue;
    const std::string path = folder + "/" + std::string(name);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // Seconds and nanoseconds joined into one count: 5 s and 250 ns give 5000000250.
    const std::int64_t changed = info.st_mtim.tv_sec * std::int64_t{1000000000} + info.st_mtim.tv_nsec;
    if (const auto before = read.find(path);
        before != read.end() && before->second->size == size && before->second->changed == changed) {
      records.push_back(*before->second);
      continue;
    }
    const std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) continue;
    std::optional<PushRecordSummary> summary = SummarizePushRecord(name, *bytes);
    if (!summary) continue;
    // SummarizePushRecord never sets these; they come from the stat above, so the next listing can
    // compare against them.
    summary->path = path;
    summary->size = size;
    summary->changed = changed;
    records.push_back(std::move(*summary));
  }
  std::sort(records.begin(), records.end(), [](const PushRecordSummary& a, const PushRecordSummary& b) {
    // Times compare as text, which for these fixed-width forms matches their order in time. A bare
    // day is a prefix of that day's push times, so it sorts after them. Ties fall to the path,
    // also in descending order.
    if (OrderTime(a) != OrderTime(b)) return OrderTime(a) > OrderTime(b);
    return a.path > b.path;
  });
  return records;
}

std::optional<UnsuccessfulFollowers> ReadUnsuccessful(const std::string& path) {
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  return UnsuccessfulOfPushRecord(FileNameOf(path), *bytes);
}

std::optional<RecordedPush> ReadRecordedPush(const std::string& path) {
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  std::optional<RecordedPush> push = RecordedPushOf(FileNameOf(path), *bytes);
  // Only the file name went to the parser, which sorts records by it; the full path is kept here
  // for the caller.
  if (push) push->summary.path = path;
  return push;
}

}  // namespace tplpush::account
