// The records of past pushes read back: the folder's list with each record's
// counts, the followers whose message was not accepted, and what is not a
// record or was cut short; a push's journal (its plan, the messages marked
// as going out, the outcomes) read back to continue it. Every record here
// is written by PushRecord.
#include "account/push_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "account/csv_table.h"
#include "account/push_export.h"
#include "account/push_journal.h"
#include "account/push_record.h"
#include "account/xlsx_table.h"
#include "tests/support/file_bytes.h"
#include "tests/support/local_time.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

Text G(const char* utf8) { return text::Utf8ToGbk(utf8); }

std::time_t At(int day, int hour, int minute, int second) {
  return test::LocalTime(2026, 1, day, hour, minute, second);
}

// One message's line: its time, openid and outcome word (UTF-8).
struct Line {
  const char* time;
  const char* openid;
  const char* outcome;
};

void Append(PushRecord& record, const std::vector<Line>& lines) {
  int row = 0;
  for (const Line& line : lines) {
    const Text word = G(line.outcome);
    const bool replied =
        word == OutcomeWord(PushOutcomeKind::kAccepted) || word == OutcomeWord(PushOutcomeKind::kRefused);
    ASSERT_TRUE(record.Append({.time = line.time,
                               .row = std::to_string(++row),
                               .openid = line.openid,
                               .remark = G("张三, \"VIP\""),
                               .templateId = "TPL",
                               .outcome = word,
                               .errcode = replied ? "43004" : "",
                               .errmsg = G("出错了\r\n第二行"),
                               .msgid = ""}));
  }
}

std::string WritePush(const std::string& folder, std::time_t start, const char* titleUtf8, const char* id,
                      std::size_t count, const std::vector<Line>& lines) {
  PushRecord record = PushRecord::ForPush(folder, start, G(titleUtf8), id, count);
  EXPECT_TRUE(record.ok());
  Append(record, lines);
  return record.path();
}

std::string WriteSingleSends(const std::string& folder, std::time_t day, const std::vector<Line>& lines) {
  PushRecord record = PushRecord::ForSingleSends(folder, day);
  EXPECT_TRUE(record.ok());
  Append(record, lines);
  return record.path();
}

std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::vector<std::string> Utf8(const std::vector<Text>& texts) {
  std::vector<std::string> out;
  for (const Text& t : texts) out.push_back(text::GbkToUtf8(t));
  return out;
}

