// main() of the client's window tests: a private network first, so every test process has
// port 4080 to itself, and a private program folder, so its settings file is its own; then
// the Qt application object on the offscreen platform.
#include "PrivateNetwork.h"
#include "PrivateProgramFolder.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (!EnterPrivateNetwork()) return 1;
  PrivateProgramFolder folder("Tollo");
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
