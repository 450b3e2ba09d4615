#include <array>

#include "account/operations.h"
#include "account/template_fields.h"
#include "app/main_window.h"
#include "app/window_ops.h"

namespace tplpush::account {

void ShowTemplateFields(MainWindow& w, const Session& session) {
  const std::array<QLineEdit*, kValueBoxCount> boxes = {w.编辑框_主题,  w.编辑框_变量1, w.编辑框_变量2,
                                                        w.编辑框_变量3, w.编辑框_变量4, w.编辑框_备注};
  const auto known = session.templateFields.find(app::ReadEdit(w.编辑框_模板ID));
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
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    app::SetEditHint(boxes[b], hints[b]);
    app::SetEnabled(boxes[b], !anyFields || used[b]);
  }
}

}  // namespace tplpush::account
