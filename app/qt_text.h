#pragma once
// Program text (GB18030 bytes) <-> the window system's strings.
#include <QString>

#include "text/types.h"

namespace tplpush::app {

QString ToQString(const Text& text);
Text ToText(const QString& s);

}  // namespace tplpush::app
