// GoogleTest entry point for tests of the real window: a QApplication
// (offscreen when no platform is named) with the window's request pumps, as
// the program installs them. Every push is confirmed unless a test answers
// the question itself.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/request_pumps.h"
#include "tests/support/push_confirmer.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  tplpush::app::InstallRequestPumps();
  const tplpush::test::PushConfirmer confirmer;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
