// The command line of tplpush-push read into data, the language chosen by
// the locale, and the progress and summary texts.
#include "push/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "push/progress.h"
#include "push/summary.h"
#include "push/words.h"

namespace tplpush::push {
namespace {

using Args = std::vector<std::string>;
const Words kEnglish{};

// Each accepted command line is paired with a check on what it produced. The check is a plain
// function pointer, so the captureless lambdas in the table convert to it implicitly.
struct GoodCase {
  Args args;
  void (*check)(const Options&);
};

// Options can be given both as "--name value" and as "--name=value", and the cases below mix the
// two forms.
TEST(PushOptionsTest, ReadsEveryOption) {
  const GoodCase cases[] = {
      {{"--template", "T1", "--to", "all"},
       [](const Options& o) {
         EXPECT_EQ(o.templateId, "T1");
         EXPECT_FALSE(o.templateTitle);
         EXPECT_EQ(o.recipients, RecipientsKind::kAll);
         EXPECT_FALSE(o.dryRun || o.yes || o.json);
       }},
      {{"--template-title", "购买成功通知", "--to", "tag:VIP客户"},
       [](const Options& o) {
         EXPECT_EQ(o.templateTitle, "购买成功通知");
         EXPECT_EQ(o.recipients, RecipientsKind::kTag);
         EXPECT_EQ(o.to, "tag:VIP客户");
       }},
      {{"--template=T", "--to=file:/tmp/a b.csv"},
       [](const Options& o) {
         EXPECT_EQ(o.recipients, RecipientsKind::kFile);
         // After "--to=" the whole rest of the argument is the value, so the space inside the path
         // survives.
         EXPECT_EQ(o.to, "/tmp/a b.csv");
       }},
      {{"--template=T", "--to=file:/tmp/名单.xlsx", "--sheet", "二月 名单"},
       [](const Options& o) {
         EXPECT_EQ(o.recipients, RecipientsKind::kFile);
         EXPECT_EQ(o.sheet, "二月 名单");
       }},
      {{"--template", "T", "--to", "openid:oA,,oB,"},
       [](const Options& o) {
         EXPECT_EQ(o.recipients, RecipientsKind::kOpenids);
         // The openid list is split on commas and empty pieces are dropped, so "oA,,oB," yields
         // just two ids.
         EXPECT_EQ(o.openids, (std::vector<std::string>{"oA", "oB"}));
       }},
      {{"--template", "T", "--to", "all", "--set", "first=a=b", "--set", "thing2=${姓名}", "--set",
        "remark="},
       [](const Options& o) {
         ASSERT_EQ(o.values.size(), 3u);
         // --set splits only at the first '=', so "first=a=b" keeps "a=b" as the value. An empty
         // value, as in "remark=", is accepted, and the values keep the order they were given in.
         EXPECT_EQ(o.values[0], (std::pair<std::string, std::string>{"first", "a=b"}));
         EXPECT_EQ(o.values[1], (std::pair<std::string, std::string>{"thing2", "${姓名}"}));
         EXPECT_EQ(o.values[2], (std::pair<std::string, std::string>{"remark", ""}));
       }},
      {{"--template", "T", "--to", "all", "--config", "/x/set.ini", "--record", "/r", "--connections", "32",
        "--dry-run", "--yes", "--json"},
       [](const Options& o) {
         EXPECT_EQ(o.config, "/x/set.ini");
         EXPECT_EQ(o.record, "/r");
         EXPECT_EQ(o.connections, 32);
         EXPECT_TRUE(o.dryRun && o.yes && o.json);
       }},
      {{"--message", "周五 提醒", "--to", "all", "--set", "remark=x"},
       [](const Options& o) {
         EXPECT_EQ(o.message, "周五 提醒");
         // --message takes the place of a template, so neither template field is set and no
         // message subcommand is chosen.
         EXPECT_FALSE(o.templateId || o.templateTitle);
         EXPECT_EQ(o.messageAction, MessageAction::kNone);
       }},
      {{"message", "save", "周五", "--template", "T", "--set", "first=a", "--config", "/x/set.ini"},
       [](const Options& o) {
         // The word "message" as the first argument selects the subcommand. The positional word
         // after the action becomes the message's name, and template, values and config are still
         // read around it.
         EXPECT_EQ(o.messageAction, MessageAction::kSave);
         EXPECT_EQ(o.messageName, "周五");
         EXPECT_EQ(o.templateId, "T");
         EXPECT_EQ(o.values.size(), 1u);
         EXPECT_EQ(o.config, "/x/set.ini");
       }},
      {{"message", "list", "--account", "家长号"},
       [](const Options& o) {
         EXPECT_EQ(o.messageAction, MessageAction::kList);
         EXPECT_EQ(o.account, "家长号");
       }},
      {{"message", "remove", "x", "--config", "c"},
       [](const Options& o) {
         EXPECT_EQ(o.messageAction, MessageAction::kRemove);
         EXPECT_EQ(o.messageName, "x");
       }},
      {{"--help"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
      {{"--version"}, [](const Options& o) { EXPECT_TRUE(o.version); }},
  };
  for (const GoodCase& c : cases) {
    std::string error;
    const std::optional<Options> options = ParseOptions(c.args, kEnglish, error);
    // c.args[0] labels a failing case, which relies on every case having at least one argument.
    ASSERT_TRUE(options) << c.args[0] << ": " << error;
    c.check(*options);
  }
}

// errorHas is a fragment that must appear somewhere in the error text, not the whole message.
struct BadCase {
  Args args;
  std::string errorHas;
};

// An empty --template still counts as giving a template, which gives "one template". --connections
// must be a whole number from 1 to 32, so "4x" fails like 0 and 33. Flag options such as --dry-run
// refuse an "=value".
TEST(PushOptionsTest, RefusesMistakesSayingWhat) {
  const BadCase cases[] = {
      {{"--to", "all"}, "no template"},
      {{"--template", "T"}, "no recipients"},
      {{"--template", "T", "--template-title", "U", "--to", "all"}, "one template"},
      {{"--template", "", "--to", "all"}, "one template"},
      {{"--template", "T", "--to", "everyone"}, "--to takes"},
      {{"--template", "T", "--to", "tag:"}, "--to takes"},
      {{"--template", "T", "--to", "openid:,,"}, "--to takes"},
      {{"--template", "T", "--to", "all", "--to", "all"}, "once"},
      {{"--template", "T", "--to", "all", "--set", "novalue"}, "KEY=VALUE"},
      {{"--template", "T", "--to", "all", "--set", "=v"}, "KEY=VALUE"},
      {{"--template", "T", "--to", "all", "--connections", "0"}, "1 to 32"},
      {{"--template", "T", "--to", "all", "--connections", "33"}, "1 to 32"},
      {{"--template", "T", "--to", "all", "--connections", "4x"}, "1 to 32"},
      {{"--template", "T", "--to", "all", "--config"}, "needs a value"},
      {{"--template", "T", "--to", "all", "--dry-run=1"}, "takes no value"},
      {{"--template", "T", "--to", "all", "--fast"}, "unknown option"},
      {{"--template", "T", "--to", "all", "--sheet", "S"}, "--sheet goes with --to file"},
      {{"--template", "T", "--to", "file:a.xlsx", "--sheet="}, "sheet's name"},
      {{"--message", "a", "--message", "b", "--to", "all"}, "one saved message"},
      {{"--message", "a"}, "no recipients"},
      {{"--message", "a", "--export", "x.csv", "--to", "all"}, "give no --message"},
      {{"--resume", "r.csv", "--message", "a"}, "--resume takes"},
      {{"message"}, "message takes save NAME, list or remove NAME"},
      {{"message", "rename", "a"}, "message takes"},
      {{"message", "save"}, "needs a message's name"},
      {{"message", "save", "--template", "T"}, "needs a message's name"},
      {{"message", "save", "a"}, "needs a template"},
      {{"message", "save", "a", "--template", "T", "--to", "all"}, "message save takes"},
      {{"message", "list", "--template", "T"}, "take only --config"},
      {{"message", "remove", "a", "--set", "first=x"}, "take only --config"},
  };
  for (const BadCase& c : cases) {
    std::string error;
    // The expected fragment is streamed into the message so a failure shows which case wrongly
    // parsed.
    EXPECT_FALSE(ParseOptions(c.args, kEnglish, error)) << c.errorHas;
    EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
  }
}

// The cases show the order of precedence: LC_ALL wins over LC_MESSAGES, which wins over LANG, and
// an empty string is skipped like an unset variable. Thus "C" in LC_ALL overrides a Chinese LANG,
// and an English LC_ALL hides a Chinese LC_MESSAGES. Both zh_TW and the GB18030 encoding count as
// Chinese, and with nothing set the wording is English.
TEST(PushOptionsTest, SpeaksChineseInAChineseLocale) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    bool chinese;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false},          {nullptr, nullptr, "zh_CN.UTF-8", true},
      {"C", nullptr, "zh_CN.UTF-8", false},        {"", "zh_TW.UTF-8", "en_US.UTF-8", true},
      {"en_GB.UTF-8", "zh_CN.UTF-8", "zh", false}, {nullptr, "", "zh_CN.GB18030", true},
  };
  for (const Case& c : cases) EXPECT_EQ(WordsFor(c.lcAll, c.lcMessages, c.lang).chinese, c.chinese) << c.lang;

