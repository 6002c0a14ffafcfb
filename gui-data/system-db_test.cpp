// The system database on real files under the build tree, judged by the
// sqlite3 program and Python's sqlite3 reading what SystemDB wrote, a
// second user through setpriv, and a writer killed with SIGKILL.
#include "gui-data/system-db.h"

#include <QProcess>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/log.h"
#include "lib/scope-guard.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "lib/utility.h"

using larkspan::testing::TempDir;

namespace {

// Used as the upper limit for child processes and for the loops that wait for a marker file. Those
// waits end as soon as the awaited event comes, so a passing run does not take this long and
// raising the number costs it nothing.
constexpr int kCeilingMs = 60000;  // guards against a hang only

// Runs `program` with `args`; its standard output into `*out`. True when it
// ran and exited 0.
bool Run(const QString& program, const QStringList& args, QString* out = nullptr, QString* err = nullptr) {
  // start() does not report a failure itself. A program that cannot be started makes
  // waitForFinished() return false, so a missing program and a hung one both end in the false
  // branch, with `*out` and `*err` left as the caller had them. The second wait, after kill(),
  // lets the process object collect the child before it is destroyed.
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(kCeilingMs)) {
    p.kill();
    p.waitForFinished();
    return false;
  }
  // Both streams are copied before the exit code is judged, so a caller still gets the error text
  // of a program that ran and exited non-zero. Sqlite() below builds its failure message from
  // that.
  if (out != nullptr) *out = QString::fromUtf8(p.readAllStandardOutput());
  if (err != nullptr) *err = QString::fromUtf8(p.readAllStandardError());
  // The exit code means something only after a normal exit, so a program that crashed is sorted
  // out by exitStatus() first.
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The sqlite3 program's answer to `sql` on `file`.
QString Sqlite(const std::string& file, const QString& sql) {
  QString out;
  QString err;
  // A failure comes back as text instead of stopping the test, so the QCOMPARE at the call site
  // fails and prints the program's own message. This is also why statements that print nothing are
  // compared with an empty QString: an empty answer means the program ran them all and exited 0.
  if (!Run("sqlite3", {QString::fromStdString(file), sql}, &out, &err)) return "FAILED: " + err;
  // The program ends its output with a newline, which trimmed() removes; expected strings
  // therefore have none. Columns arrive joined by "|", rows by a newline, and a NULL as nothing at
  // all, so NULL and an empty text look the same in these answers.
  return out.trimmed();
}

// Reads the whole file byte for byte. A file that cannot be opened gives an empty string rather
// than an error, so a test that expects an empty file has to show in another way that the file
// exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives the permission bits with the set-id and sticky bits, without the file type. stat() follows
// links, so for a link this is the mode of its target. The failure value cannot be mistaken for a
// mode, because a masked mode is at most 07777.
uint32_t ModeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0xFFFFFFFFu;
  return st.st_mode & 07777;
}

// A connection with every stored member set to a value other than its
// default. The members only their own operations write (linked, status,
// error, the user columns) keep the values a new row gets.
ConnectionEntry Sample(const std::string& bh_id) {
  ConnectionEntry e;
  ConnectionInfo& c = e.conn_info;
  c.c_mode = AutoConnectResult::METHOD_WAYCAST_TUNNEL_DN;
  c.server_name = ustring("nas.example.test:5006");
  c.server_ip = ustring("127.0.0.9");
  c.server_port = 6690;
  c.username = ustring("alice");
  // Set although no reader is expected to return it: AsRead() blanks it, so a comparison with the
  // whole structure fails if the account password ever comes back from the table.
  c.password = ustring("account-password");
  c.bh_id = ustring(bh_id);
  // The token is built from the bh_id, so a test that meets many rows can work out which session
  // belongs to a row from the row itself. The SIGKILL test does so to recognise a row with parts
  // missing or mixed.
  c.session = ustring("S3ss10n-t0ken-" + bh_id);
  c.protocol_version = 70;
  c.computer_name = ustring("desk");
  c.use_ssl = true;
  c.ssl_allow_untrust = true;
  c.ssl_signature = ustring("ab:cd:ef:01");
  // 64 characters is the length of a SHA-256 in hexadecimal: 32 bytes at two digits each.
  c.ssl_certificate_sha256 = ustring(std::string(64, 'a'));
  c.version_info.major = 4;
  c.version_info.minor = 2;
  c.version_info.build_number = 3200;
  c.user_is_admin = true;  // the column's default for a new row
  ProxyInfo& p = e.proxy_info;
  p.use_proxy = true;
  p.use_sys_proxy = true;
  p.proxy_ip = "127.0.0.8";
  p.proxy_port = 3128;
  p.user_name = "proxy-user";
  p.password = "proxy-secret-pw";
  p.domain = "CORP";
  p.host = "WS1";
  TunnelInfo& t = e.tunnel_info;
  t.use_tunnel = true;
  t.tunnel_ip = "127.0.0.7";
  t.tunnel_port = 4430;
  return e;
}

// What a reader gives back for a stored `written` with id `id`.
ConnectionEntry AsRead(ConnectionEntry written, uint64_t id) {
  // The id is known only after the insert, so it is passed in. The other members go through
  // unchanged, which lets the tests compare whole structures with == and notice a column that is
  // dropped or swapped.
  written.conn_info.conn_id = id;
  written.conn_info.password = ustring();
  return written;
}

// Takes a pointer because a successful setConnectionEntry() writes the new row's id into
// conn_info.conn_id, and the tests use that id afterwards. On failure the id is expected to stay
// as it was.
int Insert(ConnectionEntry* e) {
  return SystemDB::setConnectionEntry(e->conn_info, e->proxy_info, e->tunnel_info);
}

// A task of connection `conn_id` with every stored member set to a value
// other than its default.
SessionInfo Task(uint64_t conn_id, const std::string& folder, const std::string& remote, uint64_t view_id = 7) {
  // Two members keep their defaults. `id` is given by addNewSessionInfo(), and is_daemon_enable
  // starts as enabled, which the lookups for enabled tasks rely on. The default view 7 is also the
  // view that conflictTestsCompareWholePrefixes asks about.
  SessionInfo s;
  s.conn_id = conn_id;
  s.share_name = ustring("photos");
  s.remote_path = ustring(remote);
  s.view_id = view_id;
  s.node_id = 99;
  s.share_version = 3;
  s.sync_folder = ustring(folder);
  s.perm_mode = 1;
  s.is_read_only = true;
  s.sync_direction = 1;
  s.ignore_local_remove = true;
  s.conflict_policy = ustring("overwrite_server");
  s.rename_conflict = false;
  s.is_mounted = false;
  s.is_encryption = true;
  s.attribute_check_strength = 2;
  s.sync_temp_file = true;
  return s;
}

