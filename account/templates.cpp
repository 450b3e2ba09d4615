#include <string>

#include "account/call_check.h"
#include "account/literal.h"
#include "account/operations.h"
#include "account/servers.h"
#include "app/main_window.h"
#include "app/settings_file.h"
#include "app/window_ops.h"
#include "http/http_fetch.h"
#include "json/json_document.h"

namespace tplpush::account {

void RefreshTemplateList(MainWindow& w, Session& session) {
  JsonDocument list;
  JsonDocument item;
  const Servers servers = ReadServers();
  const Text token = app::ReadEdit(w.编辑框_token);
  const Text url = TemplateListUrl(servers.api, token);
  CallOutcome outcome;
  const bool parsed = list.Parse(Utf8ToGbk(http::HttpFetch(
      url, {.statusMessage = &outcome.status, .extraCaFile = servers.caFile, .failure = &outcome.failure})));
  if (const auto failure = CheckCall(url, outcome, parsed, list)) {
    ReportFailure(w.按钮_获取token, session, *failure, token);
    return;
  }

  const Text section = Literal("模板列表");
  const int n = list.GetCount("template_list");
  for (int i = 1; i <= n; ++i) {
    const Text path = "template_list[" + std::to_string(i - 1) + "]";
    item.Parse(list.GetJson(path));
    const Text title = item.GetText("title");
    const Text id = item.GetText("template_id");
    app::SettingsFile::Write(section, title, id);
    app::ComboAppend(w.组合框_模板, title);
    item.Clear();
  }
  app::ComboSelect(w.组合框_模板, 0);
}

void OnTemplatePicked(MainWindow& w) {
  const Text title = app::ComboItemText(w.组合框_模板, app::ComboCurrent(w.组合框_模板));
  const Text id = app::SettingsFile::Read(Literal("模板列表"), title);
  app::WriteEdit(w.编辑框_模板ID, id);
}

}  // namespace tplpush::account