  std::string error;
  // The same mistake as the "no template" case, but with Chinese wording the error comes out in
  // Chinese.
  EXPECT_FALSE(ParseOptions({"--to", "all"}, Words{true}, error));
  EXPECT_NE(error.find("没有指定模板"), std::string::npos) << error;
}

TEST(PushProgressTest, LineShowsCountRateAndTimeLeft) {
  // The bar is 20 cells, so each '#' stands for 5 percent. With nothing done, no rate or time is
  // shown. At 50 of 100 after 4 s the rate is 12.5/s, and the remaining 50 take 50 / 12.5 = 4 s,
  // which prints "0:04". At 100 of 100 after 10 s the rate is 10.0/s and the time left is 0:00.
  EXPECT_EQ(Progress::Line(0, 100, std::chrono::seconds(0), kEnglish), "[                    ] 0/100");
  EXPECT_EQ(Progress::Line(50, 100, std::chrono::seconds(4), kEnglish),
            "[##########          ] 50/100  12.5/s, 0:04 left");
  EXPECT_EQ(Progress::Line(100, 100, std::chrono::seconds(10), kEnglish),
            "[####################] 100/100  10.0/s, 0:00 left");
}

TEST(PushProgressTest, LogGetsALineATenth) {
  std::ostringstream out;
  // The false argument selects log output. Over 35 updates plus Finish the output holds exactly
  // ten newline-ended lines, one per tenth of the total, and the final count "35/35" is among
  // them.
  Progress progress(out, false, 35, kEnglish);
  for (std::size_t done = 1; done <= 35; ++done) progress.Update(done);
  progress.Finish();
  std::size_t lines = 0;
  for (const char c : out.str()) lines += c == '\n';
  EXPECT_EQ(lines, 10u) << out.str();
  EXPECT_NE(out.str().find("35/35"), std::string::npos);
}

TEST(PushProgressTest, TerminalRedrawsOneLineAtMostTenTimesASecond) {
  std::ostringstream out;
  // A default time_point gives a fixed start, and each Update is handed its own time, so the test
  // never reads the real clock.
  const Progress::Clock::time_point start{};
  Progress progress(out, true, 1000, kEnglish, start);
  // A reply each millisecond: a redraw every 100 ms, and the last one always.
  for (std::size_t done = 1; done <= 1000; ++done)
    progress.Update(done, start + std::chrono::milliseconds(done));
  progress.Finish();
  const std::string text = out.str();
  // Every redraw starts with '\r' to overwrite the same terminal line, giving 11 in all, while the
  // single '\n' comes only from Finish.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 11) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  // "\033[K" clears what is left of a longer earlier line. 1000 replies in 1 s gives the rate of
  // 1000.0/s.
  EXPECT_TRUE(text.ends_with("\r[####################] 1000/1000  1000.0/s, 0:00 left\033[K\n")) << text;
}

TEST(PushSummaryTest, LineAndJsonCountEveryOutcome) {
  Summary summary;
  using account::PushOutcomeKind;
  // "sent" counts every added outcome, not-sent and no-reply included, so 2 + 3 + 1 + 1 = 7.
  summary.Add({.kind = PushOutcomeKind::kAccepted});
  summary.Add({.kind = PushOutcomeKind::kAccepted});
  // Refusals are grouped by errcode: 43004 is added twice, so it shows "× 2" in the line and 2 in
  // the JSON.
  summary.Add({.kind = PushOutcomeKind::kRefused, .errcode = 43004});
  summary.Add({.kind = PushOutcomeKind::kRefused, .errcode = 47003});
  summary.Add({.kind = PushOutcomeKind::kRefused, .errcode = 43004});
  summary.Add({.kind = PushOutcomeKind::kNotSent});
  summary.Add({.kind = PushOutcomeKind::kNoReply});
  summary.stop = account::PushStop::kQuotaUsedUp;
  // The quotes in the record path are printed as they are in the line but escaped as \" in the
  // JSON, and the quota stop is written as "quota" there.
  summary.record = "/r/\"a\".csv";
  EXPECT_EQ(SummaryLine(summary, kEnglish),
            "sent 7: accepted 2, refused 3 (43004 × 2, 47003 × 1), not sent 1, no reply (may have arrived) "
            "1; stopped: the day's "
            "quota is used up; record /r/\"a\".csv");
  EXPECT_EQ(SummaryJson(summary),
            R"({"sent":7,"accepted":2,"refused":{"43004":2,"47003":1},"not_sent":1,"no_reply":1,)"
            R"("stopped":"quota","record":"/r/\"a\".csv"})");
}

}  // namespace
}  // namespace tplpush::push