TEST(PushHistory, ListsEveryRecordNewestFirstWithItsCountsAndPassesOverTheRest) {
  test::TempDir dir;
  const std::string folder = PushRecordFolder(dir.Path("set.ini"));
  const std::string early = WritePush(folder, At(2, 9, 30, 5), "购买成功", "TPL-A", 6,
                                      {{"2026-01-02 09:30:06", "oA", "成功"},
                                       {"2026-01-02 09:30:06", "oB", "被拒绝"},
                                       {"2026-01-02 09:30:07", "oC", "成功"},
                                       {"2026-01-02 09:30:07", "oD", "未发送"},
                                       {"2026-01-02 09:30:08", "oE", "无应答"}});
  // The same second again, no title, nothing answered yet.
  const std::string again = WritePush(folder, At(2, 9, 30, 5), "", "TPL-B", 2, {});
  const std::string late =
      WritePush(folder, At(3, 8, 0, 0), "发货通知", "TPL-C", 1, {{"2026-01-03 08:00:01", "oA", "成功"}});
  // Single sends on the 2nd, the last after the second day's push began.
  const std::string single =
      WriteSingleSends(folder, At(2, 12, 0, 0),
                       {{"2026-01-02 12:00:00", "oA", "被拒绝"}, {"2026-01-03 09:00:00", "oA", "成功"}});

  // Not records: other names, a record's name on other contents, no plain file.
  test::WriteBytes(folder + "/notes.txt", "hello\r\n");
  test::WriteBytes(folder + "/2026-01-02_093005.csv.bak", test::ReadBytes(early));
  test::WriteBytes(folder + "/2026-01-04_单条 (1).csv", test::ReadBytes(single));
  test::WriteBytes(folder + "/2026-01-04_120000.csv", "openid,name\r\noX,x\r\n");
  test::WriteBytes(folder + "/2026-01-04_120001.csv", "\xEF\xBB\xBF");
  test::WriteBytes(folder + "/2026-01-04_120002.csv", "\xFF\xFE\x00\x01garbage");
  test::WriteBytes(folder + "/2026-01-04_单条.csv", "\xEF\xBB\xBF单条推送,yesterday\r\n");
  ASSERT_EQ(::mkdir((folder + "/2026-01-05_120000.csv").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo((folder + "/2026-01-05_120001.csv").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("nowhere", (folder + "/2026-01-05_120002.csv").c_str()), 0);

  const std::vector<PushRecordSummary> records = ListPushRecords(folder);
  struct Expected {
    std::string path;
    bool singleSends;
    const char* time;
    const char* title;
    const char* id;
    std::size_t count, sent, accepted, refused, notSent, noReply;
  } const expected[] = {
      {single, true, "2026-01-02", "", "", 0, 2, 1, 1, 0, 0},
      {late, false, "2026-01-03 08:00:00", "发货通知", "TPL-C", 1, 1, 1, 0, 0, 0},
      {again, false, "2026-01-02 09:30:05", "", "TPL-B", 2, 0, 0, 0, 0, 0},
      {early, false, "2026-01-02 09:30:05", "购买成功", "TPL-A", 6, 5, 2, 1, 1, 1},
  };
  ASSERT_EQ(records.size(), std::size(expected));
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Expected& e = expected[i];
    const PushRecordSummary& r = records[i];
    SCOPED_TRACE(e.path);
    EXPECT_EQ(r.path, e.path);
    EXPECT_EQ(r.singleSends, e.singleSends);
    EXPECT_EQ(r.time, G(e.time));
    EXPECT_EQ(r.templateTitle, G(e.title));
    EXPECT_EQ(r.templateId, e.id);
    EXPECT_EQ(r.count, e.count);
    EXPECT_EQ(r.sent, e.sent);
    EXPECT_EQ(r.accepted, e.accepted);
    EXPECT_EQ(r.refused, e.refused);
    EXPECT_EQ(r.notSent, e.notSent);
    EXPECT_EQ(r.noReply, e.noReply);
  }
  EXPECT_EQ(records[0].lastTime, "2026-01-03 09:00:00");

  EXPECT_TRUE(ListPushRecords(dir.Path("missing")).empty());
}

// A listing given the one before reads again only the files that changed.
TEST(PushHistory, AFileUnchangedSinceTheLastListingIsNotReadAgain) {
  test::TempDir dir;
  const std::string folder = PushRecordFolder(dir.Path("set.ini"));
  PushRecord record = PushRecord::ForPush(folder, At(2, 9, 30, 5), "", "TPL", 3);
  Append(record, {{"2026-01-02 09:30:06", "oA", "成功"}});
  std::vector<PushRecordSummary> known = ListPushRecords(folder);
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(known[0].sent, 1u);
  EXPECT_EQ(known[0].size, test::ReadBytes(record.path()).size());

  // What the last listing said stands while the file stays as it was.
  known[0].refused = 7;
  EXPECT_EQ(ListPushRecords(folder, known)[0].refused, 7u);
  // A line more: the file is read again.
  Append(record, {{"2026-01-02 09:30:07", "oB", "被拒绝"}});
  const std::vector<PushRecordSummary> again = ListPushRecords(folder, known);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].sent, 2u);
  EXPECT_EQ(again[0].refused, 1u);
  // A file gone is gone from the list.
  ASSERT_EQ(::unlink(record.path().c_str()), 0);
  EXPECT_TRUE(ListPushRecords(folder, again).empty());
}

