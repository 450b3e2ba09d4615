#pragma once
// Choices the administrator made for reading a file of followers.
#include <optional>

#include "text/types.h"

namespace tplpush::account {

struct ImportOptions {
  // The column that holds the followers' openids, by its name in the header
  // row (program text); without it, the column named "openid" in any case.
  std::optional<Text> openidColumn{};
  // The sheet of a workbook to read, by name (program text); without it, the
  // first visible sheet.
  std::optional<Text> sheet{};
};

}  // namespace tplpush::account
