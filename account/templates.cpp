#include <string>

#include "account/call_check.h"
#include "account/operations.h"
#include "account/servers.h"
#include "account/template_fields.h"
#include "app/main_window.h"
#include "app/settings_file.h"
#include "app/window_ops.h"
#include "http/http_fetch.h"
#include "json/json_document.h"
#include "text/literal.h"

namespace tplpush::account {

// A failed request keeps the combo box, the session's templates and set.ini
// as they were; a reply replaces all three (set.ini only gains and updates
// titles) and shows its first title as if it had been picked.
void RefreshTemplateList(MainWindow& w, Session& session) {
  json::JsonDocument list;
  json::JsonDocument item;
  const Servers servers = ReadServers();
  const Text token = app::ReadEdit(w.编辑框_token);
  const Text url = TemplateListUrl(servers.api, token);
  CallOutcome outcome;
  const bool parsed = list.Parse(text::Utf8ToGbk(http::HttpFetch(
      url, {.statusMessage = &outcome.status, .extraCaFile = servers.caFile, .failure = &outcome.failure})));
  // A reply without the list and without an error is taken as no list at all.
  const bool usable = parsed && (list.TypeOf("template_list") == json::kJsonArray || list.Exists("errcode"));
  if (const auto failure = CheckCall(url, outcome, usable, list)) {
    ReportFailure(w.按钮_获取token, session, *failure, token);
    return;
  }

  const Text section = text::Literal("模板列表");
  session.templateIdByTitle.clear();
  session.templateFields.clear();
  app::ComboClear(w.组合框_模板);
  const int n = list.GetCount("template_list");
  for (int i = 1; i <= n; ++i) {
    const Text path = "template_list[" + std::to_string(i - 1) + "]";
    item.Parse(list.GetJson(path));
    const Text title = item.GetText("title");
    const Text id = item.GetText("template_id");
    app::SettingsFile::Write(section, title, id);
    session.templateIdByTitle[title] = id;
    session.templateFields[id] = ParseTemplateFields(item.GetText("content"));
    app::ComboAppend(w.组合框_模板, title);
    item.Clear();
  }
  app::ComboSelect(w.组合框_模板, 0);
  if (n > 0) OnTemplatePicked(w, session);
}

// The session's map first: it holds every title of the last refresh, also
// those set.ini cannot keep as keys or could not write.
void OnTemplatePicked(MainWindow& w, const Session& session) {
  const Text title = app::ComboItemText(w.组合框_模板, app::ComboCurrent(w.组合框_模板));
  const auto known = session.templateIdByTitle.find(title);
  const Text id = known != session.templateIdByTitle.end()
                      ? known->second
                      : app::SettingsFile::Read(text::Literal("模板列表"), title);
  app::WriteEdit(w.编辑框_模板ID, id);
  ShowTemplateFields(w, session);
}

}  // namespace tplpush::account
