// tplpush-push with several accounts, run as a child process against two
// tplpush-sandbox platforms of different AppIds (each also plays its relay):
// accounts made, listed and removed from the command line, and each push
// reaching the platform of the account it names with that account's token.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "store/accounts.h"
#include "store/settings_file.h"
#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_mode.h"
#include "tests/support/sandbox_fixture.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace tplpush::test {
namespace {

using store::SettingsFile;

// Both sandbox accounts declare a template with this id, so the same --template works whichever
// account a push names.
constexpr char kTemplateId[] = "TPL-ACC";
// The second platform's account: another AppId, its own followers.
constexpr char kSecondAppId[] = "wx2222333344445555";
// Must equal the secret inside kSecondAccount, which the second sandbox is started with; AddSecond
// gives it on standard input, and the first test reads it back from the new account's own set.ini.
constexpr char kSecondSecret[] = "00112233445566778899aabbccddeeff";
// Two followers, so a push to "all" on this account yields exactly two messages on the second
// platform.
constexpr char kSecondAccount[] = R"({"appid": "wx2222333344445555",
  "secret": "00112233445566778899aabbccddeeff",
  "followers": [{"openid": "oSECOND1"}, {"openid": "oSECOND2"}],
  "templates": [{"template_id": "TPL-ACC", "title": "通知", "content": "{{first.DATA}}"}]})";
// Its AppId and secret match what SetUp writes into the base set.ini, so the default account talks
// to the first sandbox; one follower makes "all" yield one message.
constexpr char kFirstAccount[] = R"({"appid": "wx1111222233334444",
  "secret": "ffeeddccbbaa00112233445566778899",
  "followers": [{"openid": "oFIRST1"}],
  "templates": [{"template_id": "TPL-ACC", "title": "通知", "content": "{{first.DATA}}"}]})";

// What one run of tplpush-push left: status stays -1 unless the child is stopped, out holds stdout
// line by line and err the whole stderr file.
struct CommandRun {
  int status = -1;
  std::vector<std::string> out;
  std::string err;
};

class AccountCommandTest : public testing::Test {
 protected:
  // Runs once for the whole suite: both sandboxes live across tests, and each is started with its
  // own account file written into the shared temp folder.
  static void SetUpTestSuite() {
    dir_ = new TempDir("tplpush-account-test");
    first_ = new SandboxProcess;
    second_ = new SandboxProcess;
    ASSERT_TRUE(first_->StartTls({"--account", dir_->File("first.json", kFirstAccount)})) << first_->Error();
    ASSERT_TRUE(second_->StartTls({"--account", dir_->File("second.json", kSecondAccount)}))
        << second_->Error();
  }
  // Deletes in the reverse order of creation, the temp folder last so the sandboxes' files are
  // still there while they shut down.
  static void TearDownTestSuite() {
    delete second_;
    delete first_;
    delete dir_;
  }
  // Each test starts from empty sandboxes and a fresh cfg folder holding only the base set.ini, so
  // accounts added by an earlier test never leak in.
  void SetUp() override {
    ASSERT_TRUE(first_->Reset());
    ASSERT_TRUE(second_->Reset());
    // The whole tree goes, including any 账号 subfolder made by AddSecond; mkdir then recreates cfg
    // with owner-only rights.
    RemoveTree(dir_->Path("cfg"));
    ::mkdir(dir_->Path("cfg").c_str(), 0700);
    base_ = dir_->Path("cfg/set.ini");
    // The single account of an earlier version: the first platform.
    SettingsFile::WriteAt(base_, "Server", "api", first_->BaseUrl());
    // The relay and the API both point at the first sandbox, which plays both roles.
    SettingsFile::WriteAt(base_, "Server", "relay", first_->BaseUrl());
    SettingsFile::WriteAt(base_, "Server", "ca", first_->CaFile());
    SettingsFile::WriteAt(base_, "Appid", "appid", "wx1111222233334444");
    SettingsFile::WriteSecretAt(base_, "Secret", "secret", "ffeeddccbbaa00112233445566778899");
    // A fixed locale keeps the program's stderr text, which the tests search, independent of the
    // caller's environment.
    setenv("LC_ALL", "C", 1);
  }

