// ui-link's sub-commands that store what the wizard stores, so that a
// later `ui-link run` (whose engine manager links every stored connection
// with its tasks at engine start) backs it up:
//
//   ui-link add-server [--base DIR] --host HOST [--port N] --user USER
//       the route test (the server's identity and route), the sign-in (its
//       session and certificate pin), the identity test (its version), and
//       the connection row, linked; prints {"connection_id":N}. The
//       certificate is verified against the base's CA bundle, which is
//       exported from the user's CA folder first. The password comes from
//       LARKSPAN_PASSWORD or else the first line of standard input, never
//       from the arguments; it is not stored.
//   ui-link add-task [--base DIR] --connection ID --folder DIR [--view ID]
//                    [--remote PATH] [--direction N]
//       a task row as the wizard makes it: the folder in its real form,
//       the shared folder's name and node from the server's list of views
//       (view 1, the account's home, unless given), remote "/" and
//       direction 1 (upload only) unless given; a folder or remote path
//       that overlaps another task's is refused. Prints {"session_id":N}.
//
// Exit codes: 0, kExitUsage (bad arguments), kExitSetup (the base cannot
// be prepared), kExitCrash (the server refused or the row was refused;
// the reason on standard error). Main thread, under a QCoreApplication.
#pragma once

#include <QStringList>

namespace ui_link {

int AddServer(const QStringList& arguments);
int AddTask(const QStringList& arguments);

}  // namespace ui_link
