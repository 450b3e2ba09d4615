#pragma once
#include "store/date_time_text.h"

namespace tplpush::app {

class MainWindow;

// Puts the token that set.ini keeps back into 编辑框_token when it was stored
// at most 7200 seconds before now (or at a time still to come). Nothing
// happens, and nothing is created, when there is no set.ini.
void RestoreSavedToken(MainWindow& window);

// The same, against a given local time.
void RestoreSavedTokenAt(MainWindow& window, const store::DateTime& now);

}  // namespace tplpush::app
