#pragma once
// Follower rows put straight into the window's list, as a fetch would leave
// them.
#include <string>

#include "app/window_ops.h"

namespace tplpush::test {

// Appends `rows` rows numbered from 1, with the openids `openidPrefix` + 0,
// 1, ... and, when `remarkPrefix` is given, the remarks `remarkPrefix` + 1,
// 2, ...
inline void AppendFollowerRows(app::ReportListView* list, int rows, const std::string& openidPrefix,
                               const char* remarkPrefix = nullptr) {
  for (int i = 0; i < rows; ++i) {
    const int row = app::ListAppendRow(list);
    app::ListSetCell(list, row, 0, std::to_string(i + 1));
    app::ListSetCell(list, row, 1, openidPrefix + std::to_string(i));
    if (remarkPrefix != nullptr) app::ListSetCell(list, row, 2, remarkPrefix + std::to_string(i + 1));
  }
}

}  // namespace tplpush::test