// Compares member by member and includes the id. A stored member added to SessionInfo has to be
// added here and in Task() as well, or a reader that forgets it would still pass. The status and
// error of a task are not part of it; they are tested through their own getters.
bool SameTask(const SessionInfo& a, const SessionInfo& b) {
  return a.id == b.id && a.share_name == b.share_name && a.remote_path == b.remote_path && a.view_id == b.view_id &&
         a.node_id == b.node_id && a.share_version == b.share_version && a.sync_folder == b.sync_folder &&
         a.conn_id == b.conn_id && a.perm_mode == b.perm_mode && a.is_read_only == b.is_read_only &&
         a.is_daemon_enable == b.is_daemon_enable && a.sync_direction == b.sync_direction &&
         a.ignore_local_remove == b.ignore_local_remove && a.conflict_policy == b.conflict_policy &&
         a.rename_conflict == b.rename_conflict && a.is_mounted == b.is_mounted &&
         a.is_encryption == b.is_encryption && a.attribute_check_strength == b.attribute_check_strength &&
         a.sync_temp_file == b.sync_temp_file;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// SystemDB is called through static functions that share one open database per process, so the
// tests here depend on strict turns: init() makes a new folder, the test opens the database
// itself, and cleanup() closes it. A database left open would spoil the next test, because an
// initialize() on an open database succeeds without looking at the new path.
class SystemDbTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs before each test function and again for each of its data rows, so no row sees what an
  // earlier one stored. The database is deliberately not opened here: several tests first put a
  // file, a link or an odd table in its place.
  void init() {
    dir_ = std::make_unique<TempDir>("system-db");
    db_dir_ = dir_->path("db");
    // Mode 0700 gives a folder that others cannot write to. initialize() refuses a database in a
    // folder open to others, so a wider mode here would make the ordinary tests fail at their
    // first call.
    QCOMPARE(::mkdir(db_dir_.c_str(), 0700), 0);
    file_ = db_dir_ + "/sys.sqlite";
  }
  void cleanup() {
    // Closes the database before its folder is deleted. Qt Test calls cleanup() after a failed
    // check too, and a deinitialize() with nothing open does nothing, so tests may close the
    // database themselves or not open it at all.
    SystemDB::deinitialize();
    dir_.reset();
  }

  void schemaOfNewFileIsTheReleaseSchema() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    // The expected schema lies in a test data file and is compared as one text with what the
    // program's .schema command prints. A change to a table, a default or even the spacing of a
    // CREATE statement therefore needs the same change in that file.
    const QString golden = QString::fromStdString(ReadFile(LARKSPAN_TESTDATA_DIR "/sys-schema.sql")).trimmed();
    QCOMPARE(Sqlite(file_, ".schema"), golden);
    // typeof() shows that the values are stored as text, not as numbers. The sync_temp_file row is
    // there from the start, which newFileDefaultsAndSettingRoundTrips uses when it expects a read
    // of that key to log nothing.
    QCOMPARE(Sqlite(file_, "select key, value, typeof(value) from system_table order by key"),
             QString("release_version|22|text\nsync_temp_file|0|text"));
    // NOCASE on the name columns, the defaults of a row given nothing.
    QCOMPARE(Sqlite(file_, "insert into connection_table (username) values ('Alice');"
                           "select count(*) from connection_table where username = 'ALICE';"
                           "select use_ssl, user_is_admin, session from connection_table;"),
             QString("1\n0|1|"));
    // A view row with a taken (view_id, conn_id) replaces the old one; a
    // plain INSERT of a taken key keeps the old value; a task's ctime is
    // the insertion time in seconds.
    QCOMPARE(Sqlite(file_, "insert into server_view_table (view_id, conn_id, name) values (1, 2, 'old');"
                           "insert into server_view_table (view_id, conn_id, name) values (1, 2, 'new');"
                           "insert into server_view_table (view_id, conn_id, name) values (1, 3, 'other');"
                           "insert into system_table values ('release_version', '99');"
                           "insert into session_table (share_name) values ('s');"
                           "select name from server_view_table order by conn_id;"
                           "select value from system_table where key = 'release_version';"
                           "select typeof(ctime), abs(ctime - strftime('%s','now')) < 3600 from session_table;"),
             QString("new\nother\n22\ninteger|1"));
  }

  void initializeKeepsAStoredReleaseVersion() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    // The sqlite3 program makes this file before SystemDB has touched it, with system_table alone.
    // ON CONFLICT IGNORE on the key is what lets the 17 survive when initialize() offers its own
    // version number.
    QCOMPARE(Sqlite(file_, "CREATE TABLE system_table (key VARCHAR PRIMARY KEY ON CONFLICT IGNORE, value VARCHAR "
                           "NOT NULL); INSERT INTO system_table VALUES('release_version', '17');"),
             QString());
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    // The stored 17 stays while the missing sync_temp_file row is added, so opening an existing
    // file fills gaps without overwriting. The check after this one shows the same for a missing
    // table.
    QCOMPARE(Sqlite(file_, "select key, value from system_table order by key"),
             QString("release_version|17\nsync_temp_file|0"));
    QCOMPARE(Sqlite(file_, "select count(*) from sqlite_master where name = 'connection_table'"), QString("1"));
  }

  void secondInitializeChangesNothing() {
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    ConnectionEntry e = Sample("b1");
    QCOMPARE(Insert(&e), 0);
    const std::string other = db_dir_ + "/other.sqlite";
    // The call answers 0 although it does not open the path it was given. Code that wants another
    // file has to call deinitialize() first; the tests that change files do so.
    QCOMPARE(SystemDB::initialize(ustring(other)), 0);
    QVERIFY(access(other.c_str(), F_OK) != 0);
    QList<ConnectionEntry> list;
    QCOMPARE(SystemDB::getConnectionEntryList(&list), 0);
    // The one row from before the second call is still there, so the first database is the one in
    // use.
    QCOMPARE(list.size(), 1);
  }

  void clearSystemDbKeepsReleaseVersionAndViews() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    ConnectionEntry e = Sample("b1");
    QCOMPARE(Insert(&e), 0);
    // The rows are written by the sqlite3 program beside the open connection, so SystemDB has to
    // read the file to learn of them. The next check, checkLinked() giving 1, proves that it does
    // before the clear is tested.
    QCOMPARE(Sqlite(file_, "insert into system_table values ('linked', '1');"
                           "insert into session_table (conn_id) values (1);"
                           "insert into server_view_table (view_id, conn_id, name) values (3, 1, 'docs');"),
             QString());
    // Starts at a value that neither answer uses, so a call that returned 0 without writing its
    // output would be noticed.
    int linked = -1;
    QCOMPARE(SystemDB::checkLinked(&linked), 0);
    QCOMPARE(linked, 1);
    QCOMPARE(SystemDB::clearSystemDB(), 0);
    // Both sync_temp_file and linked are gone and release_version is the one key left. The view
    // row stays even though its connection was deleted.
    QCOMPARE(Sqlite(file_, "select key from system_table; select count(*) from connection_table;"
                           "select count(*) from session_table; select view_id, name from server_view_table;"),
             QString("release_version\n0\n0\n3|docs"));
    // With the key gone, checkLinked() still succeeds and answers 0: an absent key means not
    // linked, not an error.
    QCOMPARE(SystemDB::checkLinked(&linked), 0);
    QCOMPARE(linked, 0);
  }

  void fileIsOwnerOnly_data() {
    QTest::addColumn<int>("umask_bits");
    QTest::addColumn<int>("earlier_mode");  // -1: no file before
    QTest::newRow("new file under umask 022") << 022 << -1;
    QTest::newRow("new file under umask 0") << 0 << -1;
    // This mask takes away the owner's write bit as well: a file created with 0600 would come out
    // as 0400. Passing this row needs the mode to be set explicitly after creation, not just
    // requested in the call that creates the file.
    QTest::newRow("new file under umask 0277") << 0277 << -1;
    QTest::newRow("file an earlier release left 0644") << 022 << 0644;
    QTest::newRow("file left 0666") << 0 << 0666;
  }
  void fileIsOwnerOnly() {
    QFETCH(int, umask_bits);
    QFETCH(int, earlier_mode);
    if (earlier_mode >= 0) {
      const int fd = ::open(file_.c_str(), O_CREAT | O_WRONLY, 0600);
      QVERIFY(fd >= 0);
      ::close(fd);
      // The mode is set by chmod() because the one given to open() is cut by the umask of whoever
      // runs the test, while chmod() applies it in full. The file is empty, which SQLite accepts
      // as a new database.
      QCOMPARE(::chmod(file_.c_str(), static_cast<mode_t>(earlier_mode)), 0);
    }
    // The umask belongs to the whole process. It is put back before the first check, since a
    // failing QCOMPARE leaves the function at once and would pass the odd mask on to the tests
    // that follow.
    const mode_t old_mask = ::umask(static_cast<mode_t>(umask_bits));
    const int rc = SystemDB::initialize(ustring(file_));
    ::umask(old_mask);
    QCOMPARE(rc, 0);
    QCOMPARE(ModeOf(file_), 0600u);
    // The journal SQLite makes for a change takes the file's mode too.
    ConnectionEntry e = Sample("b1");
    QCOMPARE(Insert(&e), 0);
    // Checked a second time after a write, because a change to the database must not widen the
    // mode that initialize() set.
    QCOMPARE(ModeOf(file_), 0600u);
  }

  // Another user, given a way to the folder, cannot open the file; a file
  // of mode 0644 beside it shows that the way is open.
  void secondUserCannotReadTheSessions() {
    if (geteuid() != 0) QSKIP("taking a second uid needs root");
    LARKSPAN_QREQUIRE_PROGRAM("setpriv");
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    ConnectionEntry e = Sample("b1");
    QCOMPARE(Insert(&e), 0);
    const std::string control = db_dir_ + "/control";
    {
      std::ofstream(control) << "x";
    }
    // Mode 0644 is set explicitly so that the control file is readable by others whatever the
    // umask was. If the second user could not read this one, his failure on the database would
    // prove nothing about the database's mode.
    QCOMPARE(::chmod(control.c_str(), 0644), 0);
    // Opens the folder for search by others, so that the file's own mode is what stands between
    // the second user and the sessions.
    QCOMPARE(::chmod(db_dir_.c_str(), 0755), 0);
    // The child inherits a descriptor of the folder, so the folders above
    // it (wherever the tree is cloned) do not stand in the way.
    const int dir_fd = ::open(db_dir_.c_str(), O_PATH | O_DIRECTORY);
    QVERIFY(dir_fd >= 0);
    // Runs cat as uid and gid 65534 without supplementary groups; keeping root's groups could
    // still give access. The path goes through /proc/self/fd, where cat finds the folder
    // descriptor it inherited, and that works because the descriptor was opened without O_CLOEXEC.
    // A child ended by a signal gives -1, which matches neither expected code.
    auto as_nobody = [&](const std::string& name) {
      const std::string cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups cat /proc/self/fd/" +
                              std::to_string(dir_fd) + "/" + name + " >/dev/null 2>&1";
      const int status = std::system(cmd.c_str());
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // Both commands run before the descriptor is closed, and the results are compared only
    // afterwards, so a failing check does not leave the descriptor open.
    const int control_rc = as_nobody("control");
    const int db_rc = as_nobody("sys.sqlite");
    ::close(dir_fd);
    QCOMPARE(control_rc, 0);
    QCOMPARE(db_rc, 1);  // cat's failure to open
  }

  // A database another user could have put in place names her servers and
  // tasks: one that she owns, or that sits in or below a folder she may
  // change, is never opened, and hers is left exactly as it was (not
  // narrowed, not written).
  void aDatabaseAnotherUserCouldHavePutThereIsRefused_data() {
    QTest::addColumn<QString>("layout");
    QTest::newRow("our file in a folder others may write") << "open folder";
    // The sticky bit keeps others from deleting or renaming our file, but they can still create
    // one under that name before we do. The folder therefore counts as open, just as it would
    // without the bit.
    QTest::newRow("our file in a sticky folder open to all") << "sticky folder";
    QTest::newRow("another user's file, 0600") << "her file 0600";
    QTest::newRow("another user's file, 0666") << "her file 0666";
    QTest::newRow("our file below another user's folder") << "her folder above";
    QTest::newRow("another user's link as a folder on the way") << "her link on the way";
  }
  void aDatabaseAnotherUserCouldHavePutThereIsRefused() {
    QFETCH(QString, layout);
    // The layout's name decides whether root is needed: names that start with "her" hand something
    // over with chown(). A new layout that changes an owner has to start the same way, or it fails
    // instead of being skipped for an ordinary user.
    const bool needs_root = layout.startsWith("her");
    if (needs_root && geteuid() != 0) QSKIP("handing a file to another user needs root");
    std::string file = file_;
    // Hers is a system database as good as any, with her server in it.
    std::string her_bytes;
    // Makes a real database while the path is still ours and gives it away last. It must close the
    // database in between: with the database still open, the initialize() under test would return
    // 0 without examining the file.
    auto write_hers = [&](const std::string& path, mode_t mode) {
      QCOMPARE(SystemDB::initialize(ustring(path)), 0);
      ConnectionEntry e = Sample("hers");
      QCOMPARE(Insert(&e), 0);
      SystemDB::deinitialize();
      // Read after deinitialize(), so these are the bytes of a closed, complete database. The
      // comparison at the end of the test needs them to find any later write.
      her_bytes = ReadFile(path);
      QCOMPARE(::chmod(path.c_str(), mode), 0);
      QCOMPARE(::chown(path.c_str(), 65534, 65534), 0);
    };
    if (layout == "open folder") {
      QCOMPARE(::chmod(db_dir_.c_str(), 0777), 0);
    } else if (layout == "sticky folder") {
      QCOMPARE(::chmod(db_dir_.c_str(), 01777), 0);
    } else if (layout == "her file 0600") {
      write_hers(file, 0600);
    } else if (layout == "her file 0666") {
      write_hers(file, 0666);
    } else if (layout == "her folder above") {
      const std::string hers = dir_->path("hers");
      QCOMPARE(::mkdir(hers.c_str(), 0755), 0);
      // The inner folder is ours and has mode 0700, so by itself it would do. The layout shows
      // that the owners of the folders above count too, since whoever owns the parent can rename
      // the inner folder and put another in its place.
      QCOMPARE(::mkdir((hers + "/db").c_str(), 0700), 0);
      QCOMPARE(::chown(hers.c_str(), 65534, 65534), 0);
      file = hers + "/db/sys.sqlite";
    } else if (layout == "her link on the way") {
      const std::string link = dir_->path("link");
      QCOMPARE(::symlink(db_dir_.c_str(), link.c_str()), 0);
      // lchown() changes the owner of the link itself. chown() would follow it and give away the
      // real folder, which would test a different layout.
      QCOMPARE(::lchown(link.c_str(), 65534, 65534), 0);
      file = link + "/sys.sqlite";
    }
    struct stat before {};
    // In the two layouts with her own file there is something to compare; in the others no
    // database exists yet, had_file is false and her_bytes stays empty. The state is taken before
    // the refused call, as that call is what might change it.
    const bool had_file = ::lstat(file.c_str(), &before) == 0;
    QCOMPARE(SystemDB::initialize(ustring(file)), -1);
    QList<ConnectionEntry> list;
    // The failing read shows that the refused database was not left open behind the -1.
    QCOMPARE(SystemDB::getConnectionEntryList(&list), -1);
    if (had_file) {
      struct stat after {};
      QCOMPARE(::lstat(file.c_str(), &after), 0);
      QCOMPARE(after.st_mode, before.st_mode);
      QCOMPARE(after.st_uid, before.st_uid);
      QCOMPARE(ReadFile(file), her_bytes);
    }
    // SQLite writes its rollback journal beside the database when it begins to change it, so a
    // journal left here would be the trace of a write that was started.
    QVERIFY(!QFileInfo::exists(QString::fromStdString(file + "-journal")));
  }

  // A data root reached through a linked folder opens; a link in the
  // file's own place is refused and what it points to is left alone.
  void linkedFolderOpensButALinkAsTheFileIsRefused() {
    const std::string linked_dir = dir_->path("linked-db");
    QCOMPARE(::symlink(db_dir_.c_str(), linked_dir.c_str()), 0);
    // The link belongs to the user who runs the test and leads to a folder of mode 0700, in
    // contrast to the layout above where another user owns the link.
    QCOMPARE(SystemDB::initialize(ustring(linked_dir + "/sys.sqlite")), 0);
    ConnectionEntry e = Sample("b1");
    QCOMPARE(Insert(&e), 0);
    SystemDB::deinitialize();
    // Read through the real path, so this also shows that the database was created in the folder
    // the link leads to.
    QCOMPARE(ModeOf(file_), 0600u);

    const std::string target = dir_->path("elsewhere");
    {
      std::ofstream(target) << "";
    }
    QCOMPARE(::chmod(target.c_str(), 0644), 0);
    const std::string link_file = db_dir_ + "/link.sqlite";
    QCOMPARE(::symlink(target.c_str(), link_file.c_str()), 0);
    // The target is an empty file of mode 0644, which fileIsOwnerOnly shows to be accepted as a
    // new database and narrowed to 0600. Had the link been followed, the call would have succeeded
    // and the mode and contents checked next would have changed.
    QCOMPARE(SystemDB::initialize(ustring(link_file)), -1);
    QCOMPARE(ModeOf(target), 0644u);
    QCOMPARE(ReadFile(target), std::string());
  }

  void fileThatIsNotADatabaseFailsAndStaysClosed() {
    // 4096 bytes without an SQLite header. SQLite reads the header at the first use of the file
    // and not when it is opened, so initialize() can give its answer only after it has run a
    // statement.
    const std::string text = std::string(4096, 'x');
    {
      std::ofstream(file_, std::ios::binary) << text;
    }
    QCOMPARE(SystemDB::initialize(ustring(file_)), -1);
    QCOMPARE(ReadFile(file_), text);
    QList<ConnectionEntry> list;
    QCOMPARE(SystemDB::getConnectionEntryList(&list), -1);
    ConnectionEntry e = Sample("b1");
    // Reads and writes both fail after the refused file, so a caller that ignored the result of
    // initialize() gets errors and not a half-working database.
    QCOMPARE(Insert(&e), -1);
    // A later call may try again, on a good file.
    QCOMPARE(::unlink(file_.c_str()), 0);
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
  }

  void missingFolderIsAnOpenFailure() {
    const std::string missing = dir_->path("no-such-folder");
    QCOMPARE(SystemDB::initialize(ustring(missing + "/sys.sqlite")), -1);
    // initialize() creates the database file but not the folder for it, so the folder has to exist
    // before the first call.
    QVERIFY(access(missing.c_str(), F_OK) != 0);
    int linked = 5;
    QCOMPARE(SystemDB::checkLinked(&linked), -1);
    // On a closed database the output keeps its 5. This differs from the absent key after
    // clearSystemDB(), where the call succeeds and writes 0.
    QCOMPARE(linked, 5);
  }

  void secretsAreStoredScrambled_data() {
    QTest::addColumn<bool>("by_update");
    QTest::newRow("written by setConnectionEntry") << false;
    QTest::newRow("written by updateConnectionEntry") << true;
  }
  void secretsAreStoredScrambled() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QFETCH(bool, by_update);
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    ConnectionEntry e = Sample("b1");
    if (by_update) {
      ConnectionEntry first = Sample("b1");
      // The first row gets other secrets, so that finding no "older" in the table later proves
      // that the update replaced both columns.
      first.conn_info.session = ustring("older-session");
      first.proxy_info.password = "older-password";
      QCOMPARE(Insert(&first), 0);
      QCOMPARE(SystemDB::updateConnectionEntry(e.conn_info, e.proxy_info, e.tunnel_info), 0);
      // `e` has no id when it goes into the update. The row is found by its bh_id and its id is
      // written back, here the one that the insert gave.
      QCOMPARE(e.conn_info.conn_id, first.conn_info.conn_id);
    } else {
      QCOMPARE(Insert(&e), 0);
    }
    const uint64_t id = e.conn_info.conn_id;
    // The answer is one line, "session|proxy_password". The marker is therefore looked for at the
    // start, where the session stands, while the searches for clear text cover both columns at
    // once.
    const QString stored = Sqlite(file_, "select session, proxy_password from connection_table");
    QVERIFY2(stored.startsWith(kProtectedSessionMarker), qPrintable(stored));
    QVERIFY(!stored.contains("S3ss10n"));
    QVERIFY(!stored.contains("proxy-secret-pw"));
    QVERIFY(!stored.contains("older"));

    // The same expected value is held against each way of reading a connection, so a reader that
    // forgets to unscramble a secret, or that returns the account password, fails here.
    const ConnectionEntry want = AsRead(e, id);
    ConnectionEntry by_id;
    QCOMPARE(SystemDB::getConnectionEntryByConnID(id, &by_id), 0);
    QVERIFY(by_id.conn_info == want.conn_info);
    QVERIFY(by_id.proxy_info == want.proxy_info);
    QVERIFY(by_id.tunnel_info == want.tunnel_info);
    ConnectionInfo info;
    QCOMPARE(SystemDB::getConnectionInfoByConnID(id, &info), 0);
    QVERIFY(info == want.conn_info);
    ConnectionInfo by_bh;
    QCOMPARE(SystemDB::getConnectionInfoByBHID(ustring("b1"), &by_bh), 0);
    QVERIFY(by_bh == want.conn_info);
    // The row has to be linked before getLinkedConnectionEntryList() can find it. That changes the
    // stored `linked` column, so the expected value gets the same 1 below.
    QCOMPARE(SystemDB::setLinkByConnection(id, 1), 0);
    QList<ConnectionEntry> list;
    QCOMPARE(SystemDB::getLinkedConnectionEntryList(&list), 0);
    QCOMPARE(list.size(), 1);
    ConnectionEntry linked_want = want;
    linked_want.conn_info.linked = 1;
    QVERIFY(list[0].conn_info == linked_want.conn_info);
    QVERIFY(list[0].proxy_info == linked_want.proxy_info);
    QCOMPARE(SystemDB::getConnectionEntryList(&list), 0);
    QCOMPARE(list.size(), 1);
    QVERIFY(list[0].conn_info.session == e.conn_info.session);
    QCOMPARE(list[0].proxy_info.password, e.proxy_info.password);
  }

  void plainSessionOfAnEarlierReleaseIsProtectedAtTheNextWrite() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    // Written by the sqlite3 program, because SystemDB itself would store the session with the
    // marker in front.
    QCOMPARE(Sqlite(file_, "insert into connection_table (bh_id, session, use_ssl) values ('b1', 'pl41n-s3ss', 1)"),
             QString());
    ConnectionInfo info;
    QCOMPARE(SystemDB::getConnectionInfoByBHID(ustring("b1"), &info), 0);
    // A stored session without the marker is taken as clear text and returned as it is. The marker
    // is what tells the two forms apart, so it has to stay in step with what the writers put in
    // front.
    QCOMPARE(info.session.str(), std::string("pl41n-s3ss"));
    ProxyInfo proxy;
    TunnelInfo tunnel;
    // Writing back the entry that was just read is enough to convert the row. The session must
    // then read the same as before, which the last check shows.
    QCOMPARE(SystemDB::updateConnectionEntry(info, proxy, tunnel), 0);
    const QString stored = Sqlite(file_, "select session from connection_table");
    QVERIFY2(stored.startsWith(kProtectedSessionMarker) && !stored.contains("pl41n"), qPrintable(stored));
    ConnectionInfo again;
    QCOMPARE(SystemDB::getConnectionInfoByConnID(info.conn_id, &again), 0);
    QCOMPARE(again.session.str(), std::string("pl41n-s3ss"));
  }

  void secretTooLongForTheScramblerStoresNothing_data() {
    QTest::addColumn<bool>("by_update");
    QTest::addColumn<bool>("long_session");
    QTest::newRow("insert, proxy password too long") << false << false;
    QTest::newRow("insert, session too long") << false << true;
    QTest::newRow("update, proxy password too long") << true << false;
    QTest::newRow("update, session too long") << true << true;
  }
  void secretTooLongForTheScramblerStoresNothing() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QFETCH(bool, by_update);
    QFETCH(bool, long_session);
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    ConnectionEntry first = Sample("b1");
    QCOMPARE(Insert(&first), 0);
    const QString before = Sqlite(file_, "select * from connection_table");
    ConnectionEntry e = Sample("b1");
    // One byte over the limit. Both secrets share this limit, and a row with either one too long
    // is refused as a whole.
    const std::string too_long(kBase64MaxInputBytes + 1, 's');
    if (long_session) {
      e.conn_info.session = ustring(too_long);
    } else {
      e.proxy_info.password = too_long;
    }
    // A preset id makes it visible whether a refused call has touched the caller's structure; it
    // has to be 77 still.
    e.conn_info.conn_id = 77;
    const int rc = by_update ? SystemDB::updateConnectionEntry(e.conn_info, e.proxy_info, e.tunnel_info) : Insert(&e);
    QCOMPARE(rc, -1);
    QCOMPARE(e.conn_info.conn_id, uint64_t{77});
    // The full dump is the same as before, so the insert added no row and the update changed no
    // column, not even those that have nothing to do with the long secret.
    QCOMPARE(Sqlite(file_, "select * from connection_table"), before);
    // The longest that fits is stored and read back whole.
    e.conn_info.session = ustring(std::string(kBase64MaxInputBytes, 's'));
    e.proxy_info.password = std::string(kBase64MaxInputBytes, 'p');
    // Exactly the limit is accepted, so the limit is inclusive. This insert adds a second row with
    // the same bh_id, which is why the row is read back by its new id and not by the bh_id.
    QCOMPARE(Insert(&e), 0);
    ConnectionEntry back;
    QCOMPARE(SystemDB::getConnectionEntryByConnID(e.conn_info.conn_id, &back), 0);
    QVERIFY(back.conn_info.session == e.conn_info.session);
    QCOMPARE(back.proxy_info.password, e.proxy_info.password);
  }

  void verifyHostFollowsTheCertificateRule_data() {
    // The rows spell out the rule. No check takes place if untrusted certificates are allowed or
    // the server name is empty. Through the relay service the LAN and WAN modes are checked
    // against the server's IP and the other modes listed are not. A direct connection is checked
    // against the IP, or against the domain name when that is how it was made.
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("allow_untrust");
    QTest::addColumn<QString>("server_name");
    QTest::addColumn<bool>("want_verify");
    QTest::addColumn<QString>("want_host");  // "kept": the value passed in stays
    using A = AutoConnectResult;
    QTest::newRow("untrusted allowed") << uint(A::METHOD_DIRECT_LAN) << true << "nas" << false << "kept";
    QTest::newRow("empty server name") << uint(A::METHOD_DIRECT_LAN) << false << "" << false << "kept";
    QTest::newRow("relay service, LAN") << uint(A::METHOD_WAYCAST_LAN) << false << "nas" << true << "10.0.0.5";
    QTest::newRow("relay service, WAN") << uint(A::METHOD_WAYCAST_WAN) << false << "nas" << true << "10.0.0.5";
    QTest::newRow("relay service, relay") << uint(A::METHOD_WAYCAST_RELAY) << false << "nas" << false << "kept";
    QTest::newRow("relay service, hole punch") << uint(A::METHOD_WAYCAST_HOLE) << false << "nas" << false << "kept";
    QTest::newRow("relay service, tunnel") << uint(A::METHOD_WAYCAST_TUNNEL_LAN) << false << "nas" << false << "kept";
    QTest::newRow("relay service, domain name") << uint(A::METHOD_WAYCAST_DN) << false << "nas" << false << "kept";
    // The stored name carries its port, but a certificate names the host alone, so ":5006" has to
    // be cut off. The row after this one shows that a name without a port passes through whole.
    QTest::newRow("direct domain name with port")
        << uint(A::METHOD_DIRECT_DN) << false << "nas.example.test:5006" << true << "nas.example.test";
    QTest::newRow("direct domain name without port")
        << uint(A::METHOD_DIRECT_DN) << false << "nas.example.test" << true << "nas.example.test";
    QTest::newRow("direct WAN") << uint(A::METHOD_DIRECT_WAN) << false << "nas:1" << true << "10.0.0.5";
  }
  void verifyHostFollowsTheCertificateRule() {
    QFETCH(uint, mode);
    QFETCH(bool, allow_untrust);
    QFETCH(QString, server_name);
    QFETCH(bool, want_verify);
    QFETCH(QString, want_host);
    ConnectionEntry e;
    e.conn_info.c_mode = static_cast<AutoConnectResult::ConnectMethod>(mode);
    e.conn_info.ssl_allow_untrust = allow_untrust;
    e.conn_info.server_name = ustring(server_name.toStdString());
    e.conn_info.server_ip = ustring("10.0.0.5");
    // Starts as the opposite of the expected answer, so a function that leaves it unwritten fails.
    bool verify = !want_verify;
    ustring host("kept");
    e.getSSLVerifyHost(verify, host);
    QCOMPARE(verify, want_verify);
    QCOMPARE(QString::fromStdString(host.str()), want_host);
    // The engine's own rule answers the same.
    bool engine_untrust = want_verify;
    ustring engine_host("kept");
    e.conn_info.GetSSLVerifyInfo(engine_untrust, engine_host);
    QCOMPARE(!engine_untrust, verify);
    QVERIFY(engine_host == host);
  }

  void connectionRowEdgeCases_data() {
    // The number chooses a branch of the switch in the test function. A new row needs a new case
    // there, and the default branch fails the test if it is forgotten.
    QTest::addColumn<int>("edge");
    QTest::newRow("two inserts of one value give two ids") << 0;
    QTest::newRow("update with an unknown bh_id changes nothing") << 1;
    QTest::newRow("a bh_id on two rows updates both") << 2;
    QTest::newRow("ports above 65535 keep their low 16 bits") << 3;
    QTest::newRow("package versions 4000 3000 4000 read highest first") << 4;
    QTest::newRow("empty table gives an empty list") << 5;
    QTest::newRow("a missing id leaves the outputs") << 6;
  }
  void connectionRowEdgeCases() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QFETCH(int, edge);
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    ConnectionEntry a = Sample("b1");
    ConnectionEntry b = Sample("b1");
    switch (edge) {
      case 0: {
        QCOMPARE(Insert(&a), 0);
        QCOMPARE(Insert(&b), 0);
        QVERIFY(a.conn_info.conn_id != 0 && b.conn_info.conn_id != 0);
        // The bh_id is not unique in the table: a second insert of the same connection adds a row
        // instead of replacing the first. Case 2 below depends on this.
        QVERIFY(a.conn_info.conn_id != b.conn_info.conn_id);
        break;
      }
      case 1: {
        QCOMPARE(Insert(&a), 0);
        const QString before = Sqlite(file_, "select * from connection_table");
        ConnectionEntry c = Sample("unknown");
        // The preset id plays no part in finding the row, since the update goes by bh_id. It has
        // to be unchanged after the failure.
        c.conn_info.conn_id = 9;
        QCOMPARE(SystemDB::updateConnectionEntry(c.conn_info, c.proxy_info, c.tunnel_info), -1);
        QCOMPARE(c.conn_info.conn_id, uint64_t{9});
        QCOMPARE(Sqlite(file_, "select * from connection_table"), before);
        break;
      }
      case 2: {
        QCOMPARE(Insert(&a), 0);
        QCOMPARE(Insert(&b), 0);
        ConnectionEntry c = Sample("b1");
        c.conn_info.server_ip = ustring("127.0.0.42");
        QCOMPARE(SystemDB::updateConnectionEntry(c.conn_info, c.proxy_info, c.tunnel_info), 0);
        // The call reports one id although two rows were changed. The test accepts either, so
        // callers should not count on which of them it is.
        QVERIFY(c.conn_info.conn_id == a.conn_info.conn_id || c.conn_info.conn_id == b.conn_info.conn_id);
        QCOMPARE(Sqlite(file_, "select server_ip from connection_table"), QString("127.0.0.42\n127.0.0.42"));
        break;
      }
      case 3: {
        QCOMPARE(Insert(&a), 0);
        // Traced for 16 bits: 65536 + 8080 = 73616 leaves 8080, and 131071 = 2 * 65536 - 1 leaves
        // 65535. The sqlite3 program writes the values because the port members of the structures
        // are too narrow to hold them.
        QCOMPARE(Sqlite(file_, "update connection_table set proxy_port = 65536 + 8080, tunnel_port = 131071"),
                 QString());
        ConnectionEntry back;
        QCOMPARE(SystemDB::getConnectionEntryByConnID(a.conn_info.conn_id, &back), 0);
        QCOMPARE(back.proxy_info.proxy_port, uint16_t{8080});
        QCOMPARE(back.tunnel_info.tunnel_port, uint16_t{65535});
        break;
      }
      case 4: {
        // The builds go in unsorted and with a repeat. The expected list has 4000 twice, so the
        // reader sorts from high to low and does not merge equal versions.
        for (int32_t build : {4000, 3000, 4000}) {
          ConnectionEntry c = Sample("b");
          QCOMPARE(Insert(&c), 0);
          VersionInfo v;
          v.build_number = build;
          QCOMPARE(SystemDB::setPackageVersion(c.conn_info.conn_id, v), 0);
        }
        // Filled beforehand to show that the reader replaces the list and does not add to it.
        QList<int32_t> versions{1, 2};
        QCOMPARE(SystemDB::getPackageVersionList(&versions), 0);
        QCOMPARE(versions, (QList<int32_t>{4000, 4000, 3000}));
        break;
      }
      case 5: {
        // An empty table is a success with an empty list, which callers can tell from the -1 of a
        // read that failed.
        QList<ConnectionEntry> list{Sample("old")};
        QCOMPARE(SystemDB::getConnectionEntryList(&list), 0);
        QVERIFY(list.isEmpty());
        QList<int32_t> versions{7};
        QCOMPARE(SystemDB::getPackageVersionList(&versions), 0);
        QVERIFY(versions.isEmpty());
        break;
      }
      case 6: {
        // Each output is preset and compared after the failed call, so callers may set a default
        // first and ignore a missing row.
        ConnectionEntry out = Sample("untouched");
        QCOMPARE(SystemDB::getConnectionEntryByConnID(12345, &out), -1);
        QVERIFY(out.conn_info == Sample("untouched").conn_info);
        int status = 3, error = 4;
        QCOMPARE(SystemDB::getConnectionStatus(12345, &status, &error), -1);
        QCOMPARE(status, 3);
        QCOMPARE(error, 4);
        QCOMPARE(SystemDB::getConnectionErr(12345, &error), -1);
        QCOMPARE(error, 4);
        VersionInfo v;
        v.major = 9;
        QCOMPARE(SystemDB::getPackageVersion(12345, &v), -1);
        QCOMPARE(v.major, 9);
        ConnectionInfo info;
        info.server_ip = ustring("kept");
        QCOMPARE(SystemDB::getConnectionInfoByBHID(ustring("none"), &info), -1);
        QVERIFY(info.server_ip == ustring("kept"));
        break;
      }
      default:
        QFAIL("unknown case");
    }
  }

  void singleColumnWritersReachTheirRowOnly() {
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    ConnectionEntry a = Sample("b1");
    ConnectionEntry b = Sample("b2");
    QCOMPARE(Insert(&a), 0);
    QCOMPARE(Insert(&b), 0);
    const uint64_t id = a.conn_info.conn_id;
    QCOMPARE(SystemDB::setConnectionStatus(id, 5), 0);
    QCOMPARE(SystemDB::setConnectionErr(id, -7), 0);
    // 4000000000 is above the largest signed 32-bit number, 2147483647. It comes back whole only
    // if the uid is not squeezed through an int on its way in or out.
    QCOMPARE(SystemDB::setConnectionUserInfo(id, 4000000000u, 1026, false), 0);
    QCOMPARE(SystemDB::setConnectionUseSSL(id, false), 0);
    VersionInfo v;
    v.major = 7;
    v.minor = 1;
    v.build_number = 41000;
    QCOMPARE(SystemDB::setPackageVersion(id, v), 0);
    int status = 0, error = 0;
    QCOMPARE(SystemDB::getConnectionStatus(id, &status, &error), 0);
    QCOMPARE(status, 5);
    QCOMPARE(error, -7);
    VersionInfo read_v;
    QCOMPARE(SystemDB::getPackageVersion(id, &read_v), 0);
    QVERIFY(read_v == v);
    ConnectionEntry back;
    QCOMPARE(SystemDB::getConnectionEntryByConnID(id, &back), 0);
    QCOMPARE(back.conn_info.user_uid, 4000000000u);
    QCOMPARE(back.conn_info.user_gid, 1026u);
    QCOMPARE(back.conn_info.user_is_admin, false);
    QCOMPARE(back.conn_info.use_ssl, false);
    // An update leaves the columns only their own operations write.
    QCOMPARE(SystemDB::updateConnectionEntry(a.conn_info, a.proxy_info, a.tunnel_info), 0);
    QCOMPARE(SystemDB::getConnectionEntryByConnID(id, &back), 0);
    QCOMPARE(back.conn_info.status, 5);
    QCOMPARE(back.conn_info.user_uid, 4000000000u);
    ConnectionEntry other;
    QCOMPARE(SystemDB::getConnectionEntryByConnID(b.conn_info.conn_id, &other), 0);
    // Checks the neighbouring row in full, so a column writer without the right WHERE clause is
    // found.
    QVERIFY(other.conn_info == AsRead(b, b.conn_info.conn_id).conn_info);
    QCOMPARE(SystemDB::deleteConnection(id), 0);
    QCOMPARE(SystemDB::getConnectionEntryByConnID(id, &back), -1);
  }

  void readerKeepsFindConnectionAndAuthType() {
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    ConnectionEntry a = Sample("b1");
    // Neither of these two members has a column. They are set to unusual values before the insert
    // so that the reads below can show they were not stored.
    a.conn_info.find_connection = false;
    a.proxy_info.auth_type = ProxyInfo::AUTH_NTLMv2;
    QCOMPARE(Insert(&a), 0);
    ConnectionEntry into;
    // The reader for one whole entry fills a structure of the caller's and leaves both members as
    // they were, so their values after the call are the caller's own.
    into.conn_info.find_connection = false;
    into.proxy_info.auth_type = ProxyInfo::AUTH_BASIC;
    QCOMPARE(SystemDB::getConnectionEntryByConnID(a.conn_info.conn_id, &into), 0);
    QCOMPARE(into.conn_info.find_connection, false);
    QCOMPARE(into.proxy_info.auth_type, ProxyInfo::AUTH_BASIC);
    QVERIFY(into.conn_info.password.empty());
    QList<ConnectionEntry> list;
    QCOMPARE(SystemDB::getConnectionEntryList(&list), 0);
    // The list reader builds new entries, so here the members have the defaults of their types:
    // true and AUTH_AUTO.
    QCOMPARE(list[0].conn_info.find_connection, true);
    QCOMPARE(list[0].proxy_info.auth_type, ProxyInfo::AUTH_AUTO);
    ConnectionInfo info;
    info.find_connection = false;
    QCOMPARE(SystemDB::getConnectionInfoByConnID(a.conn_info.conn_id, &info), 0);
    // The reader for ConnectionInfo alone behaves differently from the one for the entry: it sets
    // find_connection back to true although the caller had false. Code that moves from one to the
    // other has to allow for that.
    QCOMPARE(info.find_connection, true);
  }

  void textWithQuotesAndAnyUtf8RoundTrips_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("single quotes") << "o'brien's ''nas''";
    QTest::newRow("statement in a name") << "x'); DROP TABLE connection_table; --";
    // "%s", "%q" and "%n" are printf-style conversions, "%q" being SQLite's own. The text survives
    // only if it is not used as part of a format string.
    QTest::newRow("double quotes and percent") << "\"%s%q%n\"";
    // The literal is split after \xBC because a hexadecimal escape takes as many hex digits as
    // follow, and the "c" of "cher" is one. Joined, it would mean a different character code.
    QTest::newRow("accents, CJK and an emoji") << QString::fromUtf8("B\xC3\xBC" "cher \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80");
  }
  void textWithQuotesAndAnyUtf8RoundTrips() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QFETCH(QString, text);
    const std::string t = text.toStdString();
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    // The text is used as the bh_id too. The update and the lookup by bh_id below therefore have
    // to find it in their WHERE clauses, not just store it as a value.
    ConnectionEntry a = Sample(t);
    a.conn_info.server_name = ustring(t);
    a.conn_info.username = ustring(t);
    a.conn_info.computer_name = ustring(t);
    a.conn_info.session = ustring(t);
    a.proxy_info.user_name = t;
    a.proxy_info.password = t;
    a.proxy_info.domain = t;
    QCOMPARE(Insert(&a), 0);
    QCOMPARE(SystemDB::updateConnectionEntry(a.conn_info, a.proxy_info, a.tunnel_info), 0);
    ConnectionInfo by_bh;
    QCOMPARE(SystemDB::getConnectionInfoByBHID(ustring(t), &by_bh), 0);
    QVERIFY(by_bh == AsRead(a, a.conn_info.conn_id).conn_info);
    ConnectionEntry back;
    QCOMPARE(SystemDB::getConnectionEntryByConnID(a.conn_info.conn_id, &back), 0);
    QVERIFY(back.proxy_info == a.proxy_info);
    // The sqlite3 program sees the same text, so what is stored is the text itself and not an
    // escaped form that SystemDB undoes when it reads.
    QCOMPARE(Sqlite(file_, "select server_name from connection_table"), text);
  }

  void certificatePinIsStoredAsAPair_data() {
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("sha256");
    const QString hash(64, 'e');
    QTest::newRow("signature and hash") << "ab:cd:ef" << hash;
    QTest::newRow("signature alone pins nothing") << "ab:cd:ef" << "";
    QTest::newRow("no pin") << "" << "";
    // A signature with the separator but no hash has to come back whole. The reader must not take
    // "cd" for the hash just because a separator stands before it.
    QTest::newRow("separator inside a signature") << "ab|cd" << "";
    // Stored as "ab|cd|" and then 64 times "e". The reader has to cut at the last separator;
    // cutting at the first would give the signature "ab". This works because a hash is not allowed
    // to hold a separator, as the refusal at the end of the test shows.
    QTest::newRow("separator inside a signature with a hash") << "ab|cd" << hash;
  }
  void certificatePinIsStoredAsAPair() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QFETCH(QString, signature);
    QFETCH(QString, sha256);
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    ConnectionEntry a = Sample("b1");
    a.conn_info.ssl_signature = ustring(signature.toStdString());
    a.conn_info.ssl_certificate_sha256 = ustring(sha256.toStdString());
    QCOMPARE(Insert(&a), 0);
    ConnectionInfo back;
    QCOMPARE(SystemDB::getConnectionInfoByConnID(a.conn_info.conn_id, &back), 0);
    QCOMPARE(QString::fromStdString(back.ssl_signature.str()), signature);
    QCOMPARE(QString::fromStdString(back.ssl_certificate_sha256.str()), sha256);
    // The stored text is checked only when there is a hash. For a signature alone just the round
    // trip is fixed, not the form in the column.
    if (!sha256.isEmpty()) {
      QCOMPARE(Sqlite(file_, "select ssl_signature from connection_table"), signature + "|" + sha256);
    }
    // A hash holding the separator cannot be told apart: refused.
    a.conn_info.ssl_certificate_sha256 = ustring("ab|cd");
    QCOMPARE(SystemDB::updateConnectionEntry(a.conn_info, a.proxy_info, a.tunnel_info), -1);
  }

  // Every operation at DEBUG: the log names what failed and carries no
  // session and no password, in the clear or stored form.
  void logCarriesNoSecret() {
    const std::string log_path = dir_->path("ui.log");
    const std::string level_path = dir_->path("levels.conf");
    {
      // Raises the database's log category to its debug level, so that the messages most likely to
      // quote values are written as well.
      std::ofstream(level_path) << "system_db_debug = 7\n";
    }
    QCOMPARE(Logger::Initialize(Logger::FILE_LOGGER, ustring(log_path), ustring(level_path)), 0);
    const std::string not_db = dir_->path("not-a-db.sqlite");
    {
      std::ofstream(not_db, std::ios::binary) << std::string(4096, 'x');
    }
    // This failure comes first because initialize() looks at a path only while no database is
    // open. The refused file leaves it closed, so the next call opens the real one.
    QCOMPARE(SystemDB::initialize(ustring(not_db)), -1);
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    ConnectionEntry e = Sample("b1");
    QCOMPARE(Insert(&e), 0);
    QCOMPARE(SystemDB::updateConnectionEntry(e.conn_info, e.proxy_info, e.tunnel_info), 0);
    ConnectionEntry unknown = Sample("none");
    QCOMPARE(SystemDB::updateConnectionEntry(unknown.conn_info, unknown.proxy_info, unknown.tunnel_info), -1);
    // Gives the logger an occasion to quote a secret that is being refused. The run of "p" in the
    // list below is a piece of this password.
    e.proxy_info.password = std::string(kBase64MaxInputBytes + 1, 'p');
    QCOMPARE(Insert(&e), -1);
    QList<ConnectionEntry> list;
    QCOMPARE(SystemDB::getConnectionEntryList(&list), 0);
    QCOMPARE(SystemDB::getLinkedConnectionEntryList(&list), 0);
    ConnectionEntry back;
    // The first row of a new table has id 1, and the refused insert made no further one. Id 99
    // does not exist and produces the message checked below.
    QCOMPARE(SystemDB::getConnectionEntryByConnID(1, &back), 0);
    QCOMPARE(SystemDB::getConnectionEntryByConnID(99, &back), -1);
    QCOMPARE(SystemDB::deleteConnection(1), 0);
    SystemDB::deinitialize();
    // The second call finds nothing open and is expected to log the no-op line.
    SystemDB::deinitialize();
    Logger::Destroy();

    const std::string raw = ReadFile(log_path);
    // The log is written as UTF-16, two bytes per unit, so the byte count is halved: 400 bytes are
    // 200 units. Reading it as UTF-8 would put a zero byte after each ASCII letter, and the
    // searches below, those for secrets included, would find nothing.
    const QString log = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.data()),
                                           static_cast<int>(raw.size() / 2));
    QVERIFY2(log.contains("SystemDB: Failed to initialize database at '" + QString::fromStdString(not_db) + "'"),
             qPrintable(log));
    QVERIFY(log.contains("initialize fail file is not a database"));
    // These texts are compared letter for letter with what SystemDB logs. A change to the wording
    // or spelling there has to be made here too.
    QVERIFY(log.contains("cannnot get id for last update connection"));
    QVERIFY(log.contains("setConnectionEntry: the proxy password cannot be stored"));
    QVERIFY(log.contains("connection 99 does not exit"));
    QVERIFY(log.contains("deleteConnection. id:[1]"));
    QVERIFY(log.contains("SystemDB has been deinitialzed (no-op)"));
    // The marker stands for the stored form: a log line that quoted the scrambled session would
    // contain it. The other entries are pieces of the clear values used above.
    for (const char* secret : {"S3ss10n", "proxy-secret-pw", "account-password", "pppppppp", kProtectedSessionMarker}) {
      QVERIFY2(!log.contains(secret), secret);
    }
  }

  // Rows a hostile or damaged file may hold: NULLs, blobs, texts in number
  // columns, a marked session that is not scrambled text.
  void oddStoredValuesReadWithoutHarm() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    // The sqlite3 program writes the row because SystemDB's own writers would not produce it. The
    // marked session claims to be scrambled but does not decode, and the proxy password does not
    // decode either.
    QCOMPARE(Sqlite(file_, QString("insert into connection_table (server_name, server_ip, server_port, bh_id, "
                                   "session, proxy_password, proxy_port, ssl_signature) values (NULL, x'00ff41', "
                                   "'abc', 'h1', '%1***not-base64', 'also not base64!', 99999999999, NULL)")
                               .arg(kProtectedSessionMarker)),
             QString());
    QList<ConnectionEntry> list;
    QCOMPARE(SystemDB::getConnectionEntryList(&list), 0);
    QCOMPARE(list.size(), 1);
    QVERIFY(list[0].conn_info.server_name.empty());
    // A secret that cannot be decoded reads as empty, and the list still succeeds with the row in
    // it. One damaged value therefore does not hide the connection or the rows beside it.
    QVERIFY(list[0].conn_info.session.empty());
    QVERIFY(list[0].proxy_info.password.empty());
    // SQLite converts a text that does not start with a number to 0, which is what 'abc' becomes
    // here.
    QCOMPARE(list[0].conn_info.server_port, 0);
    QVERIFY(list[0].conn_info.ssl_signature.empty());
  }

  void tableOfAnotherLayoutFailsCleanly() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QCOMPARE(Sqlite(file_, "create table connection_table (id INTEGER PRIMARY KEY, other TEXT)"), QString());
    // Opening succeeds because a table of that name exists already and is not compared with the
    // expected layout. The difference shows up at the first statement that names a missing column.
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    QList<ConnectionEntry> list{Sample("old")};
    QCOMPARE(SystemDB::getConnectionEntryList(&list), -1);
    // The list is emptied although the call failed, so old entries cannot be taken for a fresh
    // result.
    QVERIFY(list.isEmpty());
    ConnectionEntry a = Sample("b1");
    QCOMPARE(Insert(&a), -1);
    QCOMPARE(a.conn_info.conn_id, uint64_t{0});
  }

  // Eight threads write and read while another process reads the file the
  // whole time (the updater's connection); under ThreadSanitizer too.
  void readersAndWritersOnEightThreadsBesideAnotherProcess() {
    LARKSPAN_QREQUIRE_PROGRAM("python3");
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    const std::string stop_file = dir_->path("stop");
    QProcess reader;
    // The reader opens its own connection and waits up to 300 seconds for a lock, so ordinary
    // contention with the writers does not end it. An exception would make it exit non-zero. It
    // prints how many reads it made, which the test uses to show that it really read.
    reader.start("python3", {"-c",
                             "import os, sqlite3, sys\n"
                             "db = sqlite3.connect(sys.argv[1], timeout=300)\n"
                             "n = 0\n"
                             "while not os.path.exists(sys.argv[2]):\n"
                             "  db.execute('select session, proxy_password from connection_table').fetchall()\n"
                             "  n += 1\n"
                             "print(n)\n",
                             QString::fromStdString(file_), QString::fromStdString(stop_file)});
    QVERIFY(reader.waitForStarted(kCeilingMs));
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    // The threads count their failures instead of using QCOMPARE, because a failing check would
    // merely return from the lambda and let the thread end quietly. The main thread reports the
    // sum after the joins.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([i, &failures] {
        for (int round = 0; round < kRounds; ++round) {
          // Each thread uses one bh_id for all its rounds, so its updates go to its own rows and
          // not to those of another thread. The sessions under one bh_id are equal, so the
          // comparison below holds whichever of those rows the update reports.
          ConnectionEntry e = Sample("t" + std::to_string(i));
          if (Insert(&e) != 0) ++failures;
          if (SystemDB::setConnectionStatus(e.conn_info.conn_id, round) != 0) ++failures;
          if (SystemDB::updateConnectionEntry(e.conn_info, e.proxy_info, e.tunnel_info) != 0) ++failures;
          QList<ConnectionEntry> list;
          if (SystemDB::getConnectionEntryList(&list) != 0) ++failures;
          for (const ConnectionEntry& got : list) {
            // The list may hold rows of other threads in any state of progress. A password that
            // differs would mean a row seen half written.
            if (got.proxy_info.password != "proxy-secret-pw") ++failures;
          }
          ConnectionEntry back;
          if (SystemDB::getConnectionEntryByConnID(e.conn_info.conn_id, &back) != 0 ||
              !(back.conn_info.session == e.conn_info.session)) {
            ++failures;
          }
        }
      });
    }
    // Joined before the stop file is written, so the other process goes on reading until the last
    // write is done. The joins also have to come before `failures` goes out of scope, since the
    // threads hold a reference to it.
    for (std::thread& t : threads) t.join();
    {
      std::ofstream(stop_file) << "stop";
    }
    QVERIFY(reader.waitForFinished(kCeilingMs));
    QCOMPARE(reader.exitCode(), 0);
    QVERIFY(reader.readAllStandardOutput().trimmed().toInt() > 0);
    QCOMPARE(failures.load(), 0);
    QList<ConnectionEntry> list;
    QCOMPARE(SystemDB::getConnectionEntryList(&list), 0);
    // 8 threads with 40 inserts each make 320 rows; fewer would mean an insert that reported
    // success and was lost.
    QCOMPARE(list.size(), kThreads * kRounds);
  }

  // A writer killed at any moment leaves a file that the next opening
  // reads whole: each row there completely or not at all.
  void writerKilledWithSigkillLeavesAConsistentFile() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    const std::string ready = dir_->path("ready");
    // The fork comes before this process opens the database. An SQLite connection must not be
    // carried over a fork, so an initialize() before this line would break the rule for parent and
    // child alike.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      // The child leaves with _exit(), which runs no destructors or exit handlers. An ordinary
      // exit could delete the test folder and print the test's results a second time. The codes 2,
      // 3 and 4 say which step failed.
      if (SystemDB::initialize(ustring(file_)) != 0) _exit(2);
      for (int n = 0;; ++n) {
        ConnectionEntry e = Sample("k" + std::to_string(n));
        if (Insert(&e) != 0) _exit(3);
        if (SystemDB::updateConnectionEntry(e.conn_info, e.proxy_info, e.tunnel_info) != 0) _exit(4);
        // Written once, after rows 0 to 20 have been inserted and updated, so at least 21 rows are
        // complete when the parent acts. The child then goes on writing, so the kill comes at an
        // arbitrary point of its work.
        if (n == 20) {
          std::ofstream(ready) << "ready";
        }
      }
    }
    // Never leaves the writer running, whatever fails below.
    bool reaped = false;
    // A failing check returns from the test, and without this guard the child would go on writing
    // into a folder that cleanup() deletes. `reaped` stops the guard from sending a signal to a
    // process id that has been collected and may belong to another process by then.
    larkspan::ScopeGuard reap([&] {
      if (!reaped) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
      }
    });
    for (int waited = 0; waited < kCeilingMs && access(ready.c_str(), F_OK) != 0; waited += 10) {
      QTest::qWait(10);
    }
    QVERIFY(access(ready.c_str(), F_OK) == 0);
    QCOMPARE(::kill(child, SIGKILL), 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    reaped = true;
    // False if the child ended by itself through one of its _exit() calls, so an error in the
    // writer is not taken for a successful kill.
    QVERIFY(WIFSIGNALED(status));

    // The kill may have left a journal behind. SQLite uses it at the next opening to undo the
    // unfinished change, so the database has to be opened again before its contents are judged.
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    QCOMPARE(Sqlite(file_, "pragma integrity_check"), QString("ok"));
    QList<ConnectionEntry> list;
    QCOMPARE(SystemDB::getConnectionEntryList(&list), 0);
    // The 21 rows finished before the marker file have to be there; how many more there are
    // depends on the moment of the kill.
    QVERIFY(list.size() > 20);
    for (const ConnectionEntry& got : list) {
      QCOMPARE(got.proxy_info.password, std::string("proxy-secret-pw"));
      // The session is worked out from the row's own bh_id and the password is the same for all
      // rows, so a row that was stored in part would differ in one of them.
      QVERIFY(got.conn_info.session == ustring("S3ss10n-t0ken-" + got.conn_info.bh_id.str()));
    }
    QCOMPARE(ModeOf(file_), 0600u);
  }

  // ---- task rows ----

  void taskPathsHaveOneStoredFormThroughEveryReader_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("stored_folder");
    QTest::addColumn<QString>("stored_remote");
    QTest::addColumn<QString>("read_folder");
    QTest::addColumn<QString>("read_remote");
    // The rule for storing is to append one slash, whatever the path ends in, with the remote root
    // as the exception. The closing slash is what lets a later prefix comparison tell "/Photo"
    // from "/Photos".
    QTest::newRow("folder and sub-folder get one slash") << "/home/u/Data" << "/Photos" << "/home/u/Data/"
                                                          << "/Photos/" << "/home/u/Data" << "/Photos";
    QTest::newRow("the root remote path stays one slash") << "/home/u/Data" << "/" << "/home/u/Data/" << "/"
                                                           << "/home/u/Data" << "/";
    // Shows that storing and reading are not exact opposites here: "/home/u/Data/" is stored with
    // two slashes, and the readers of whole rows drop both. Only the single-column readers tested
    // below give back the slash the caller passed.
    QTest::newRow("a folder ending in a slash gets a second") << "/home/u/Data/" << "/a/b/" << "/home/u/Data//"
                                                               << "/a/b//" << "/home/u/Data" << "/a/b";
    QTest::newRow("a backslash is a name character") << "/home/u/Da\\ta\\" << "/x\\" << "/home/u/Da\\ta\\/"
                                                      << "/x\\/" << "/home/u/Da\\ta\\" << "/x\\";
    QTest::newRow("quotes, wildcards and UTF-8 are plain text")
        << QString::fromUtf8("/home/u/it's \"B\xC3\xBC" "cher\" 100%_") << "/O'Brien/%_x"
        << QString::fromUtf8("/home/u/it's \"B\xC3\xBC" "cher\" 100%_/") << "/O'Brien/%_x/"
        << QString::fromUtf8("/home/u/it's \"B\xC3\xBC" "cher\" 100%_") << "/O'Brien/%_x";
  }
  void taskPathsHaveOneStoredFormThroughEveryReader() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QFETCH(QString, folder);
    QFETCH(QString, remote);
    QFETCH(QString, stored_folder);
    QFETCH(QString, stored_remote);
    QFETCH(QString, read_folder);
    QFETCH(QString, read_remote);
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    SessionInfo task = Task(5, folder.toStdString(), remote.toStdString());
    task.id = 4242;  // preset as the wizard does; the add replaces it
    // The call changes the structure it is given: the preset id is replaced by that of the new
    // row, which the reads below use.
    QCOMPARE(SystemDB::addNewSessionInfo(task), 0);
    QVERIFY(task.id != 4242);
    QCOMPARE(Sqlite(file_, "select sync_folder || '|' || remote_path from session_table"),
             stored_folder + "|" + stored_remote);
    SessionInfo want = task;
    want.sync_folder = ustring(read_folder.toStdString());
    want.remote_path = ustring(read_remote.toStdString());

    SessionInfo by_id;
    QCOMPARE(SystemDB::getSessionInfoBySessionID(task.id, &by_id), 0);
    QVERIFY(SameTask(by_id, want));
    // The list starts with a stale task, so the size of 1 checked below also proves that the
    // reader empties it first.
    QList<SessionInfo> used{Task(1, "/old", "/old")};
    QCOMPARE(SystemDB::getUsedSession(&used), 0);
    QCOMPARE(used.size(), 1);
    QVERIFY(SameTask(used[0], want));
    SessionInfo by_folder;
    // The result is a count and not a status: 1 for a folder that was found and 0 for none, as
    // taskRowEdgeCases shows. The folder is passed in as the user gave it, and the call has to
    // bring it to the stored form itself.
    QCOMPARE(int(SystemDB::getSessionInfoBySyncFolder(ustring(folder.toStdString()), &by_folder)), 1);
    QVERIFY(SameTask(by_folder, want));
    // The single-column readers drop exactly the one appended character.
    ustring sync_folder;
    // The share was stored as "photos" and is found as "PHOTOS", so share names are compared
    // without regard to case.
    QCOMPARE(SystemDB::getSyncFolder(ustring("PHOTOS"), &sync_folder), 0);
    QCOMPARE(Q(sync_folder.str()), folder);
    ustring share, info_folder;
    QCOMPARE(SystemDB::getFolderInfoByRowID(task.id, &share, &info_folder), 0);
    QCOMPARE(Q(share.str()), QString("photos"));
    QCOMPARE(Q(info_folder.str()), folder);
    // The update finds the row by its stored remote path.
    SessionInfo changed = task;
    // The id is cleared to show that the update does not need it: the row is found by its
    // connection, view and remote path, and the id is written back.
    changed.id = 0;
    changed.perm_mode = 9;
    QCOMPARE(SystemDB::updateSessionInfo(changed), 0);
    QCOMPARE(changed.id, task.id);
    QCOMPARE(Sqlite(file_, "select perm_mode || '|' || sync_folder from session_table"), "9|" + stored_folder);
  }

  void taskRowEdgeCases_data() {
    QTest::addColumn<int>("edge");
    QTest::newRow("an update matching no row fails and changes nothing") << 0;
    QTest::newRow("a missing id leaves the outputs") << 1;
    QTest::newRow("max id of an empty table is 0, ids climb past a clear") << 2;
    QTest::newRow("three flags are true for 1 only, the others for non-zero") << 3;
    QTest::newRow("reset, disable and the column writers reach their row") << 4;
    QTest::newRow("lists are emptied first and filtered") << 5;
    QTest::newRow("status and error join the connection") << 6;
  }
  void taskRowEdgeCases() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QFETCH(int, edge);
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    SessionInfo a = Task(5, "/d/a", "/a");
    SessionInfo b = Task(6, "/d/b", "/b");
    QCOMPARE(SystemDB::addNewSessionInfo(a), 0);
    QCOMPARE(SystemDB::addNewSessionInfo(b), 0);
    switch (edge) {
      case 0: {
        const QString before = Sqlite(file_, "select * from session_table");
        // Same connection and remote path as task `a`, but view 8 instead of 7. The view is part
        // of what identifies a task, so no row matches.
        SessionInfo c = Task(5, "/d/x", "/a", 8);  // another view
        QCOMPARE(SystemDB::updateSessionInfo(c), -1);
        QCOMPARE(c.id, uint64_t{0});
        SessionInfo d = Task(5, "/d/x", "/A");  // remote paths compare exactly here
        QCOMPARE(SystemDB::updateSessionInfo(d), -1);
        QCOMPARE(Sqlite(file_, "select * from session_table"), before);
        break;
      }
      case 1: {
        SessionInfo out = Task(1, "/kept", "/kept");
        // A missing row is reported in different ways. This call and getFolderInfoByRowID() answer
        // 0 and leave the outputs alone, so a caller has to recognise a miss by its own preset
        // values. The status and error getters and getSyncFolder() answer -1.
        QCOMPARE(SystemDB::getSessionInfoBySessionID(999, &out), 0);
        QVERIFY(SameTask(out, Task(1, "/kept", "/kept")));
        QCOMPARE(int(SystemDB::getSessionInfoBySyncFolder(ustring("/none"), &out)), 0);
        QVERIFY(SameTask(out, Task(1, "/kept", "/kept")));
        // Five different numbers, so that the list compared below shows which output was touched
        // if one was.
        int s = 3, e = 4, cs = 5, ce = 6, m = 7;
        QCOMPARE(SystemDB::getSessionStatus(999, &s, &e), -1);
        QCOMPARE(SystemDB::getSessionErr(999, &e), -1);
        QCOMPARE(SystemDB::getPermSyncModeBySession(999, &m), -1);
        QCOMPARE(SystemDB::getSessionStatusAndErr(999, &s, &e, &cs, &ce), -1);
        QCOMPARE((QList<int>{s, e, cs, ce, m}), (QList<int>{3, 4, 5, 6, 7}));
        ustring folder("kept"), share("kept");
        QCOMPARE(SystemDB::getSyncFolder(ustring("none"), &folder), -1);
        QCOMPARE(SystemDB::getFolderInfoByRowID(999, &share, &folder), 0);
        QVERIFY(folder == ustring("kept") && share == ustring("kept"));
        break;
      }
      case 2: {
        QCOMPARE(SystemDB::getMaxSessionId(), b.id);
        // The rows are deleted, not marked: the count is 0 afterwards, in contrast to
        // disableSession(), which keeps the row.
        QCOMPARE(SystemDB::disableAllSession(), 0);
        QCOMPARE(Sqlite(file_, "select count(*) from session_table"), QString("0"));
        QCOMPARE(SystemDB::getMaxSessionId(), uint64_t{0});
        SessionInfo c = Task(5, "/d/c", "/c");
        QCOMPARE(SystemDB::addNewSessionInfo(c), 0);
        // Ids are not used again even after the table was emptied. A plain INTEGER PRIMARY KEY
        // would start from 1 again, and an id remembered from before the clear could then point at
        // a different task.
        QVERIFY(c.id > b.id);
        break;
      }
      case 3: {
        // Values other than 0 and 1 bring out the two rules. The 2 reads as false for
        // is_encryption, is_mounted and sync_temp_file and as true for is_read_only and
        // rename_conflict; -1 and 5 are true for the other two flags.
        QCOMPARE(Sqlite(file_, QString("update session_table set is_encryption = 2, is_mounted = 2, "
                                       "sync_temp_file = 2, is_read_only = 2, is_daemon_enable = -1, "
                                       "ignore_local_remove = 5, rename_conflict = 2 where id = %1").arg(a.id)),
                 QString());
        SessionInfo out;
        QCOMPARE(SystemDB::getSessionInfoBySessionID(a.id, &out), 0);
        QCOMPARE((QList<bool>{out.is_encryption, out.is_mounted, out.sync_temp_file}),
                 (QList<bool>{false, false, false}));
        QCOMPARE((QList<bool>{out.is_read_only, out.is_daemon_enable, out.ignore_local_remove, out.rename_conflict}),
                 (QList<bool>{true, true, true, true}));
        break;
      }
      case 4: {
        const QString b_before = Sqlite(file_, QString("select * from session_table where id = %1").arg(b.id));
        // Each setter gets a number of its own, so a value that lands in the wrong column shows up
        // in the joined line below. The last flags are set against the values that Task() stored.
        QCOMPARE(SystemDB::setSessionStatus(a.id, 11), 0);
        QCOMPARE(SystemDB::setSessionErr(a.id, 12), 0);
        QCOMPARE(SystemDB::setSessionPermMode(a.id, 13), 0);
        QCOMPARE(SystemDB::setSessionSyncDirection(a.id, 14), 0);
        QCOMPARE(SystemDB::setSessionAttributeCheckStrength(a.id, 15), 0);
        QCOMPARE(SystemDB::setSessionEncryptionAndMount(a.id, false, true), 0);
        QCOMPARE(SystemDB::setSessionSyncTempFile(a.id, false), 0);
        QCOMPARE(SystemDB::clearSessionReadOnly(a.id), 0);
        QCOMPARE(Sqlite(file_, QString("select status, error, perm_mode, sync_direction, attribute_check_strength, "
                                       "is_encryption, is_mounted, sync_temp_file, is_read_only from session_table "
                                       "where id = %1").arg(a.id)),
                 QString("11|12|13|14|15|0|1|0|0"));
        QCOMPARE(SystemDB::setSessionReadOnly(a.id), 0);
        // Mind the order of the arguments: the error comes first and the status second. 21 ends up
        // in `error` and 22 in `status`.
        QCOMPARE(SystemDB::disableSession(a.id, 21, 22), 0);
        QCOMPARE(Sqlite(file_, QString("select is_read_only, is_daemon_enable, error, status from session_table "
                                       "where id = %1").arg(a.id)),
                 QString("1|0|21|22"));
        // A reset keeps the row. Status and error go to 0, the task is disabled, the local folder
        // becomes the bare "/" and perm_mode becomes 2. Code that compares folders has to leave
        // that "/" out, as the conflict test checks.
        QCOMPARE(SystemDB::resetSession(a.id), 0);
        QCOMPARE(Sqlite(file_, QString("select status, error, is_daemon_enable, sync_folder, perm_mode from "
                                       "session_table where id = %1").arg(a.id)),
                 QString("0|0|0|/|2"));
        QCOMPARE(Sqlite(file_, QString("select * from session_table where id = %1").arg(b.id)), b_before);
        // Returns nothing that could be checked, so the result is read from the table: a sum of 0
        // means that no row is read-only any more.
        SystemDB::resetAllSessionReadOnly();
        QCOMPARE(Sqlite(file_, "select sum(is_read_only) from session_table"), QString("0"));
        QCOMPARE(SystemDB::deleteSession(a.id), 0);
        QCOMPARE(Sqlite(file_, "select id from session_table"), QString::number(b.id));
        break;
      }
      case 5: {
        QCOMPARE(SystemDB::disableSession(b.id, 0, 0), 0);
        QList<SessionInfo> list{Task(1, "/old", "/old")};
        QCOMPARE(SystemDB::getSessionListByConnectionID(&list, 6), 0);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].id, b.id);
        // Connection id 0 means no filter: it finds `a`, which belongs to connection 5. With 6 the
        // list is empty, because the one task of that connection, `b`, was disabled at the start
        // of this case.
        QCOMPARE(SystemDB::getEnabledSession(&list, 0), 0);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].id, a.id);
        QCOMPARE(SystemDB::getEnabledSession(&list, 6), 0);
        QVERIFY(list.isEmpty());
        SystemDB::deinitialize();
        list = {Task(1, "/old", "/old")};
        QCOMPARE(SystemDB::getSessionListByConnectionID(&list, 6), -1);
        // Emptied even though the database is closed and the call fails. getServerViewList()
        // differs: it leaves the caller's list alone in that case.
        QVERIFY(list.isEmpty());
        break;
      }
      case 6: {
        ConnectionEntry conn = Sample("b1");
        QCOMPARE(Insert(&conn), 0);
        QCOMPARE(SystemDB::setConnectionStatus(conn.conn_info.conn_id, 31), 0);
        QCOMPARE(SystemDB::setConnectionErr(conn.conn_info.conn_id, 32), 0);
        SessionInfo c = Task(conn.conn_info.conn_id, "/d/c", "/c");
        QCOMPARE(SystemDB::addNewSessionInfo(c), 0);
        QCOMPARE(SystemDB::setSessionStatus(c.id, 33), 0);
        QCOMPARE(SystemDB::setSessionErr(c.id, 34), 0);
        int s = 0, e = 0, cs = 0, ce = 0;
        QCOMPARE(SystemDB::getSessionStatusAndErr(c.id, &s, &e, &cs, &ce), 0);
        // The task's own pair comes first and then that of its connection. Four different numbers
        // make a swap within a pair or between the pairs visible.
        QCOMPARE((QList<int>{s, e, cs, ce}), (QList<int>{33, 34, 31, 32}));
        QCOMPARE(SystemDB::getSessionStatus(c.id, &s, &e), 0);
        QCOMPARE(SystemDB::getSessionErr(c.id, &e), 0);
        break;
      }
      default:
        QFAIL("unknown case");
    }
  }

  void exclusionClauses_data() {
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<QString>("ids");
    // An empty list gives a clause that is true for each row, so callers can join it to a WHERE
    // clause without a special case.
    QTest::newRow("empty list") << QList<int>{} << "(1)" << "(1)";
    // Each code adds a term followed by AND, and the final 1 closes the chain, so the last code
    // needs no separate treatment.
    QTest::newRow("two codes") << QList<int>{3, 5} << "(error <> 3 AND error <> 5 AND 1)"
                               << "(id <> 3 AND id <> 5 AND 1)";
    QTest::newRow("a negative error code") << QList<int>{-26} << "(error <> -26 AND 1)" << "";
  }
  void exclusionClauses() {
    QFETCH(QList<int>, codes);
    QFETCH(QString, errors);
    QFETCH(QString, ids);
    QCOMPARE(Q(SystemDB::buildErrorExclusionClause(codes)), errors);
    // An empty expectation skips the id clause. Ids are unsigned, so the conversion below would
    // turn -26 into a huge number that is no meaningful id.
    if (ids.isEmpty()) return;
    QList<uint64_t> id_list;
    for (int c : codes) id_list.append(static_cast<uint64_t>(c));
    QCOMPARE(Q(SystemDB::buildIdExclusionClause(id_list)), ids);
  }

  // Local folders compare as exact prefixes; remote paths fold ASCII case
  // but take "%" and "_" literally.
  void conflictTestsCompareWholePrefixes_data() {
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("exclude_it");
    QTest::addColumn<bool>("conflict");
    // A conflict exists in both directions: if the asked folder lies inside a task's folder, or
    // holds it. This row and the next are the two directions, and equal paths count as well.
    QTest::newRow("local: a folder below a task") << false << "/d/Photos" << "/d/Photos/2019" << false << true;
    QTest::newRow("local: a folder above a task") << false << "/d/Photos/2019" << "/d/Photos" << false << true;
    QTest::newRow("local: the same folder") << false << "/d/Photos" << "/d/Photos" << false << true;
    QTest::newRow("local: the task itself excluded") << false << "/d/Photos" << "/d/Photos" << true << false;
    // "_" and "%" are wildcards of SQL's LIKE. This row and the next would report a conflict if
    // the stored folder were used as a pattern without escaping.
    QTest::newRow("local: a_b is not aXb") << false << "/d/a_b" << "/d/aXb" << false << false;
    QTest::newRow("local: 100% is not 100abc") << false << "/d/100%" << "/d/100abc" << false << false;
    QTest::newRow("local: Photos is not photos") << false << "/d/Photos" << "/d/photos" << false << false;
    // "/d/Photo" is a prefix of "/d/Photos" as text but not as a folder. Compared with their
    // closing slashes, "/d/Photo/" does not start "/d/Photos/".
    QTest::newRow("local: /d/Photo is not /d/Photos") << false << "/d/Photo" << "/d/Photos" << false << false;
    QTest::newRow("local: a quote in a name") << false << "/d/it's" << "/d/it's/x" << false << true;
    QTest::newRow("remote: below a task") << true << "/Photos" << "/Photos/2019" << false << true;
    QTest::newRow("remote: a task at the root") << true << "/" << "/Photos" << false << true;
    QTest::newRow("remote: the root above a task") << true << "/Photos" << "/" << false << true;
    QTest::newRow("remote: /Photo is not /Photos") << true << "/Photo" << "/Photos" << false << false;
    QTest::newRow("remote: a_b is not aXb") << true << "/a_b" << "/aXb" << false << false;
    QTest::newRow("remote: 100% is not 100abc") << true << "/100%" << "/100abc" << false << false;
    QTest::newRow("remote: a backslash is literal") << true << "/a\\b" << "/a\\b/c" << false << true;
    QTest::newRow("remote: case is folded") << true << "/Photos" << "/photos/x" << false << true;
  }
  void conflictTestsCompareWholePrefixes() {
    QFETCH(bool, remote);
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    QFETCH(bool, exclude_it);
    QFETCH(bool, conflict);
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    SessionInfo task = remote ? Task(5, "/d/t", stored.toStdString()) : Task(5, stored.toStdString(), "/r");
    QCOMPARE(SystemDB::addNewSessionInfo(task), 0);
    // A reset task's '/' holds no folder.
    SessionInfo reset = Task(5, "/d/reset", "/reset", 99);
    // The reset task stays in the table with the folder "/", which taken as a prefix would hold
    // each absolute path. The rows that expect no local conflict would fail if it were not left
    // out. Its view 99 keeps it away from the remote questions.
    QCOMPARE(SystemDB::addNewSessionInfo(reset), 0);
    QCOMPARE(SystemDB::resetSession(reset.id), 0);
    bool got = !conflict;
    if (remote) {
      QCOMPARE(SystemDB::isRemotePathConflict(5, 7, ustring(asked.toStdString()), &got), 0);
      QCOMPARE(got, conflict);
      bool other_view = true;
      // The same path under view 8 is free: remote paths conflict only within one view of a
      // connection.
      QCOMPARE(SystemDB::isRemotePathConflict(5, 8, ustring(asked.toStdString()), &other_view), 0);
      QCOMPARE(other_view, false);
    } else {
      // The list starts with an id that does not exist, so the exclusion is also exercised in the
      // rows where the task itself still has to be found.
      QList<uint64_t> excluded{12345};
      if (exclude_it) excluded.append(task.id);
      QCOMPARE(SystemDB::isSyncFolderConflict(ustring(asked.toStdString()), &got, excluded), 0);
      QCOMPARE(got, conflict);
    }
  }

  void pathLookupFindsTheTaskHoldingAFile_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("relative");  // empty: no task holds the path
    QTest::newRow("a file two levels down") << "/d/Photos" << true << "/d/Photos/2019/x.jpg" << "2019/x.jpg";
    QTest::newRow("a file in aXb is not a_b's") << "/d/a_b" << true << "/d/aXb/f" << "";
    QTest::newRow("a file in a_b is a_b's") << "/d/a_b" << true << "/d/a_b/f" << "f";
    QTest::newRow("a file in 100abc is not 100%'s") << "/d/100%" << true << "/d/100abc/f" << "";
    QTest::newRow("a file in photos is not Photos'") << "/d/Photos" << true << "/d/photos/f" << "";
    QTest::newRow("a file in /d/Photos is not /d/Photo's") << "/d/Photo" << true << "/d/Photos/f" << "";
    // The folder itself is not a path inside the folder, so the lookup fails here; there would be
    // no relative part to return.
    QTest::newRow("the folder itself") << "/d/Photos" << true << "/d/Photos" << "";
    QTest::newRow("a disabled task holds nothing") << "/d/Photos" << false << "/d/Photos/f" << "";
    QTest::newRow("UTF-8 and quotes") << QString::fromUtf8("/d/\xC3\xBC'x") << true
                                      << QString::fromUtf8("/d/\xC3\xBC'x/\xE6\x9D\xB1") << QString::fromUtf8("\xE6\x9D\xB1");
  }
  void pathLookupFindsTheTaskHoldingAFile() {
    QFETCH(QString, stored);
    QFETCH(bool, enabled);
    QFETCH(QString, path);
    QFETCH(QString, relative);
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    ConnectionEntry conn = Sample("b1");
    QCOMPARE(Insert(&conn), 0);
    // Stored in the table to contrast with the 5 in the caller's entry. If the lookup copied the
    // status, the final check would see 77.
    QCOMPARE(SystemDB::setConnectionStatus(conn.conn_info.conn_id, 77), 0);
    SessionInfo task = Task(conn.conn_info.conn_id, stored.toStdString(), "/Work/2019", 31);
    task.is_daemon_enable = enabled;
    QCOMPARE(SystemDB::addNewSessionInfo(task), 0);
    ConnectionEntry entry;
    entry.conn_info.status = 5;
    uint64_t view_id = 1;
    ustring remote("kept"), rel("kept");
    const int rc = SystemDB::getConnectionEntryAndViewIdByPath(ustring(path.toStdString()), &entry, &view_id, &remote,
                                                              &rel);
    if (relative.isEmpty()) {
      QCOMPARE(rc, -1);
      // A miss returns -1 and leaves each output as the caller set it.
      QCOMPARE(view_id, uint64_t{1});
      QVERIFY(remote == ustring("kept") && rel == ustring("kept"));
      QCOMPARE(entry.conn_info.status, 5);
      return;
    }
    QCOMPARE(rc, 0);
    QCOMPARE(view_id, uint64_t{31});
    // The remote path is returned in its stored form, with the closing slash, and the relative
    // part has no leading one. The two can be joined directly: "/Work/2019/" and "2019/x.jpg" give
    // "/Work/2019/2019/x.jpg".
    QCOMPARE(Q(remote.str()), QString("/Work/2019/"));
    QCOMPARE(Q(rel.str()), relative);
    QVERIFY(entry.proxy_info == conn.proxy_info);
    QVERIFY(entry.conn_info.session == conn.conn_info.session);
    QCOMPARE(entry.conn_info.conn_id, conn.conn_info.conn_id);
    QCOMPARE(entry.conn_info.status, 5);  // not read by the lookup
  }

  // ---- system settings ----

  // A trigger aborts one statement of the setter: the task rows and the
  // keys stay as they were, and the next write (no transaction left open)
  // is stored.
  void settingSetterFailingHalfWayStoresNothing_data() {
    QTest::addColumn<int>("setter");
    QTest::addColumn<QString>("trigger");
    // raise(abort) undoes the statement that failed but leaves an open transaction open. The
    // statements before it are taken back only if the setter itself rolls back, which is what the
    // comparison of the dumps tests.
    const QString on_key = "create trigger fail before insert on system_table when new.key = '%1' "
                           "begin select raise(abort, 'test'); end;";
    QTest::newRow("setIgnoreLocalRemove, the key's insert aborts") << 0 << on_key.arg("ignore_local_remove");
    // The policy's first key has been written by the time this one aborts, so a setter without a
    // transaction would leave a new policy beside an old rename flag.
    QTest::newRow("setConflictPolicy, the second key aborts") << 1 << on_key.arg("rename_conflict");
    QTest::newRow("setSyncTempFile, the task rows' update aborts")
        << 2 << "create trigger fail before update on session_table begin select raise(abort, 'test'); end;";
    QTest::newRow("setGeneralOptions, the last key aborts") << 3 << on_key.arg("open_folder");
    QTest::newRow("setProxyInfo, the password aborts") << 4 << on_key.arg("user_proxy_pass");
  }
  void settingSetterFailingHalfWayStoresNothing() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QFETCH(int, setter);
    QFETCH(QString, trigger);
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    for (const char* folder : {"/d/a", "/d/b"}) {
      SessionInfo t = Task(5, folder, "/r");
      // Both flags start as false because the setters below write true; otherwise a successful
      // write to the rows would leave the dump unchanged.
      t.ignore_local_remove = false;
      t.sync_temp_file = false;
      QCOMPARE(SystemDB::addNewSessionInfo(t), 0);
    }
    const QString dump = "select * from session_table; select * from system_table order by key;";
    // Taken before the trigger is added. The dump covers rows only, so the trigger itself does not
    // count as a difference.
    const QString before = Sqlite(file_, dump);
    QCOMPARE(Sqlite(file_, trigger), QString());
    GeneralOptions options;
    options.open_folder = ustring("/x");
    ProxyInfo proxy;
    proxy.password = "pw";
    // One lambda for both runs, so the call that fails under the trigger is the very one that
    // succeeds after the trigger is dropped. That shows that the trigger caused the failure and
    // that the setter can be used again.
    auto run = [&]() {
      switch (setter) {
        case 0: return SystemDB::setIgnoreLocalRemove(true);
        case 1: return SystemDB::setConflictPolicy(ustring("overwrite_server"), true);
        case 2: return SystemDB::setSyncTempFile(true);
        case 3: return SystemDB::setGeneralOptions(options);
        default: return SystemDB::setProxyInfo(proxy);
      }
    };
    QCOMPARE(run(), -1);
    QCOMPARE(Sqlite(file_, dump), before);
    QCOMPARE(SystemDB::setLastQueryTime(ustring("t1")), 0);  // lands outside any transaction
    // Read by another process, which sees committed data only. Had the failed setter left its
    // transaction open, this value would be missing here.
    QCOMPARE(Sqlite(file_, "select value from system_table where key = 'last_query_time'"), QString("t1"));
    QCOMPARE(Sqlite(file_, "drop trigger fail;"), QString());
    QCOMPARE(run(), 0);
    QVERIFY(Sqlite(file_, dump) != before);
  }

  void newFileDefaultsAndSettingRoundTrips_data() {
    QTest::addColumn<int>("edge");
    QTest::newRow("a new file's defaults") << 0;
    QTest::newRow("setters reach every task row") << 1;
    QTest::newRow("backup remote path for the root and a sub-folder") << 2;
    QTest::newRow("general options round trip, flags as 0 and 1") << 3;
    QTest::newRow("keys compare exactly; absent keys leave the caller's values") << 4;
    QTest::newRow("the proxy round trips, its password scrambled") << 5;
    QTest::newRow("single keys: version, query time, explorer, computer name") << 6;
    QTest::newRow("sync_temp_file is stored also after a clear") << 7;
  }
  void newFileDefaultsAndSettingRoundTrips() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QFETCH(int, edge);
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    switch (edge) {
      case 0: {
        const std::string log_path = dir_->path("ui.log");
        const std::string level_path = dir_->path("levels.conf");
        {
          std::ofstream(level_path) << "system_db_debug = 7\n";
        }
        QCOMPARE(Logger::Initialize(Logger::FILE_LOGGER, ustring(log_path), ustring(level_path)), 0);
        const bool sync = SystemDB::getSyncTempFile();
        (void)SystemDB::getMaxSessionId();  // one line at least, so that the log is known to work
        Logger::Destroy();
        QCOMPARE(sync, false);
        const std::string raw = ReadFile(log_path);
        const QString log = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.data()),
                                               static_cast<int>(raw.size() / 2));
        QVERIFY2(log.contains("getMaxSessionId"), qPrintable(log));
        // A new file already holds the sync_temp_file row, so the read has nothing to complain
        // about. The search for "getMaxSessionId" before it makes sure that the silence is not due
        // to a log that was not working.
        QVERIFY2(!log.contains("sync_temp_file"), qPrintable(log));
        ustring policy("x");
        bool rename = false;
        QCOMPARE(SystemDB::getConflictPolicy(&policy, &rename), 0);
        QCOMPARE(Q(policy.str()), QString("compare_mtime"));
        QCOMPARE(rename, true);
        QCOMPARE(SystemDB::getIgnoreLocalRemove(), true);
        ustring path("x");
        QCOMPARE(SystemDB::getBackupRemotePath(&path), 0);
        QVERIFY(path.empty());
        bool restarted = false;
        // The second argument is the value to give back when the key is absent, so the call
        // succeeds with true on a new file.
        QCOMPARE(SystemDB::getWinRestartExplorer(&restarted, true), 0);
        QCOMPARE(restarted, true);
        int version = 7;
        // Absent keys are not treated alike: the client version answers -1 and leaves the 7, while
        // the query time below succeeds and returns an empty text.
        QCOMPARE(SystemDB::getTargetClientVersion(&version), -1);
        QCOMPARE(version, 7);
        ustring time("x");
        QCOMPARE(SystemDB::getLastQueryTime(&time), 0);
        QVERIFY(time.empty());
        break;
      }
      case 1: {
        for (const char* folder : {"/d/a", "/d/b"}) {
          SessionInfo t = Task(5, folder, "/r");
          QCOMPARE(SystemDB::addNewSessionInfo(t), 0);
        }
        QCOMPARE(SystemDB::setIgnoreLocalRemove(false), 0);
        QCOMPARE(SystemDB::getIgnoreLocalRemove(), false);
        QCOMPARE(SystemDB::setConflictPolicy(ustring("keep_both'x"), false), 0);
        QCOMPARE(SystemDB::setSyncTempFile(true), 0);
        QCOMPARE(SystemDB::getSyncTempFile(), true);
        // "distinct" reduces the two tasks to one line if they agree, so a row that was missed
        // would add a second line. The expected text is 0, keep_both'x, 0 and 1 written without
        // gaps. Both tasks began with other values in each of these columns.
        QCOMPARE(Sqlite(file_, "select distinct ignore_local_remove || conflict_policy || rename_conflict || "
                               "sync_temp_file from session_table"),
                 QString("0keep_both'x01"));
        QCOMPARE(Sqlite(file_, "select key || '=' || value from system_table where key in ('ignore_local_remove', "
                               "'conflict_policy', 'rename_conflict', 'sync_temp_file') order by key"),
                 QString("conflict_policy=keep_both'x\nignore_local_remove=0\nrename_conflict=0\nsync_temp_file=1"));
        ustring policy;
        bool rename = true;
        QCOMPARE(SystemDB::getConflictPolicy(&policy, &rename), 0);
        QCOMPARE(Q(policy.str()), QString("keep_both'x"));
        QCOMPARE(rename, false);
        // After the key is cleaned the getter returns to true, the default that case 0 sees on a
        // new file, although false was stored before.
        QCOMPARE(SystemDB::cleanIgnoreLocalRemove(), 0);
        QCOMPARE(SystemDB::getIgnoreLocalRemove(), true);
        break;
      }
      case 2: {
        // The wizard stores the share's name, then the remote path unless
        // it is the root.
        for (const auto& [remote, want] : {std::pair<std::string, QString>{"/", "photos"},
                                           std::pair<std::string, QString>{"/work/2019", "photos/work/2019"}}) {
          // Traced: "/" stores "photos" and "/work/2019" stores "photos/work/2019". The value has
          // to come back exactly as it was stored, without the closing slash that task paths get.
          const std::string stored = "photos" + (remote == "/" ? std::string() : remote);
          QCOMPARE(SystemDB::setBackupRemotePath(ustring(stored)), 0);
          ustring path("x");
          QCOMPARE(SystemDB::getBackupRemotePath(&path), 0);
          QCOMPARE(Q(path.str()), want);
        }
        break;
      }
      case 3: {
        GeneralOptions o;
        o.enable_startup = false;
        o.use_black_white_icon = true;
        o.sync_mode = 3;
        o.open_folder = ustring(std::string("/home/u/it's \xC3\xBC"));
        QCOMPARE(SystemDB::setGeneralOptions(o), 0);
        QCOMPARE(Sqlite(file_, "select value from system_table where key = 'enable_startup'"), QString("0"));
        QCOMPARE(Sqlite(file_, "select value from system_table where key = 'use_black_white_icon'"), QString("1"));
        GeneralOptions back;
        // Set to the opposite of what was stored, so that a getter that skips these keys cannot
        // pass.
        back.enable_startup = true;
        back.use_black_white_icon = false;
        QCOMPARE(SystemDB::getGeneralOptions(&back), 0);
        QCOMPARE(back.enable_startup, false);
        QCOMPARE(back.use_black_white_icon, true);
        QCOMPARE(back.enable_desktop_notification, true);
        QCOMPARE(back.sync_mode, 3);
        QVERIFY(back.open_folder == o.open_folder);
        break;
      }
      case 4: {
        // Near misses of real keys: with a suffix, in other capitals and with a space at the end.
        // A lookup by LIKE, or one without regard to case, would pick them up and change the
        // values checked below.
        QCOMPARE(Sqlite(file_, "insert into system_table values ('enable_startup_old', 0), ('Enable_Startup', 0), "
                               "('user_proxy_ip_old', 'wrong'), ('sync_mode ', 9)"),
                 QString());
        GeneralOptions o;
        o.open_folder = ustring("kept");
        o.sync_mode = 4;
        QCOMPARE(SystemDB::getGeneralOptions(&o), 0);
        QCOMPARE(o.enable_startup, true);
        QCOMPARE(o.sync_mode, 4);
        QVERIFY(o.open_folder == ustring("kept"));
        ProxyInfo p;
        p.proxy_ip = "kept";
        p.auth_type = ProxyInfo::AUTH_BASIC;
        QCOMPARE(SystemDB::getUserProxyInfo(&p), 0);
        QCOMPARE(p.proxy_ip, std::string("kept"));
        QCOMPARE(p.auth_type, ProxyInfo::AUTH_BASIC);
        break;
      }
      case 5: {
        ProxyInfo p;
        p.use_proxy = true;
        p.proxy_ip = "127.0.0.8";
        p.proxy_port = 3128;
        p.user_name = "o'user";
        p.password = "proxy-secret-pw";
        p.domain = "CORP";
        p.host = "WS1";
        QCOMPARE(SystemDB::setProxyInfo(p), 0);
        const QString stored = Sqlite(file_, "select value from system_table where key = 'user_proxy_pass'");
        QVERIFY(!stored.isEmpty() && !stored.contains("proxy-secret-pw"));
        ProxyInfo back;
        back.auth_type = ProxyInfo::AUTH_NTLMv2;
        QCOMPARE(SystemDB::getUserProxyInfo(&back), 0);
        QCOMPARE(back.auth_type, ProxyInfo::AUTH_NTLMv2);
        // The authentication type is not stored, and the check above shows that the caller's value
        // stays. It is made equal here so that the comparison of the whole structure judges the
        // stored members.
        back.auth_type = p.auth_type;
        QVERIFY(back == p);
        QCOMPARE(back.password, p.password);
        break;
      }
      case 6: {
        QCOMPARE(SystemDB::setTargetClientVersion(3200), 0);
        int version = 0;
        QCOMPARE(SystemDB::getTargetClientVersion(&version), 0);
        QCOMPARE(version, 3200);
        QCOMPARE(SystemDB::setLastQueryTime(ustring("2026-12-16 09:00")), 0);
        ustring time;
        QCOMPARE(SystemDB::getLastQueryTime(&time), 0);
        QCOMPARE(Q(time.str()), QString("2026-12-16 09:00"));
        QCOMPARE(SystemDB::setWinRestartExplorer(false), 0);
        bool restarted = true;
        QCOMPARE(SystemDB::getWinRestartExplorer(&restarted, true), 0);
        QCOMPARE(restarted, false);
        ConnectionEntry a = Sample("b1");
        ConnectionEntry b = Sample("b2");
        QCOMPARE(Insert(&a), 0);
        QCOMPARE(Insert(&b), 0);
        // Writes to two places: the row of the given connection and the computer_name key in
        // system_table. The second connection keeps "desk".
        QCOMPARE(SystemDB::setComputername(ustring("desk'two"), a.conn_info.conn_id), 0);
        QCOMPARE(Sqlite(file_, "select computer_name from connection_table order by id"), QString("desk'two\ndesk"));
        QCOMPARE(Sqlite(file_, "select value from system_table where key = 'computer_name'"), QString("desk'two"));
        break;
      }
      case 7: {
        QCOMPARE(SystemDB::clearSystemDB(), 0);
        // The clear has removed the sync_temp_file row that initialize() made. The setter
        // therefore has to insert the key when it is missing; an UPDATE alone would change no row
        // and the value would be lost.
        QCOMPARE(SystemDB::setSyncTempFile(true), 0);
        QCOMPARE(SystemDB::getSyncTempFile(), true);
        break;
      }
      default:
        QFAIL("unknown case");
    }
  }

  // Each write of the general options is one transaction: a reader in
  // another process never fails and never sees half of one.
  void pythonReaderSeesWholeGeneralOptionsWhileTheGuiWrites() {
    LARKSPAN_QREQUIRE_PROGRAM("python3");
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
    GeneralOptions o;
    // Stores the options once before the reader starts. The script looks the keys up by name and
    // would end with an error if one were not there yet.
    QCOMPARE(SystemDB::setGeneralOptions(o), 0);
    const std::string stop = dir_->path("stop");
    QProcess reader;
    // The script reads the table with one SELECT, so what it gets is one committed state. It looks
    // for the stop file before the read and leaves after it, so its last read is made after the
    // final write and it makes at least one read in any case.
    reader.start("python3", {"-c",
                             "import sqlite3, os, sys\n"
                             "db = sqlite3.connect(sys.argv[1], timeout=60)\n"
                             "keys = ('enable_desktop_notification', 'enable_iconoverlay', "
                             "'enable_filtered_iconoverlay', 'enable_context_menu', 'enable_startup', "
                             "'show_tutorial')\n"
                             "reads = 0\n"
                             "while True:\n"
                             "  done = os.path.exists(sys.argv[2])\n"
                             "  rows = dict(db.execute('select key, value from system_table').fetchall())\n"
                             "  seen = {rows[k] for k in keys}\n"
                             "  if len(seen) != 1 or rows['sync_mode'] != rows['enable_startup']:\n"
                             "    print('torn', rows); sys.exit(2)\n"
                             "  reads += 1\n"
                             "  if done: break\n"
                             "print(reads)\n",
                             QString::fromStdString(file_), QString::fromStdString(stop)});
    QVERIFY(reader.waitForStarted(kCeilingMs));
    // The six flags and sync_mode flip together between 1 and 0. Two different values among them
    // in a single read can only come from a write that was seen half done.
    for (int i = 0; i < 300; ++i) {
      const bool on = (i % 2) == 0;
      o.enable_desktop_notification = o.enable_iconoverlay = o.enable_filtered_iconoverlay = on;
      o.enable_context_menu = o.enable_startup = o.show_tutorial = on;
      o.sync_mode = on ? 1 : 0;
      QCOMPARE(SystemDB::setGeneralOptions(o), 0);
      GeneralOptions back;
      QCOMPARE(SystemDB::getGeneralOptions(&back), 0);
      QCOMPARE(back.enable_startup, on);
    }
    { std::ofstream(stop) << "stop"; }
    QVERIFY(reader.waitForFinished(kCeilingMs));
    const QString out = QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
    // The script prints the row it found torn and exits with 2. Its output and its error text are
    // both shown, so a failed run can be understood from the message.
    QVERIFY2(reader.exitCode() == 0, qPrintable(out + QString::fromUtf8(reader.readAllStandardError())));
    QVERIFY(out.toInt() >= 1);
  }

 private:
  // Held by pointer so that init() can make a new folder and cleanup() can delete it between
  // tests, while the test object itself lives on.
  std::unique_ptr<TempDir> dir_;
  std::string db_dir_;
  // The path given to initialize(). init() sets the name but creates no file there.
  std::string file_;
};
LARKSPAN_QT_TEST(SystemDbTest);