  // tplpush-push with `args` and --config, its standard input read from
  // `input` (a file's content), to its end.
  CommandRun Push(std::vector<std::string> args, const std::string& input = "") {
    // --config always goes last, after the subcommand and its options.
    args.insert(args.end(), {"--config", base_});
    // The input is written to the same stdin.txt on each call, overwriting the previous one.
    const std::string in = dir_->File("stdin.txt", input);
    // The shell script takes $0 as the program and $1 as the input file, shifts the file off and
    // execs the program on the rest with stdin redirected; e.g. sh -c SCRIPT PROGRAM stdin.txt
    // account list --config set.ini runs PROGRAM account list --config set.ini < stdin.txt.
    args.insert(args.begin(), {"-c", "in=$1; shift; exec \"$0\" \"$@\" < \"$in\"", TPLPUSH_PUSH_PROGRAM, in});
    CommandRun run;
    ChildProcess child;
    const std::string errFile = dir_->Path("stderr.txt");
    EXPECT_TRUE(child.Start("/bin/sh", args, errFile));
    // Collects stdout until ReadLine yields nothing, either at end of output or after 30 seconds
    // without a line.
    while (const std::optional<std::string> line = child.ReadLine(std::chrono::seconds(30)))
      run.out.push_back(*line);
    // Stop must come after the read loop so the exit status is that of a finished child.
    run.status = child.Stop();
    run.err = ReadBytes(errFile);
    return run;
  }

  // Adds the second platform under `name` (家长 by default) with its relay, API and CA; the secret
  // is read from stdin and ends with a newline.
  CommandRun AddSecond(const std::string& name = "家长") {
    return Push({"account", "add", name, "--appid", kSecondAppId, "--relay", second_->BaseUrl(), "--api",
                 second_->BaseUrl(), "--ca", second_->CaFile()},
                std::string(kSecondSecret) + "\n");
  }

  // The token of each accepted message's request, in order.
  static std::vector<std::string> SendTokens(const SandboxProcess& sandbox) {
    // Extracts the access_token value from each send request's query; the offset 13 is the length
    // of "access_token=". E.g. "access_token=abc&x=1" gives at 0, '&' at 16, so 16-0-13 = 3
    // characters "abc"; with no '&' the length is huge and substr takes the rest; with no token
    // the entry is empty.
    std::vector<std::string> tokens;
    for (const auto& request : sandbox.Requests("/cgi-bin/message/template/send")) {
      const std::string query = request["query"].get<std::string>();
      const std::size_t at = query.find("access_token=");
      tokens.push_back(at == std::string::npos ? std::string()
                                               : query.substr(at + 13, query.find('&', at) - at - 13));
    }
    return tokens;
  }

  // Shared by every test of the suite; owned here and freed in TearDownTestSuite.
  static TempDir* dir_;
  static SandboxProcess* first_;
  static SandboxProcess* second_;
  // Path of the base set.ini, rebuilt by each SetUp.
  std::string base_;
};

TempDir* AccountCommandTest::dir_ = nullptr;
SandboxProcess* AccountCommandTest::first_ = nullptr;
SandboxProcess* AccountCommandTest::second_ = nullptr;

