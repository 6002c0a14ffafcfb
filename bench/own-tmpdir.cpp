// Linked into every benchmark program: the program gets a temporary folder
// of its own under the build tree, named in $TMPDIR for the engines and
// stand-ins it starts, as a test program does. The engine refuses folders
// below the temporary folder as backup folders, so with the system's /tmp a
// tree built under /tmp would have every benchmark's folders refused.
#include "lib/testing/temp-dir.h"

namespace {

const std::unique_ptr<larkspan::testing::TempDir> g_own_tmp = larkspan::testing::UseOwnTmpDir();

}  // namespace