namespace {

// Most members are worked out from the view id, so that neighbouring views differ in several
// columns. View 4 gives node 41, version 104 and three false flags; view 5 gives 51 and 105,
// private sharing disabled and mounted; view 6 gives 61 and 106, encrypted and mounted.
ServerView View(uint64_t view_id, const std::string& name, int privilege = 2, uint64_t conn_id = 0) {
  ServerView v;
  v.view_id = view_id;
  v.node_id = view_id * 10 + 1;
  v.conn_id = conn_id;
  v.name = ustring(name);
  v.privilege = privilege;
  v.share_version = static_cast<int32_t>(view_id) + 100;
  v.share_priv_disabled = view_id % 2 == 1;
  v.is_encryption = view_id % 3 == 0;
  v.is_mount = view_id % 3 != 1;
  return v;
}

// The rows of `conn_id` as the sqlite3 program lists them, in view order.
QString ViewRows(const std::string& file, uint64_t conn_id) {
  // The order of the columns has to match RowOf() below, since the two are compared as text.
  // Sorting by view id makes the result independent of the order in which the rows were stored.
  return Sqlite(file, QString("select view_id, node_id, conn_id, privilege, name, share_version, "
                              "share_priv_disabled, is_encryption, is_mount from server_view_table "
                              "where conn_id = %1 order by view_id;")
                          .arg(conn_id));
}

// Takes the connection id as an argument and ignores the one in `v`, as the table does.
// RowOf(View(6, "photos", 1), 1) gives "6|61|1|1|photos|106|0|1|1".
QString RowOf(const ServerView& v, uint64_t conn_id) {
  return QString("%1|%2|%3|%4|%5|%6|%7|%8|%9")
      .arg(v.view_id)
      .arg(v.node_id)
      .arg(conn_id)
      .arg(v.privilege)
      .arg(QString::fromStdString(v.name.str()))
      .arg(v.share_version)
      .arg(v.share_priv_disabled ? 1 : 0)
      .arg(v.is_encryption ? 1 : 0)
      .arg(v.is_mount ? 1 : 0);
}

// Includes conn_id, so the expected value has to carry the id under which the list was stored, not
// the one its element came with.
bool SameView(const ServerView& a, const ServerView& b) {
  return a.view_id == b.view_id && a.node_id == b.node_id && a.conn_id == b.conn_id && a.name == b.name &&
         a.privilege == b.privilege && a.share_version == b.share_version &&
         a.share_priv_disabled == b.share_priv_disabled && a.is_encryption == b.is_encryption &&
         a.is_mount == b.is_mount;
}

}  // namespace

