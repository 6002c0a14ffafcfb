// The main of every test program. Before GoogleTest runs, the program gets
// a temporary folder of its own under the build tree and names it in
// $TMPDIR, which the engines, stand-ins and tools the tests start inherit.
// The engine refuses the temporary folder as a backup folder; with the
// system's /tmp as $TMPDIR, a tree cloned under /tmp would have every test
// folder refused. The folder goes with its contents when the program ends.
// A test program started by a test (a death test's child, a case run again
// without root's overrides) keeps the folder it inherits. OpenSSL's
// clean-up at exit is off (lib/openssl-exit.h).
#include <cstdlib>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lib/openssl-exit.h"
#include "lib/testing/temp-dir.h"

int main(int argc, char** argv) {
  larkspan::SkipOpenSslCleanupAtExit();
  const auto temp = larkspan::testing::UseOwnTmpDir();
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
