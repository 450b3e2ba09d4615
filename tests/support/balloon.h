#pragma once
// What a test sees of the window's balloon (app/balloon.h).
#include <QString>

#include "app/balloon.h"

namespace tplpush::test {

inline bool BalloonShown() { return app::Balloon::Shown() != nullptr; }

// The text of the balloon shown now, "" when none is.
inline QString BalloonText() {
  const app::Balloon* balloon = app::Balloon::Shown();
  return balloon != nullptr ? balloon->text() : QString();
}

inline void HideBalloon() {
  if (app::Balloon* balloon = app::Balloon::Shown()) balloon->hide();
}

}  // namespace tplpush::test
