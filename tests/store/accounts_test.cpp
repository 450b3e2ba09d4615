// Several accounts beside one set.ini: which names are refused, where each
// account's set.ini lives, and adding, choosing, renaming and removing
// accounts on a real folder. The base file of a single account stays as
// the user has it.
#include "store/accounts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "store/settings_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace tplpush::store {
namespace {

// Converts a UTF-8 literal of this source into Text with text::Utf8ToGbk, the form the account
// functions take.
Text G(const std::string& utf8) { return text::Utf8ToGbk(utf8); }

TEST(AccountNameTest, RefusesNamesThatCouldLeaveTheAccountsFolderOrHideInIt) {
  // 40 ASCII letters and 40 Han characters both pass, but 41 of either is too long. Han characters
  // take more bytes each, so the limit counts characters, not bytes.
  const std::string forty(40, 'a');
  const std::string fortyHan = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "号";
    return s;
  }();
  // Rules the table shows: a leading dot is kDots even when a slash follows ("../x"), whereas
  // "x/.." is kSlash. Tab, LF, 0 and \x7f bytes are kControl, as is the converted U+0085. Bytes
  // that do not form text are kNotText. 默认 is kReserved.
  const struct {
    Text name;
    AccountNameFault fault;
  } cases[] = {
      {G("家长"), AccountNameFault::kNone},
      {G("school-1 家长会"), AccountNameFault::kNone},
      {G("书包🎒"), AccountNameFault::kNone},
      {G(forty), AccountNameFault::kNone},
      {G(fortyHan), AccountNameFault::kNone},
      {G("a.."), AccountNameFault::kNone},
      {"", AccountNameFault::kEmpty},
      {".", AccountNameFault::kDots},
      {"..", AccountNameFault::kDots},
      {".hidden", AccountNameFault::kDots},
      {"a/b", AccountNameFault::kSlash},
      {"../x", AccountNameFault::kDots},
      {"x/..", AccountNameFault::kSlash},
      {"/etc", AccountNameFault::kSlash},
      {std::string("a\0b", 3), AccountNameFault::kControl},
      {"a\tb", AccountNameFault::kControl},
      {"a\nb", AccountNameFault::kControl},
      {"a\x7f", AccountNameFault::kControl},
      {G("a\u0085b"), AccountNameFault::kControl},
      {G(forty + "a"), AccountNameFault::kTooLong},
      {G(fortyHan + "号"), AccountNameFault::kTooLong},
      {"\x81", AccountNameFault::kNotText},
      {"a\xff", AccountNameFault::kNotText},
      {G("默认"), AccountNameFault::kReserved},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckAccountName(c.name), c.fault) << text::GbkToUtf8(c.name);
    // Every fault except kNone has a message, and kNone has none.
    EXPECT_EQ(AccountNameFaultText(c.fault).empty(), c.fault == AccountNameFault::kNone);
  }
}

TEST(AccountNameTest, EveryPathStaysInsideItsOwnFolderUnderTheAccountsFolder) {
  const std::string base = "/home/u/.config/tplpush/set.ini";
  EXPECT_EQ(AccountsFolder(base), "/home/u/.config/tplpush/账号");
  // The default account is the base file itself, not a folder under 账号.
  EXPECT_EQ(AccountSettingsPath(base, G("默认")), base);
  EXPECT_EQ(AccountSettingsPath(base, G("家长")), "/home/u/.config/tplpush/账号/家长/set.ini");
  // Names that could climb out of or hide inside the accounts folder get an empty path. This
  // includes a name with an embedded 0 byte, built with an explicit length of 5.
  for (const Text& hostile : {Text(".."), Text("../.."), Text("../../etc"), Text("a/../../b"), Text("."),
                              Text(""), Text("x/"), Text("\x81/"), Text(std::string("..\0/x", 5))}) {
    EXPECT_EQ(AccountSettingsPath(base, hostile), "") << hostile;
  }
}

// Gives each test a fresh folder holding a single-account set.ini with CR LF breaks and a comment
// line, so any rewrite of it shows up byte for byte.
class AccountsTest : public testing::Test {
 protected:
  void SetUp() override {
    base_ = dir_.Path("set.ini");
    // A user's single-account file as an earlier version left it.
    test::WriteBytes(
        base_, "[Appid]\r\nappid=wx0001\r\n[Secret]\r\nsecret=s1\r\n; kept\r\n[Server]\r\napi=https://a\r\n");
  }
  // The path of a named account's folder inside 账号.
  std::string Folder(const std::string& utf8) const { return dir_.Path("账号/" + utf8); }

  test::TempDir dir_;
  std::string base_;
};