TEST(PushHistory, NamesTheFollowersNotAcceptedByTheKindOfTheirLastLine) {
  test::TempDir dir;
  const std::string folder = PushRecordFolder(dir.Path("set.ini"));
  const struct {
    std::vector<Line> lines;
    std::vector<std::string> refused, notSent, noReply;
  } cases[] = {
      {{{"t", "oA", "成功"},
        {"t", "oB", "被拒绝"},
        {"t", "oC", "未发送"},
        {"t", "oD", "无应答"},
        {"t", "oE", "被拒绝"}},
       {"oB", "oE"},
       {"oC"},
       {"oD"}},
      // A follower sent to again counts by its last line, in that line's place.
      {{{"t", "oA", "被拒绝"},
        {"t", "oB", "成功"},
        {"t", "oC", "无应答"},
        {"t", "oA", "成功"},
        {"t", "oB", "被拒绝"},
        {"t", "oD", "未发送"},
        {"t", "oC", "未发送"}},
       {"oB"},
       {"oD", "oC"},
       {}},
      // An openid the record guards against spreadsheets is read without the guard.
      {{{"t", "-oA", "被拒绝"}, {"t", "+oB", "未发送"}}, {"-oA"}, {"+oB"}, {}},
      // Lines without an openid or with no outcome word are passed over.
      {{{"t", "", "被拒绝"}, {"t", "oA", "失败"}, {"t", "oB", "无应答"}}, {}, {}, {"oB"}},
      {{}, {}, {}, {}},
  };
  std::time_t day = At(10, 12, 0, 0);
  for (const auto& c : cases) {
    const std::string path = WriteSingleSends(folder, day, c.lines);
    day += 24 * 60 * 60;
    SCOPED_TRACE(path);
    const std::optional<UnsuccessfulFollowers> followers = ReadUnsuccessful(path);
    ASSERT_TRUE(followers.has_value());
    EXPECT_EQ(Utf8(followers->refused), c.refused);
    EXPECT_EQ(Utf8(followers->notSent), c.notSent);
    EXPECT_EQ(Utf8(followers->noReply), c.noReply);
    EXPECT_EQ(&followers->Of(PushOutcomeKind::kRefused), &followers->refused);
    EXPECT_EQ(&followers->Of(PushOutcomeKind::kNotSent), &followers->notSent);
    EXPECT_EQ(&followers->Of(PushOutcomeKind::kNoReply), &followers->noReply);
    EXPECT_TRUE(followers->Of(PushOutcomeKind::kAccepted).empty());
  }

  const std::string push = WritePush(folder, At(20, 8, 0, 0), "", "TPL", 3,
                                     {{"t", "oA", "无应答"}, {"t", "oB", "成功"}, {"t", "oC", "被拒绝"}});
  const std::optional<UnsuccessfulFollowers> followers = ReadUnsuccessful(push);
  ASSERT_TRUE(followers.has_value());
  EXPECT_EQ(Utf8(followers->refused), std::vector<std::string>{"oC"});
  EXPECT_EQ(Utf8(followers->noReply), std::vector<std::string>{"oA"});

  EXPECT_FALSE(ReadUnsuccessful(folder + "/2026-02-01_000000.csv").has_value());
  test::WriteBytes(folder + "/2026-02-01_000000.csv", "openid\r\noA\r\n");
  EXPECT_FALSE(ReadUnsuccessful(folder + "/2026-02-01_000000.csv").has_value());
}