// server_view_table: SystemDB writes, the sqlite3 program judges; a trigger
// that the sqlite3 program adds refuses one chosen row, so a replacement
// fails part-way through.
class ServerViewTableTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Unlike SystemDbTest, the database is opened here, because these tests need its tables from the
  // start. Tests that fork or need a closed database call deinitialize() first.
  void init() {
    dir_ = std::make_unique<TempDir>("server-views");
    const std::string db_dir = dir_->path("db");
    QCOMPARE(::mkdir(db_dir.c_str(), 0700), 0);
    file_ = db_dir + "/sys.sqlite";
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
  }
  void cleanup() {
    SystemDB::deinitialize();
    dir_.reset();
  }

  void replacementTouchesOnlyItsConnection() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QCOMPARE(SystemDB::setServerViewList(1, {View(4, "docs"), View(5, "music")}), 0);
    QCOMPARE(SystemDB::setServerViewList(2, {View(4, "docs-of-two")}), 0);
    // Views 4 and 5 are missing from the new list and have to disappear, while view 4 of
    // connection 2 stays: the replacement deletes by connection and not by view.
    QCOMPARE(SystemDB::setServerViewList(1, {View(6, "photos", 1)}), 0);
    QCOMPARE(ViewRows(file_, 1), RowOf(View(6, "photos", 1), 1));
    QCOMPARE(ViewRows(file_, 2), RowOf(View(4, "docs-of-two"), 2));
    QCOMPARE(SystemDB::setServerViewList(1, {}), 0);
    QCOMPARE(ViewRows(file_, 1), QString());
    QCOMPARE(SystemDB::deleteServerViewList(2), 0);
    QCOMPARE(Sqlite(file_, "select count(*) from server_view_table;"), QString("0"));
    // Deleting again finds no rows and still succeeds, so callers need not check first whether
    // there is anything to delete.
    QCOMPARE(SystemDB::deleteServerViewList(2), 0);
  }

  void rowsReadBackAsStored_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("single quotes") << "it's 'mine'";
    QTest::newRow("one character") << "x";
    QTest::newRow("empty") << "";
    QTest::newRow("statement text") << "a'); DROP TABLE server_view_table; --";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Fotos \xc3\xa4\xe6\x97\xa5");
  }
  void rowsReadBackAsStored() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QFETCH(QString, name);
    const std::string text = name.toStdString();
    // The element's own conn_id (9) gives way to the argument's (3).
    ServerView v = View(7, text, 1, /*conn_id=*/9);
    // SQLite's integers are signed, so this id is held as -16 and has to be turned back into the
    // same unsigned number when it is read.
    v.view_id = 0xFFFFFFFFFFFFFFF0ull;  // the top bit set survives the signed column
    QCOMPARE(SystemDB::setServerViewList(3, {v}), 0);
    std::list<ServerView> back = {View(1, "old")};
    QCOMPARE(SystemDB::getServerViewList(3, &back), 0);
    QCOMPARE(back.size(), size_t(1));
    ServerView want = v;
    want.conn_id = 3;
    QVERIFY(SameView(back.front(), want));
    QCOMPARE(Sqlite(file_, "select name from server_view_table where conn_id = 3;"), name);
    // The table is still there after a name that contains a DROP statement.
    QCOMPARE(Sqlite(file_, "select count(*) from sqlite_master where name = 'server_view_table';"), QString("1"));
    back.clear();
    QCOMPARE(SystemDB::getServerViewList(9, &back), 0);
    QVERIFY(back.empty());
  }

  void laterElementOfOneViewWins() {
    // Views are unique per connection and a later row replaces an earlier one with the same key,
    // so three elements leave two rows. The repeated view is placed at both ends of the list to
    // show that its position does not matter.
    QCOMPARE(SystemDB::setServerViewList(1, {View(4, "first", 2), View(5, "other"), View(4, "second", 0)}), 0);
    std::list<ServerView> back;
    QCOMPARE(SystemDB::getServerViewList(1, &back), 0);
    QCOMPARE(back.size(), size_t(2));
    int seen = 0;
    for (const ServerView& v : back) {
      if (v.view_id != 4) continue;
      ++seen;
      QCOMPARE(QString::fromStdString(v.name.str()), QString("second"));
      QCOMPARE(v.privilege, 0);
    }
    QCOMPARE(seen, 1);
  }

  void readOfAConnectionWithoutRowsEmptiesTheList() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QCOMPARE(Sqlite(file_, "insert into server_view_table (view_id, conn_id, name) values (2, 8, NULL);"), QString());
    std::list<ServerView> back = {View(1, "old"), View(2, "older")};
    QCOMPARE(SystemDB::getServerViewList(5, &back), 0);
    QVERIFY(back.empty());
    QCOMPARE(SystemDB::getServerViewList(8, &back), 0);
    QCOMPARE(back.size(), size_t(1));
    // A NULL name, which SystemDB did not write itself, reads as an empty text.
    QCOMPARE(back.front().name, ustring(""));
  }

  // The refused row at every place of the list: each failure keeps the old
  // rows, leaves no transaction open (the sqlite3 program can write at
  // once) and the next replacement works.
  void failedReplacementKeepsTheOldRows() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    const std::list<ServerView> old_rows = {View(1, "kept-a"), View(2, "kept-b")};
    QCOMPARE(SystemDB::setServerViewList(1, old_rows), 0);
    QCOMPARE(SystemDB::setServerViewList(2, {View(3, "other")}), 0);
    const QString old1 = ViewRows(file_, 1);
    const QString old2 = ViewRows(file_, 2);
    QCOMPARE(Sqlite(file_, "create trigger refuse before insert on server_view_table when new.name = 'refused' "
                           "begin select raise(abort, 'refused by the test'); end;"),
             QString());
    constexpr int kViews = 4;
    // With at = 0 the failure comes right after the old rows were deleted, and with at = 3 after
    // three new rows were inserted. Whatever the setter has done by then must be taken back.
    for (int at = 0; at < kViews; ++at) {
      std::list<ServerView> views;
      for (int i = 0; i < kViews; ++i) views.push_back(View(10 + i, i == at ? "refused" : "new"));
      QCOMPARE(SystemDB::setServerViewList(1, views), -1);
      QCOMPARE(ViewRows(file_, 1), old1);
      QCOMPARE(ViewRows(file_, 2), old2);
      // A transaction left open by the failed setter would hold a lock, and this write from
      // another process would answer with an error text instead of nothing. The row is deleted
      // again so that the rounds stay alike.
      QCOMPARE(Sqlite(file_, "insert into system_table values ('probe', 'x'); "
                             "delete from system_table where key = 'probe';"),
               QString());
    }
    std::list<ServerView> back;
    QCOMPARE(SystemDB::getServerViewList(1, &back), 0);
    QCOMPARE(back.size(), size_t(2));
    // The trigger is still in place, but it refuses one name only, so a list without that name has
    // to go through.
    QCOMPARE(SystemDB::setServerViewList(1, {View(20, "after")}), 0);
    QCOMPARE(ViewRows(file_, 1), RowOf(View(20, "after"), 1));
  }

  // A writer killed with SIGKILL at any moment of its replacements leaves
  // the connection's whole old list or its whole new one.
  void writerKilledMidReplacementLeavesOneWholeList() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    // init() has opened the database, and an SQLite connection must not be used across a fork.
    // Parent and children each start without one.
    SystemDB::deinitialize();
    std::list<ServerView> five;
    std::list<ServerView> three;
    // The lists share no view id and no name, so rows of the one can be told from rows of the
    // other by the query at the end.
    for (uint64_t i = 1; i <= 5; ++i) five.push_back(View(i, "five"));
    for (uint64_t i = 11; i <= 13; ++i) three.push_back(View(i, "three"));
    for (int round = 0; round < 3; ++round) {
      const std::string ready = dir_->path("ready" + std::to_string(round));
      const pid_t child = fork();
      QVERIFY(child >= 0);
      if (child == 0) {
        if (SystemDB::initialize(ustring(file_)) != 0) _exit(2);
        for (int n = 0;; ++n) {
          if (SystemDB::setServerViewList(1, n % 2 == 0 ? five : three) != 0) _exit(3);
          // The marker comes after replacement 20, 27 or 34, depending on the round, so the kill
          // does not meet the writer at the same stage each time.
          if (n == 20 + 7 * round) std::ofstream(ready) << "ready";
        }
      }
      bool reaped = false;
      // Declared inside the loop, so each child has a guard of its own that ends with its round.
      larkspan::ScopeGuard reap([&] {
        if (!reaped) {
          ::kill(child, SIGKILL);
          ::waitpid(child, nullptr, 0);
        }
      });
      for (int waited = 0; waited < kCeilingMs && access(ready.c_str(), F_OK) != 0; waited += 10) QTest::qWait(10);
      QVERIFY(access(ready.c_str(), F_OK) == 0);
      QCOMPARE(::kill(child, SIGKILL), 0);
      int status = 0;
      QCOMPARE(::waitpid(child, &status, 0), child);
      reaped = true;
      QVERIFY(WIFSIGNALED(status));
      // The sqlite3 program is the first to open the file after the kill, so it is the one that
      // undoes an unfinished change from the journal.
      QCOMPARE(Sqlite(file_, "pragma integrity_check"), QString("ok"));
      const QString rows = Sqlite(file_, "select count(*), min(name), max(name), sum(view_id) from server_view_table "
                                         "where conn_id = 1;");
      // The view ids add up to 1 + 2 + 3 + 4 + 5 = 15 or 11 + 12 + 13 = 36. Count, sum and equal
      // smallest and largest name together rule out a mixture, a partial list and an empty table.
      QVERIFY2(rows == "5|five|five|15" || rows == "3|three|three|36", qPrintable(rows));
    }
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
  }

  void closedDatabaseFailsAndKeepsTheOutput() {
    SystemDB::deinitialize();
    QCOMPARE(SystemDB::setServerViewList(1, {View(1, "a")}), -1);
    std::list<ServerView> back = {View(1, "old")};
    QCOMPARE(SystemDB::getServerViewList(1, &back), -1);
    // The caller's old list survives a failed read here, whereas a successful read without rows
    // empties it. The return value has to be checked before the list is used.
    QCOMPARE(back.size(), size_t(1));
    QCOMPARE(SystemDB::deleteServerViewList(1), -1);
  }

 private:
  std::unique_ptr<TempDir> dir_;
  std::string file_;
};
LARKSPAN_QT_TEST(ServerViewTableTest);

#include "system-db_test.moc"