TEST_F(AccountsTest, ASingleAccountFileIsTheDefaultAccountAndStaysAsItIs) {
  const std::string before = test::ReadBytes(base_);
  EXPECT_EQ(ListAccounts(base_), std::vector<Text>{G("默认")});
  EXPECT_EQ(CurrentAccount(base_), G("默认"));
  EXPECT_EQ(CurrentSettingsPath(base_), base_);
  // Choosing the account that is already current must not write to the file.
  EXPECT_TRUE(SetCurrentAccount(base_, G("默认")));
  EXPECT_EQ(test::ReadBytes(base_), before) << "reading and choosing the same account write nothing";
  struct stat st {};
  // A failing stat shows that listing and reading did not create 账号.
  EXPECT_NE(::stat(dir_.Path("账号").c_str(), &st), 0) << "no folder made for nothing";
}

TEST_F(AccountsTest, AddChooseRenameAndRemoveAnAccount) {
  const std::string before = test::ReadBytes(base_);
  // Adding creates 账号 and the account's folder, both with mode 0700.
  ASSERT_EQ(AddAccount(base_, G("家长")), AccountChange::kDone);
  EXPECT_EQ(test::ModeOf(dir_.Path("账号")), 0700u);
  EXPECT_EQ(test::ModeOf(Folder("家长")), 0700u);
  // The default's name also counts as taken. ".." is refused as a name before any path is made.
  EXPECT_EQ(AddAccount(base_, G("家长")), AccountChange::kExists);
  EXPECT_EQ(AddAccount(base_, G("默认")), AccountChange::kExists);
  EXPECT_EQ(AddAccount(base_, ".."), AccountChange::kBadName);
  ASSERT_EQ(AddAccount(base_, G("Apple")), AccountChange::kDone);
  // 默认 is listed although it has no folder.
  EXPECT_EQ(ListAccounts(base_), (std::vector<Text>{G("默认"), G("Apple"), G("家长")}));

  // Chosen: the base file names it; everything else in it stays byte for byte.
  ASSERT_TRUE(SetCurrentAccount(base_, G("家长")));
  EXPECT_EQ(CurrentAccount(base_), G("家长"));
  const std::string own = Folder("家长") + "/set.ini";
  EXPECT_EQ(CurrentSettingsPath(base_), own);
  // Choosing only adds to the base file. Its earlier bytes stay as its prefix.
  EXPECT_TRUE(test::ReadBytes(base_).starts_with(before)) << test::ReadBytes(base_);
  // The secret goes to the account's own file with mode 0600, while the base file keeps s1.
  ASSERT_TRUE(SettingsFile::WriteSecretAt(own, "Secret", "secret", "s2"));
  EXPECT_EQ(test::ModeOf(own), 0600u);
  EXPECT_EQ(SettingsFile::ReadAt(base_, "Secret", "secret"), "s1");
  // Choosing an account that does not exist fails and leaves the current one unchanged.
  EXPECT_FALSE(SetCurrentAccount(base_, G("没有")));
  EXPECT_EQ(CurrentAccount(base_), G("家长"));

  // Renamed: its settings go with it, and it stays the current one.
  EXPECT_EQ(RenameAccount(base_, G("家长"), G("Apple")), AccountChange::kExists);
  EXPECT_EQ(RenameAccount(base_, G("家长"), G("默认")), AccountChange::kExists);
  EXPECT_EQ(RenameAccount(base_, G("默认"), G("新")), AccountChange::kIsDefault);
  EXPECT_EQ(RenameAccount(base_, G("没有"), G("新")), AccountChange::kMissing);
  EXPECT_EQ(RenameAccount(base_, G("家长"), "a/b"), AccountChange::kBadName);
  // After the rename, the current account follows the new name and the secret moves with the
  // folder.
  ASSERT_EQ(RenameAccount(base_, G("家长"), G("家长会")), AccountChange::kDone);
  EXPECT_EQ(CurrentAccount(base_), G("家长会"));
  EXPECT_EQ(SettingsFile::ReadAt(CurrentSettingsPath(base_), "Secret", "secret"), "s2");
  EXPECT_EQ(ListAccounts(base_), (std::vector<Text>{G("默认"), G("Apple"), G("家长会")}));

  // Removed while in use: the base file still names it, so whoever shows it
  // writes to its own (missing) place, never into 默认's file.
  EXPECT_EQ(RemoveAccount(base_, G("默认")), AccountChange::kIsDefault);
  EXPECT_EQ(RemoveAccount(base_, G("没有")), AccountChange::kMissing);
  ASSERT_EQ(RemoveAccount(base_, G("家长会")), AccountChange::kDone);
  EXPECT_EQ(ListAccounts(base_), (std::vector<Text>{G("默认"), G("Apple")}));
  // Removal leaves the current name in place, and its path points at the now missing folder.
  EXPECT_EQ(CurrentAccount(base_), G("家长会"));
  EXPECT_FALSE(AccountExists(base_, G("家长会")));
  EXPECT_EQ(CurrentSettingsPath(base_), Folder("家长会") + "/set.ini");
  // A removed account can no longer be chosen. Only switching to 默认 gets away from it.
  EXPECT_FALSE(SetCurrentAccount(base_, G("家长会")));
  ASSERT_TRUE(SetCurrentAccount(base_, G("默认")));
  // Back on 默认, the base file's own values are untouched.
  EXPECT_EQ(CurrentSettingsPath(base_), base_);
  EXPECT_EQ(SettingsFile::ReadAt(base_, "Secret", "secret"), "s1");
  EXPECT_EQ(SettingsFile::ReadAt(base_, "Appid", "appid"), "wx0001");
}