// A kill can end the file anywhere in the line being written: the lines
// before it still count, the one cut short does not, and neither a
// character cut in two nor a quote left open spoils the rest.
TEST(PushHistory, ARecordCutShortReadsItsWholeLines) {
  test::TempDir dir;
  const std::string folder = PushRecordFolder(dir.Path("set.ini"));
  const std::vector<Line> lines = {{"2026-01-02 09:30:06", "oA", "被拒绝"},
                                   {"2026-01-02 09:30:07", "oB", "未发送"},
                                   {"2026-01-02 09:30:08", "oC", "被拒绝"}};
  for (const bool single : {false, true}) {
    SCOPED_TRACE(single ? "single sends" : "push");
    const std::string path = single ? WriteSingleSends(folder, At(2, 9, 0, 0), lines)
                                    : WritePush(folder, At(2, 9, 30, 5), "购买成功", "TPL", 3, lines);
    const std::string whole = test::ReadBytes(path);
    const std::string name = FileName(path);
    ASSERT_EQ(whole.substr(whole.size() - 2), "\r\n");
    // Where the last line begins: after the line end before the file's last one
    // that is not inside a quoted field (the errmsg holds a line break).
    const std::size_t lastLine = whole.rfind("2026-01-02 09:30:08");
    ASSERT_NE(lastLine, std::string::npos);
    for (std::size_t end = lastLine; end < whole.size(); ++end) {
      SCOPED_TRACE(end - lastLine);
      const std::string_view cut(whole.data(), end);
      const std::optional<PushRecordSummary> summary = SummarizePushRecord(name, cut);
      ASSERT_TRUE(summary.has_value());
      // The outcome comes before the errmsg's line break: from there on, the
      // line's outcome is known, though its errmsg is cut.
      const std::size_t outcomeKnown = whole.find("\r\n", whole.find("43004", lastLine)) + 2;
      const bool third = end >= outcomeKnown;
      EXPECT_EQ(summary->sent, third ? 3u : 2u);
      EXPECT_EQ(summary->refused, third ? 2u : 1u);
      EXPECT_EQ(summary->notSent, 1u);
      const std::optional<UnsuccessfulFollowers> followers = UnsuccessfulOfPushRecord(name, cut);
      ASSERT_TRUE(followers.has_value());
      EXPECT_EQ(followers->refused.size(), third ? 2u : 1u);
      EXPECT_EQ(Utf8(followers->notSent), std::vector<std::string>{"oB"});
    }
    const std::optional<PushRecordSummary> summary = SummarizePushRecord(name, whole);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->sent, 3u);
  }
}

TEST(PushHistory, ARecordIsKnownByItsNameAndItsFirstTwoLines) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string columns = "时间,序号,openid,备注,模板ID,结果,errcode,errmsg,msgid\r\n";
  const std::string pushTitle = bom + "开始时间,2026-01-02 03:04:05,模板,T,模板ID,TPL,人数,36\r\n";
  const std::string line = "2026-01-02 03:04:06,1,oA,,TPL,成功,0,ok,1\r\n";
  const struct {
    const char* name;
    std::string bytes;
    bool record;
  } cases[] = {
      {"2026-01-02_030405.csv", pushTitle + columns + line, true},
      {"2026-01-02_030405_2.csv", pushTitle + columns + line, true},
      {"2026-01-02_030405_17.csv", pushTitle + columns, true},
      {"2026-01-02_单条.csv", bom + "单条推送,2026-01-02\r\n" + columns + line, true},
      // Its name is no record's.
      {"2026-01-02_030405_100.csv", pushTitle + columns + line, false},
      {"2026-01-02_03040.csv", pushTitle + columns + line, false},
      {"2026-1-02_030405.csv", pushTitle + columns + line, false},
      {"2026-01-02_030405.CSV", pushTitle + columns + line, false},
      {"2026-01-02-030405.csv", pushTitle + columns + line, false},
      {"2026-01-02_单条.csv.tmp", bom + "单条推送,2026-01-02\r\n" + columns + line, false},
      // Its lines are not a record's.
      {"2026-01-02_030405.csv", "", false},
      {"2026-01-02_030405.csv", pushTitle, false},
      {"2026-01-02_030405.csv", pushTitle + "openid\r\n", false},
      {"2026-01-02_030405.csv",
       bom + "开始时间,2026-01-02 03:04:05,模板,T,模板ID,TPL,人数,many\r\n" + columns, false},
      {"2026-01-02_030405.csv", bom + "开始时间,2026-01-02 03:04:05\r\n" + columns, false},
      {"2026-01-02_030405.csv", bom + "单条推送,2026-01-02\r\n" + columns, false},
      {"2026-01-02_单条.csv", pushTitle + columns, false},
      {"2026-01-02_单条.csv", bom + "单条推送,today\r\n" + columns, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.bytes);
    EXPECT_EQ(SummarizePushRecord(c.name, c.bytes).has_value(), c.record);
    EXPECT_EQ(UnsuccessfulOfPushRecord(c.name, c.bytes).has_value(), c.record);
  }
}

}  // namespace
}  // namespace tplpush::account

