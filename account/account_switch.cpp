/*
 * Handles the account list in the window: showing it, switching to a chosen account, and adding,
 * renaming and removing accounts in the store under the settings file's base path. Each handler
 * checks its input and asks the store for the change. It turns any AccountChange other than kDone
 * into a warning through ChangeFailure, then redraws the list with ShowAccountList. When a handler
 * makes another account current, ShowAccountInUse follows and refills the session and the window
 * from that account.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "account/kept_message.h"
#include "account/operations.h"
#include "store/accounts.h"
#include "store/settings_file.h"
#include "text/literal.h"

namespace tplpush::account {

namespace {

using store::AccountChange;
using store::SettingsFile;

std::string Base() { return SettingsFile::BasePath(); }

Text Quoted(const Text& name) { return text::Literal("“") + name + text::Literal("”"); }

// Why a change of accounts did nothing, for its message.
Text ChangeFailure(AccountChange change, const Text& name) {
  switch (change) {
    case AccountChange::kExists:
      return text::Literal("已经有账号") + Quoted(name);
    case AccountChange::kMissing:
      return text::Literal("没有账号") + Quoted(name);
    case AccountChange::kIsDefault:
      return text::Literal("账号“默认”就是原有的设置文件，不能改名或删除");
    case AccountChange::kBadName:
      return store::AccountNameFaultText(store::CheckAccountName(name));
    case AccountChange::kFailed:
      return text::Literal("无法在此处更改账号的目录：") + text::Utf8ToGbk(store::AccountsFolder(Base()));
    case AccountChange::kDone:
      break;
  }
  // kDone has no failure to tell, so it falls out of the switch and yields an empty Text.
  return {};
}

// A name the user typed: its surrounding blanks do not count, and one that
// cannot name an account is said in a message (nullopt then).
std::optional<Text> GoodName(WindowPort& w, const Text& title, const Text& typed) {
  // Only spaces and tabs are trimmed, from both ends: "  工作\t" becomes "工作", and an all-blank
  // entry becomes empty for CheckAccountName to judge.
  std::size_t first = 0;
  std::size_t end = typed.size();
  while (first < end && (typed[first] == ' ' || typed[first] == '\t')) ++first;
  while (end > first && (typed[end - 1] == ' ' || typed[end - 1] == '\t')) --end;
  const Text name = typed.substr(first, end - first);
  const store::AccountNameFault fault = store::CheckAccountName(name);
  if (fault == store::AccountNameFault::kNone) return name;
  // A reserved name is reported as an existing account, the same wording OnAddAccountClicked gives
  // for the default name.
  w.ShowWarning(title, fault == store::AccountNameFault::kReserved
                           ? ChangeFailure(AccountChange::kExists, name)
                           : store::AccountNameFaultText(fault));
  return std::nullopt;
}

}  // namespace

void ShowAccountList(WindowPort& w) {
  const std::string base = Base();
  const std::vector<Text> names = store::ListAccounts(base);
  const auto current = std::find(names.begin(), names.end(), store::CurrentAccount(base));
  // The selection is the current account's index in the list, or the first entry when the current
  // name is not listed.
  w.ShowAccounts(names, current == names.end() ? 0 : static_cast<int>(current - names.begin()));
}

void ShowAccountInUse(WindowPort& w, Session& session) {
  // What this run knew of the other account goes with it.
  const bool relayExplained = session.relayExplained;
  // The rest of the session belongs to the account being left, so it is replaced wholesale before
  // the window is refilled.
  session = Session{};
  session.relayExplained = relayExplained;

  // The credentials are set before the saved token is restored, and the template, recipient,
  // status and follower fields are emptied before being redrawn from the fresh session.
  w.SetCredentials(SettingsFile::Read("Appid", "appid"), SettingsFile::Read("Secret", "secret"));
  w.RestoreSavedToken();
  w.SetTemplateTitles({});
  w.SetTemplateId("");
  ShowTemplateFields(w, session);
  w.SetRecipient("");
  w.SetStatus("0", "");
  w.ClearFollowerFilter();
  w.Followers().Clear();
  w.ShowFollowerCount(0);
  ShowPushHistory(w, session);
  // The account's own message being composed, and its saved messages.
  RestoreComposedMessage(w, session);
}

void OnAccountChosen(WindowPort& w, Session& session) {
  const std::string base = Base();
  const Text chosen = w.ChosenAccount();
  // Choosing the account already in use leaves the session and the window untouched.
  if (chosen == store::CurrentAccount(base)) return;
  if (!store::SetCurrentAccount(base, chosen)) {
    // A failed write for an account that exists is blamed on the settings file; otherwise the
    // account vanished after the list was drawn.
    w.ShowWarning(text::Literal("切换账号"), store::AccountExists(base, chosen)
                                                 ? text::Literal("无法写入设置文件：") + text::Utf8ToGbk(base)
                                                 : ChangeFailure(AccountChange::kMissing, chosen));
    ShowAccountList(w);
    return;
  }
  ShowAccountList(w);
  ShowAccountInUse(w, session);
}

void OnAddAccountClicked(WindowPort& w, Session& session) {
  const Text title = text::Literal("添加账号");
  const std::optional<Text> typed = w.AskAccountName(title, "");
  if (!typed) return;
  const std::optional<Text> name = GoodName(w, title, *typed);
  if (!name) return;
  const std::string base = Base();
  // The default name is turned away as existing without asking the store.
  const AccountChange added =
      *name == store::DefaultAccountName() ? AccountChange::kExists : store::AddAccount(base, *name);
  if (added != AccountChange::kDone) {
    w.ShowWarning(title, ChangeFailure(added, *name));
    return;
  }
  // The new account is made current at once; if that write fails, it still appears in the list but
  // the old account stays in use.
  if (!store::SetCurrentAccount(base, *name)) {
    w.ShowWarning(title, text::Literal("无法写入设置文件：") + text::Utf8ToGbk(base));
    ShowAccountList(w);
    return;
  }
  ShowAccountList(w);
  ShowAccountInUse(w, session);
}

void OnRenameAccountClicked(WindowPort& w) {
  const Text title = text::Literal("账号改名");
  const Text from = w.ChosenAccount();
  if (from == store::DefaultAccountName()) {
    w.ShowWarning(title, ChangeFailure(AccountChange::kIsDefault, from));
    return;
  }
  const std::optional<Text> typed = w.AskAccountName(title, from);
  if (!typed) return;
  const std::optional<Text> to = GoodName(w, title, *typed);
  if (!to) return;
  const AccountChange renamed = store::RenameAccount(Base(), from, *to);
  // The message names the target name, which kExists and kBadName concern; the list is redrawn
  // either way.
  if (renamed != AccountChange::kDone) w.ShowWarning(title, ChangeFailure(renamed, *to));
  ShowAccountList(w);
}

void OnRemoveAccountClicked(WindowPort& w, Session& session) {
  const Text title = text::Literal("删除账号");
  const Text name = w.ChosenAccount();
  if (name == store::DefaultAccountName()) {
    w.ShowWarning(title, ChangeFailure(AccountChange::kIsDefault, name));
    return;
  }
  if (!w.Ask(title,
             text::Literal("删除账号") + Quoted(name) +
                 text::Literal("？它的 AppId、AppSecret、设置、推送记录和保存的消息都会删除，不能恢复。")))
    return;
  const std::string base = Base();
  // Whether the account is in use is read before removal, while its name can still match the
  // current account.
  const bool inUse = store::CurrentAccount(base) == name;
  const AccountChange removed = store::RemoveAccount(base, name);
  if (removed != AccountChange::kDone) w.ShowWarning(title, ChangeFailure(removed, name));
  // Whether the account is gone is asked of the store, not taken from the result, so a removal
  // reported as failed that still deleted it also falls back to the default.
  const bool gone = !store::AccountExists(base, name);
  if (inUse && gone) store::SetCurrentAccount(base, store::DefaultAccountName());
  ShowAccountList(w);
  if (inUse && gone) ShowAccountInUse(w, session);
}

}  // namespace tplpush::account
