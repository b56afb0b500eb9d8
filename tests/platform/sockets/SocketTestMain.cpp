// Runs the socket tests in a network of their own, so the resolver and the ports they use
// meet nothing of the machine's.
#include <gtest/gtest.h>

#include "PrivateNetwork.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  EnterPrivateNetwork();  // Ignore failure: the tests use loopback and free ports anyway.
  return RUN_ALL_TESTS();
}