namespace tplpush::account {
namespace {

// A push's journal: the plan (every recipient "未发送" with its message),
// the marks as messages go out, the outcomes; after a kill, read back.
class PushJournalRecord : public testing::Test {
 protected:
  // The plan for oA..oE, each message naming its recipient, written through
  // PushJournal; `lines` then follow as the push would write them.
  std::string WriteJournal(const std::vector<std::pair<const char*, const char*>>& lines) {
    PushRecord record = PushRecord::ForPush(folder_, At(4, 10, 0, 0), G("通知"), "TPL", 5);
    EXPECT_TRUE(record.ok());
    std::vector<PlannedMessage> planned;
    for (const char* openid : {"oA", "oB", "oC", "oD", "-oE"})
      planned.push_back(
          {.row = std::to_string(planned.size() + 1),
           .openid = openid,
           .remark = G("=备注, \"引号\""),
           .message = std::string(R"({"touser":")") + openid + R"(","data":{"first":{"value":"你好,\n"}}})"});
    PushJournal journal(record, "TPL", planned);
    EXPECT_TRUE(journal.WritePlan());
    PushJob job;
    job.recipients = journal.Recipients();
    PushEvents events;
    journal.Keep(events, job);
    for (const auto& [openid, what] : lines) {
      const auto at = std::find_if(job.recipients.begin(), job.recipients.end(),
                                   [&](const PushRecipient& r) { return r.openid == openid; });
      const std::size_t position = static_cast<std::size_t>(at - job.recipients.begin());
      if (std::string(what) == "sending") {
        events.sending({&*at});
      } else {
        const PushOutcomeKind kind = std::string(what) == "accepted"  ? PushOutcomeKind::kAccepted
                                     : std::string(what) == "refused" ? PushOutcomeKind::kRefused
                                     : std::string(what) == "notSent" ? PushOutcomeKind::kNotSent
                                                                      : PushOutcomeKind::kNoReply;
        events.recorded({.index = position,
                         .position = position,
                         .openid = at->openid,
                         .kind = kind,
                         .errcode = kind == PushOutcomeKind::kRefused ? 43004 : 0,
                         .errmsg = "x"});
      }
    }
    EXPECT_TRUE(journal.ok());
    return record.path();
  }

  test::TempDir dir_;
  std::string folder_ = PushRecordFolder(dir_.Path("set.ini"));
};

TEST_F(PushJournalRecord, EachFollowerStandsByItsLastLineAndTheOpenOnesAreCounted) {
  // oA accepted, oB refused, oC going out when the push was killed, oD not
  // sent, oE never started.
  const std::string path = WriteJournal({{"oA", "sending"},
                                         {"oB", "sending"},
                                         {"oC", "sending"},
                                         {"oA", "accepted"},
                                         {"oB", "refused"},
                                         {"oD", "sending"},
                                         {"oD", "notSent"}});
  const std::string bytes = test::ReadBytes(path);
  EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBF"));
  const std::optional<PushRecordSummary> summary = SummarizePushRecord(FileName(path), bytes);
  ASSERT_TRUE(summary.has_value());
  EXPECT_TRUE(summary->journal);
  EXPECT_EQ(summary->count, 5u);
  EXPECT_EQ(summary->sent, 4u);
  EXPECT_EQ(summary->accepted, 1u);
  EXPECT_EQ(summary->refused, 1u);
  EXPECT_EQ(summary->noReply, 1u) << "going out and never answered";
  EXPECT_EQ(summary->notSent, 1u);
  EXPECT_EQ(summary->open, 1u);

  const std::optional<UnsuccessfulFollowers> followers = ReadUnsuccessful(path);
  ASSERT_TRUE(followers.has_value());
  EXPECT_EQ(Utf8(followers->noReply), std::vector<std::string>{"oC"});
  // A follower never sent to is ticked as not sent.
  EXPECT_EQ(Utf8(followers->notSent), (std::vector<std::string>{"-oE", "oD"}));

  const std::optional<RecordedPush> push = ReadRecordedPush(path);
  ASSERT_TRUE(push.has_value());
  ASSERT_EQ(push->recipients.size(), 5u);
  const RecordedRecipient& e = push->recipients[4];
  EXPECT_EQ(e.openid, "-oE");
  EXPECT_EQ(e.row, "5");
  EXPECT_EQ(e.remark, G("=备注, \"引号\""));
  EXPECT_EQ(e.message, R"({"touser":"-oE","data":{"first":{"value":"你好,\n"}}})");
  EXPECT_FALSE(e.outcome.has_value());
  const auto openidsOf = [&](const std::vector<std::size_t>& positions) {
    std::vector<std::string> openids;
    for (const std::size_t i : positions) openids.push_back(push->recipients[i].openid);
    return openids;
  };
  EXPECT_EQ(openidsOf(push->ToContinue(false)), (std::vector<std::string>{"oD", "-oE"}));
  EXPECT_EQ(openidsOf(push->ToContinue(true)), (std::vector<std::string>{"oC", "oD", "-oE"}));

  // A continue appends to the same record: the last line decides.
  {
    PushRecord again = PushRecord::ForContinue(path);
    ASSERT_TRUE(again.ok()) << again.error();
    PushJournal journal(again, "TPL", ToContinue(*push, true));
    PushJob job;
    job.recipients = journal.Recipients();
    PushEvents events;
    journal.Keep(events, job);
    for (std::size_t i = 0; i < job.recipients.size(); ++i) {
      events.sending({&job.recipients[i]});
      EXPECT_EQ(events.body(job.recipients[i]), push->recipients[push->ToContinue(true)[i]].message);
      events.recorded({.index = i,
                       .position = i,
                       .openid = job.recipients[i].openid,
                       .kind = PushOutcomeKind::kAccepted,
                       .errcode = 0});
    }
  }
  const std::optional<RecordedPush> done = ReadRecordedPush(path);
  ASSERT_TRUE(done.has_value());
  EXPECT_TRUE(done->ToContinue(true).empty());
  const std::optional<PushRecordSummary> finished =
      SummarizePushRecord(FileName(path), test::ReadBytes(path));
  ASSERT_TRUE(finished.has_value());
  EXPECT_EQ(finished->open, 0u);
  EXPECT_EQ(finished->accepted, 4u);
  EXPECT_EQ(finished->refused, 1u);
}

// A kill may cut the plan or any later line anywhere: what was whole is
// read, and a continue first takes off the line cut short.
// Every row of an exported file as its cells, UTF-8: a workbook through the
// import's own reader, a CSV file with the guards against formulas taken off.
std::vector<std::vector<std::string>> ExportedRows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  const auto add = [&rows](std::vector<Text>& cells) {
    std::vector<std::string> row;
    for (Text& cell : cells) row.push_back(text::GbkToUtf8(cell));
    rows.push_back(std::move(row));
  };
  if (path.ends_with(".csv")) {
    ForEachCsvRecord(test::ReadBytes(path), [&](std::vector<Text>& cells, std::size_t) {
      for (Text& cell : cells) UnguardCsvField(cell);
      add(cells);
    });
  } else {
    Text error;
    std::optional<FollowerTable> table = ReadXlsxTable(path, error, std::nullopt);
    EXPECT_TRUE(table.has_value()) << text::GbkToUtf8(error);
    if (table)
      for (std::vector<Text>& cells : table->rows) add(cells);
  }
  return rows;
}

// One push out to a spreadsheet and read back: each recipient of the plan
// once, with the value its own message carried and its last outcome.
TEST_F(PushJournalRecord, APushExportsEachRecipientWithItsValuesAndLastOutcome) {
  const std::string path = WriteJournal({{"oA", "sending"},
                                         {"oB", "sending"},
                                         {"oC", "sending"},
                                         {"oA", "accepted"},
                                         {"oB", "refused"},
                                         {"oD", "sending"},
                                         {"oD", "notSent"}});
  const std::optional<RecordedPush> push = ReadRecordedPush(path);
  ASSERT_TRUE(push.has_value());
  for (const char* name : {"push.xlsx", "push.csv"}) {
    SCOPED_TRACE(name);
    const std::string out = dir_.Path(name);
    ASSERT_FALSE(WriteExportTable(out, PushTable(*push)));
    std::vector<std::vector<std::string>> rows = ExportedRows(out);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"序号", "openid", "备注", "first", "结果", "errcode",
                                                 "errmsg", "msgid", "时间"}));
    const std::string remark = "=备注, \"引号\"";
    for (std::vector<std::string>& row : rows) {
      ASSERT_LE(row.size(), 9u);
      row.resize(9);  // a sheet's row ends at its last cell
      EXPECT_EQ(row[8].empty(), row[1] == "-oE") << "the time of the last line, none for one never sent";
      row.resize(7);
    }
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                        rows[0],
                        {"1", "oA", remark, "你好,\n", "成功", "0", "x"},
                        {"2", "oB", remark, "你好,\n", "被拒绝", "43004", "x"},
                        {"3", "oC", remark, "你好,\n", "无应答，可能已送达", "", ""},
                        {"4", "oD", remark, "你好,\n", "未发送", "", "x"},
                        {"5", "-oE", remark, "你好,\n", "未发送", "", ""},
                    }));
  }
}

