// main() of the client's tests: a private network first, so every test process has port 4080
// to itself, then the Qt application object on the offscreen platform.
#include "PrivateNetwork.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (!EnterPrivateNetwork()) return 1;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