TEST_F(AccountsTest, RemovingNeverFollowsALinkOutOfTheAccount) {
  ASSERT_EQ(AddAccount(base_, G("家长")), AccountChange::kDone);
  // One file and one folder of data outside the account, which the links below point to.
  const std::string outside = dir_.File("outside.txt", "keep me");
  ::mkdir(dir_.Path("outside").c_str(), 0700);
  const std::string inOutside = dir_.File("outside/data", "keep me too");
  ::mkdir((Folder("家长") + "/推送记录").c_str(), 0700);
  test::WriteBytes(Folder("家长") + "/推送记录/a.csv", "x");
  // A link to a file and, one level down, a link to a folder. Removal must delete the links, not
  // what they point at.
  ASSERT_EQ(::symlink(outside.c_str(), (Folder("家长") + "/link").c_str()), 0);
  ASSERT_EQ(::symlink(dir_.Path("outside").c_str(), (Folder("家长") + "/推送记录/dirlink").c_str()), 0);
  ASSERT_EQ(RemoveAccount(base_, G("家长")), AccountChange::kDone);
  EXPECT_EQ(test::ReadBytes(outside), "keep me");
  EXPECT_EQ(test::ReadBytes(inOutside), "keep me too");
  // -1 from access means the account's folder is gone.
  EXPECT_EQ(::access(Folder("家长").c_str(), F_OK), -1);
  EXPECT_EQ(ListAccounts(base_), std::vector<Text>{G("默认")});
}

TEST_F(AccountsTest, ACurrentNameNoAccountCanHaveReadsAsTheDefault) {
  ::mkdir(dir_.Path("账号").c_str(), 0700);
  ::mkdir(dir_.Path("账号/.hidden").c_str(), 0700);
  ::mkdir(dir_.Path("账号/默认").c_str(), 0700);
  test::WriteBytes(dir_.Path("账号/plain-file"), "");
  // Only visible folders with an allowed name count as accounts. A hidden folder, a folder named
  // 默认 and a plain file do not.
  EXPECT_EQ(ListAccounts(base_), std::vector<Text>{G("默认")}) << "a hidden folder, 默认 and a file are none";
  // Writes each bad current name straight into the base file. Every one reads as 默认 and maps to
  // the base file.
  for (const Text& named : {Text(".."), Text("../.."), Text(".hidden"), Text("a/b"), G("默认"), Text("")}) {
    ASSERT_TRUE(SettingsFile::WriteAt(base_, G("账号"), G("当前"), named));
    EXPECT_EQ(CurrentAccount(base_), G("默认")) << named;
    EXPECT_EQ(CurrentSettingsPath(base_), base_) << named;
  }
  // A good name with no account stays its own: nothing stands in for it.
  for (const Text& named : {G("没有"), Text("plain-file")}) {
    ASSERT_TRUE(SettingsFile::WriteAt(base_, G("账号"), G("当前"), named));
    EXPECT_EQ(CurrentAccount(base_), named);
    EXPECT_FALSE(AccountExists(base_, named));
    EXPECT_EQ(CurrentSettingsPath(base_), dir_.Path("账号/" + text::GbkToUtf8(named) + "/set.ini"));
  }
}

// The window's own file: SettingsFile::Path() follows the account chosen in
// the base file beside this test's executable.
TEST(SettingsFileAccountTest, PathFollowsTheChosenAccount) {
  // The base file beside the test executable is removed first, so the test starts from a
  // single-account state.
  const std::string base = SettingsFile::BasePath();
  std::remove(base.c_str());
  EXPECT_EQ(SettingsFile::Path(), base);
  ASSERT_EQ(AddAccount(base, G("测试账号")), AccountChange::kDone);
  ASSERT_TRUE(SetCurrentAccount(base, G("测试账号")));
  EXPECT_EQ(SettingsFile::Path(), AccountSettingsPath(base, G("测试账号")));
  // Write without a path goes to Path(), here the chosen account's file, so the base file gets no
  // appid.
  ASSERT_TRUE(SettingsFile::Write("Appid", "appid", "wx-two"));
  EXPECT_EQ(SettingsFile::ReadAt(SettingsFile::Path(), "Appid", "appid"), "wx-two");
  EXPECT_EQ(SettingsFile::ReadAt(base, "Appid", "appid"), "");
  // Cleans up so later runs start as before. rmdir removes the accounts folder only once it is
  // empty.
  EXPECT_EQ(RemoveAccount(base, G("测试账号")), AccountChange::kDone);
  ASSERT_TRUE(SetCurrentAccount(base, G("默认")));
  EXPECT_EQ(SettingsFile::Path(), base);
  std::remove(base.c_str());
  ::rmdir(AccountsFolder(base).c_str());
}

}  // namespace
}  // namespace tplpush::store