TEST_F(PushJournalRecord, ARecordCutAnywhereIsReadToItsLastWholeLineAndContinuedCleanly) {
  const std::string path = WriteJournal({{"oA", "sending"}, {"oA", "accepted"}, {"oB", "sending"}});
  const std::string whole = test::ReadBytes(path);
  const std::string name = FileName(path);
  const std::size_t planStart = whole.find("\r\n", whole.find("msgid")) + 2;
  std::size_t lastPlanned = 0;
  for (std::size_t end = planStart; end <= whole.size(); ++end) {
    const std::optional<RecordedPush> push = RecordedPushOf(name, std::string_view(whole).substr(0, end));
    ASSERT_TRUE(push.has_value()) << end;
    // The plan grows a whole line at a time.
    EXPECT_GE(push->recipients.size(), lastPlanned);
    lastPlanned = push->recipients.size();
    for (const RecordedRecipient& r : push->recipients) EXPECT_TRUE(r.message.ends_with("}}}")) << end;
  }
  EXPECT_EQ(lastPlanned, 5u);

  // Cut inside the last line, then continued.
  const std::size_t cut = whole.size() - 7;
  test::WriteBytes(path, whole.substr(0, cut));
  {
    PushRecord again = PushRecord::ForContinue(path);
    ASSERT_TRUE(again.ok()) << again.error();
    ASSERT_TRUE(again.Append({.time = "t",
                              .openid = "oB",
                              .templateId = "TPL",
                              .outcome = OutcomeWord(PushOutcomeKind::kAccepted)}));
  }
  const std::optional<RecordedPush> push = ReadRecordedPush(path);
  ASSERT_TRUE(push.has_value());
  ASSERT_EQ(push->recipients.size(), 5u);
  EXPECT_EQ(push->recipients[0].outcome, PushOutcomeKind::kAccepted);
  EXPECT_EQ(push->recipients[1].outcome, PushOutcomeKind::kAccepted);
  EXPECT_FALSE(push->recipients[2].outcome.has_value());
}

