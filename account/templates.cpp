#include <optional>
#include <string>
#include <vector>

#include "account/operations.h"
#include "account/platform_reads.h"
#include "account/report_failure.h"
#include "account/servers.h"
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
  const Text token = w.Token();
  const TemplateList list = FetchTemplateList(ReadServers(), token);
  session.platformRoundTrips.Add(list.roundTrip);
  if (list.failure) {
    ReportFailure(w, CallPlace::kTokenButton, session, *list.failure, token);
    return;
  }

  const std::optional<Text> chosenId = ChosenTemplateId(w, session);
  // With no title shown (say, a message kept from the last run), the
  // template whose ID the box holds stays when the list has it.
  const Text boxId = chosenId ? Text() : w.TemplateId();
  int chosenIndex = -1;
  const Text section = text::Literal("模板列表");
  session.templateIdByTitle.clear();
  session.templateFields.clear();
  std::vector<Text> titles;
  for (const TemplateInfo& t : list.templates) {
    store::SettingsFile::Write(section, t.title, t.id);
    session.templateIdByTitle[t.title] = t.id;
    session.templateFields[t.id] = t.fields;
    if (chosenIndex < 0 && (chosenId == t.id || (!boxId.empty() && boxId == t.id)))
      chosenIndex = static_cast<int>(titles.size());
    titles.push_back(t.title);
  }
  w.SetTemplateTitles(titles);
  const bool any = !titles.empty();
  if (chosenIndex >= 0) {
    w.ChooseTemplate(chosenIndex);
    OnTemplatePicked(w, session);
    return;
  }
  w.ChooseTemplate(0);
  if (any) {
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
