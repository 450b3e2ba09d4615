#include <optional>
#include <string>
#include <vector>

#include "account/call_check.h"
#include "account/operations.h"
#include "account/servers.h"
#include "account/template_fields.h"
#include "http/http_fetch.h"
#include "json/json_document.h"
#include "store/settings_file.h"
#include "text/literal.h"

namespace tplpush::account {

namespace {

// The template ID of the title the combo box shows; nullopt when it shows
// none or the session does not know it.
std::optional<Text> ChosenTemplateId(const WindowPort& w, const Session& session) {
  const int current = w.ChosenTemplate();
  if (current < 0) return std::nullopt;
  const auto known = session.templateIdByTitle.find(w.TemplateTitle(current));
  if (known == session.templateIdByTitle.end()) return std::nullopt;
  return known->second;
}

// The title named can be long: the label widens into the free room on its right.
void SetStatus(WindowPort& w, const Text& text) { w.SetStatusWide(text, text); }

}  // namespace

// A failed request keeps the combo box, the session's templates and set.ini
// as they were; a reply replaces all three (set.ini only gains and updates
// titles) and shows, as if it had been picked, the template shown before when
// the reply still lists its ID, and its first title otherwise. A chosen
// template that is gone is said in the status label.
void RefreshTemplateList(WindowPort& w, Session& session) {
  json::JsonDocument list;
  json::JsonDocument item;
  const Servers servers = ReadServers();
  const Text token = w.Token();
  const Text url = TemplateListUrl(servers.api, token);
  CallOutcome outcome;
  const bool parsed = list.Parse(text::Utf8ToGbk(http::HttpFetch(
      url, {.statusMessage = &outcome.status, .extraCaFile = servers.caFile, .failure = &outcome.failure})));
  // A reply without the list and without an error is taken as no list at all.
  const bool usable = parsed && (list.TypeOf("template_list") == json::kJsonArray || list.Exists("errcode"));
  if (const auto failure = CheckCall(url, outcome, usable, list)) {
    ReportFailure(w, CallPlace::kTokenButton, session, *failure, token);
    return;
  }

  const std::optional<Text> chosenId = ChosenTemplateId(w, session);
  int chosenIndex = -1;
  const Text section = text::Literal("模板列表");
  session.templateIdByTitle.clear();
  session.templateFields.clear();
  const int n = list.GetCount("template_list");
  std::vector<Text> titles;
  for (int i = 1; i <= n; ++i) {
    const Text path = "template_list[" + std::to_string(i - 1) + "]";
    item.Parse(list.GetJson(path));
    const Text title = item.GetText("title");
    const Text id = item.GetText("template_id");
    store::SettingsFile::Write(section, title, id);
    session.templateIdByTitle[title] = id;
    session.templateFields[id] = ParseTemplateFields(item.GetText("content"));
    titles.push_back(title);
    if (chosenIndex < 0 && chosenId == id) chosenIndex = i - 1;
    item.Clear();
  }
  w.SetTemplateTitles(titles);
  if (chosenIndex >= 0) {
    w.ChooseTemplate(chosenIndex);
    OnTemplatePicked(w, session);
    return;
  }
  w.ChooseTemplate(0);
  if (n > 0) {
    OnTemplatePicked(w, session);
    if (chosenId) SetStatus(w, text::Literal("所选模板已不存在，已改为：") + w.TemplateTitle(0));
  } else if (chosenId) {
    // Nothing left to choose: the ID of the template that is gone goes too.
    w.SetTemplateId("");
    ShowTemplateFields(w, session);
    SetStatus(w, text::Literal("所选模板已不存在，模板列表为空"));
  }
}

// The session's map first: it holds every title of the last refresh, also
// those set.ini cannot keep as keys or could not write.
void OnTemplatePicked(WindowPort& w, const Session& session) {
  const Text title = w.TemplateTitle(w.ChosenTemplate());
  const auto known = session.templateIdByTitle.find(title);
  const Text id = known != session.templateIdByTitle.end()
                      ? known->second
                      : store::SettingsFile::Read(text::Literal("模板列表"), title);
  w.SetTemplateId(id);
  ShowTemplateFields(w, session);
}

}  // namespace tplpush::account
