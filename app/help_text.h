#pragma once
// The text of the "说明" page.
#include <QString>

namespace tplpush::app {

// Where users report faults; the help text's last line names it.
inline constexpr char kFeedbackAddress[] = "tplpush-feedback@example.org";

// The help lines joined by line breaks, starting with an empty line.
QString HelpText();

}  // namespace tplpush::app