TEST_F(AccountCommandTest, AddListAndRemoveKeepTheSecretPrivateAndTheBaseFileAsItWas) {
  // Snapshot of the base file's bytes, compared after adding and after removing.
  const std::string before = ReadBytes(base_);
  const CommandRun added = AddSecond();
  ASSERT_EQ(added.status, 0) << added.err;
  // An account's own settings live under cfg/账号/<name>/set.ini.
  const std::string own = dir_->Path("cfg/账号/家长/set.ini");
  EXPECT_EQ(ModeOf(dir_->Path("cfg/账号")), 0700u);
  EXPECT_EQ(ModeOf(dir_->Path("cfg/账号/家长")), 0700u);
  EXPECT_EQ(ModeOf(own), 0600u);
  EXPECT_EQ(SettingsFile::ReadAt(own, "Secret", "secret"), kSecondSecret);
  EXPECT_EQ(SettingsFile::ReadAt(own, "Appid", "appid"), kSecondAppId);
  EXPECT_EQ(SettingsFile::ReadAt(own, "Server", "api"), second_->BaseUrl());
  EXPECT_EQ(ReadBytes(base_), before) << "adding an account leaves the base file alone";
  // Exactly one line of output, and no line may carry the secret.
  EXPECT_EQ(added.out.size(), 1u);
  for (const std::string& line : added.out) EXPECT_EQ(line.find(kSecondSecret), std::string::npos);

  // The default account is listed first as 默认, then the added one.
  EXPECT_EQ(Push({"account", "list"}).out, (std::vector<std::string>{"默认", "家长"}));
  const CommandRun again = AddSecond();
  // Adding a name that exists fails with 1, not with the usage status 64.
  EXPECT_EQ(again.status, 1) << again.err;

  // Refused before anything is made.
  const struct {
    std::vector<std::string> args;
    std::string input;
  } refused[] = {
      {{"account", "add", "no-secret", "--appid", "wx1"}, ""},
      {{"account", "add", "empty-secret", "--appid", "wx1"}, "\n"},
      {{"account", "add", "no-appid"}, "s\n"},
      {{"account", "add", "../out", "--appid", "wx1"}, "s\n"},
      {{"account", "add", "a/b", "--appid", "wx1"}, "s\n"},
      {{"account", "add", "..", "--appid", "wx1"}, "s\n"},
      {{"account", "add", "bad-relay", "--appid", "wx1", "--relay", "ftp://x"}, "s\n"},
      {{"account", "remove", "没有"}, ""},
      {{"account", "remove", "默认"}, ""},
      {{"account", "rename", "家长"}, ""},
  };
  for (const auto& c : refused) {
    const CommandRun run = Push(c.args, c.input);
    // Every case has at least three arguments, so the message names the subcommand and its first
    // operand.
    EXPECT_EQ(run.status, 64) << c.args[1] << " " << (c.args.size() > 2 ? c.args[2] : "") << ": " << run.err;
  }
  // After all refusals the accounts are still exactly the two.
  EXPECT_EQ(Push({"account", "list"}).out, (std::vector<std::string>{"默认", "家长"}));
  struct stat st {};
  // No "out" entry may appear in the temp folder.
  EXPECT_NE(::stat(dir_->Path("out").c_str(), &st), 0);

  const CommandRun removed = Push({"account", "remove", "家长"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(Push({"account", "list"}).out, std::vector<std::string>{"默认"});
  // Removing an account deletes its whole folder, and the base file stays byte for byte the same.
  EXPECT_NE(::stat(dir_->Path("cfg/账号/家长").c_str(), &st), 0);
  EXPECT_EQ(ReadBytes(base_), before);
}

TEST_F(AccountCommandTest, EachPushReachesItsOwnAccountsPlatformWithItsOwnToken) {
  ASSERT_EQ(AddSecond().status, 0);
  const std::string own = dir_->Path("cfg/账号/家长/set.ini");

  // --account 家长: the second platform only, with the token kept in 家长's set.ini.
  const CommandRun second =
      Push({"--account", "家长", "--template", kTemplateId, "--set", "first=Hi", "--to", "all", "--json"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second_->Messages().size(), 2u);
  EXPECT_EQ(first_->Messages().size(), 0u);
  // The token fetched for 家长 is stored in that account's set.ini, and each send request must have
  // carried it.
  const std::string secondToken = SettingsFile::ReadAt(own, "Token", "token");
  ASSERT_FALSE(secondToken.empty());
  EXPECT_EQ(SendTokens(*second_), (std::vector<std::string>{secondToken, secondToken}));
  EXPECT_EQ(SettingsFile::ReadAt(base_, "Token", "token"), "") << "the default account's file gets no token";
  // The record goes to the account's own folder.
  const nlohmann::json summary = nlohmann::json::parse(second.out.at(0));
  EXPECT_TRUE(summary["record"].get<std::string>().starts_with(dir_->Path("cfg/账号/家长/推送记录/")))
      << summary;

  // No --account: the one the window used last, 默认 until it chose another.
  const CommandRun first = Push({"--template", kTemplateId, "--set", "first=Hi", "--to", "all"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first_->Messages().size(), 1u);
  EXPECT_EQ(second_->Messages().size(), 2u);
  const std::string firstToken = SettingsFile::ReadAt(base_, "Token", "token");
  EXPECT_EQ(SendTokens(*first_), std::vector<std::string>{firstToken});
  // Each account fetches its own token from its own relay, so the two must differ.
  EXPECT_NE(firstToken, secondToken);

  // Stores 家长, converted to GBK, in the base file as the current account; pushes without --account
  // now go to the second platform.
  ASSERT_TRUE(store::SetCurrentAccount(base_, text::Utf8ToGbk("家长")));
  // Clears the second sandbox's count so the next message can be counted alone.
  ASSERT_TRUE(second_->Reset());
  const CommandRun chosen = Push({"--template", kTemplateId, "--set", "first=Hi", "--to", "openid:oSECOND1"});
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(second_->Messages().size(), 1u);
  EXPECT_EQ(first_->Messages().size(), 1u);
  // An explicit --account 默认 overrides the stored choice of 家长.
  const CommandRun named =
      Push({"--account", "默认", "--template", kTemplateId, "--set", "first=Hi", "--to", "openid:oFIRST1"});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(first_->Messages().size(), 2u);
}

// A saved message is stored in its account's 消息 folder and is listed and usable only under that
// account.
TEST_F(AccountCommandTest, SavedMessagesBelongToTheirAccount) {
  ASSERT_EQ(AddSecond().status, 0);
  const CommandRun saved =
      Push({"message", "save", "周五", "--account", "家长", "--template", kTemplateId, "--set", "first=Hi"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(Push({"message", "list", "--account", "家长"}).out, std::vector<std::string>{"周五"});
  EXPECT_EQ(Push({"message", "list"}).out, std::vector<std::string>{}) << "默认 has none";
  struct stat st {};
  EXPECT_EQ(::stat(dir_->Path("cfg/账号/家长/消息/周五.txt").c_str(), &st), 0);
  const CommandRun pushed = Push({"--account", "家长", "--message", "周五", "--to", "openid:oSECOND2"});
  ASSERT_EQ(pushed.status, 0) << pushed.err;
  EXPECT_EQ(second_->Messages().size(), 1u);
  EXPECT_EQ(first_->Messages().size(), 0u);
  // An unknown account name is a usage error here too.
  EXPECT_EQ(Push({"message", "list", "--account", "没有"}).status, 64);
}

TEST_F(AccountCommandTest, AnUnknownAccountIsAUsageErrorThatListsTheAccounts) {
  ASSERT_EQ(AddSecond().status, 0);
  // A name that does not exist, one that climbs out of the accounts folder, and a byte that is not
  // valid text all fail with 64, and stderr lists both existing accounts.
  for (const std::string& name : {std::string("没有"), std::string("../家长"), std::string("\xff")}) {
    const CommandRun run = Push({"--account", name, "--template", kTemplateId, "--to", "all"});
    EXPECT_EQ(run.status, 64) << run.err;
    EXPECT_NE(run.err.find("默认"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("家长"), std::string::npos) << run.err;
  }
  // The account the window used last, removed since: no other account
  // stands in for it.
  ASSERT_TRUE(store::SetCurrentAccount(base_, text::Utf8ToGbk("家长")));
  ASSERT_EQ(Push({"account", "remove", "家长"}).status, 0);
  const CommandRun removed = Push({"--template", kTemplateId, "--set", "first=Hi", "--to", "all"});
  EXPECT_EQ(removed.status, 64) << removed.err;
  EXPECT_NE(removed.err.find("家长"), std::string::npos) << removed.err;
  EXPECT_EQ(first_->Messages().size() + second_->Messages().size(), 0u);
  // Not even a token is fetched: neither sandbox saw any request.
  EXPECT_EQ(first_->Requests().size() + second_->Requests().size(), 0u) << "nothing asked of a platform";
  // Naming the default explicitly still works after the failure.
  EXPECT_EQ(Push({"--account", "默认", "--template", kTemplateId, "--set", "first=Hi", "--to", "all"}).status,
            0);
}

}  // namespace
}  // namespace tplpush::test