TEST(PushJournalNotWritten, ARecordThatCannotBeWrittenIsNotOk) {
  test::TempDir dir;
  const std::string folder = dir.Path("推送记录");
  ASSERT_EQ(::mkdir(folder.c_str(), 0500), 0);
  PushRecord record = PushRecord::ForPush(folder, At(4, 10, 0, 0), "", "TPL", 1);
  if (::geteuid() != 0) {
    EXPECT_FALSE(record.ok());
    EXPECT_FALSE(record.error().empty());
  }
  // A plain file where the folder should be.
  test::WriteBytes(dir.Path("plain"), "x");
  EXPECT_FALSE(PushRecord::ForPush(dir.Path("plain"), At(4, 10, 0, 0), "", "TPL", 1).ok());
  EXPECT_FALSE(PushRecord::ForContinue(dir.Path("missing.csv")).ok());
}

// The same openid given twice in a recipient list is sent to once, in its
// first place.
TEST(FirstOfEachOpenid, KeepsTheFirstPlaceOfEach) {
  std::size_t repeated = 0;
  EXPECT_EQ(FirstOfEachOpenid({"a", "b", "a", "c", "b", "a"}, repeated), (std::vector<std::size_t>{0, 1, 3}));
  EXPECT_EQ(repeated, 3u);
  EXPECT_EQ(FirstOfEachOpenid({"a", "b"}, repeated), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(repeated, 0u);
}

}  // namespace
}  // namespace tplpush::account
