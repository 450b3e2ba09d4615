#include <array>

#include "account/operations.h"
#include "account/template_fields.h"

namespace tplpush::account {

void ShowTemplateFields(WindowPort& w, const Session& session) {
  const auto known = session.templateFields.find(w.TemplateId());
  std::array<Text, kValueBoxCount> hints;
  std::array<bool, kValueBoxCount> used{};
  // A template whose fields are not known (an ID typed by hand, a template
  // without content) is sent with the skeleton: every box counts.
  const bool anyFields = known != session.templateFields.end() && !known->second.empty();
  if (anyFields) {
    const std::vector<TemplateField>& fields = known->second;
    const std::vector<int> boxOf = BoxesOfFields(fields);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (boxOf[i] < 0) continue;
      const auto box = static_cast<std::size_t>(boxOf[i]);
      Text hint = fields[i].label.empty() ? fields[i].key : fields[i].label + " " + fields[i].key;
      hints[box] = hints[box].empty() ? hint : hints[box] + " / " + hint;
      used[box] = true;
    }
  }
  ValueBoxLook look{.hints = hints};
  for (std::size_t b = 0; b < kValueBoxCount; ++b) look.enabled[b] = !anyFields || used[b];
  w.ShowValueBoxes(look);
}

}  // namespace tplpush::account
