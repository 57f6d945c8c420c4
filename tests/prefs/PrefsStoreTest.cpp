/*
 * Exercises the preferences store against real SQLite files in a temporary folder. A test
 * typically opens a store, changes entries, saves or lets the store close, and then looks at the
 * file through a second store, a raw SQLite connection or its plain bytes. The failure tests
 * damage, lock or write-protect the file and expect the store to go on working in memory while
 * Save returns false. The last two tests cover the process-wide mq::Prefs, whose chosen location
 * and environment variables outlive a single test and so have to be reset or set anew.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/Log.h"
#include "support/TempDir.h"
#include "platform/prefs/PrefsStore.h"

namespace fs = std::filesystem;
using mq::PrefsStore;
using Status = mq::PrefsStore::Status;

namespace {

// Reads in binary mode so that the bytes compare exactly. A file that can't be opened gives an
// empty string.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class PrefsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp.Made()); }
  // Members are initialised in declaration order, so temp must stay above dir, and dir above file.
  mq::test::TempDir temp{"mq-prefs"};
  fs::path dir = temp.Path();
  fs::path file = dir / "prefs.db";
};

// A second, independent connection to the same file.
class RawDb {
 public:
  explicit RawDb(const fs::path& p) { sqlite3_open(p.string().c_str(), &db); }
  ~RawDb() { sqlite3_close(db); }
  int Exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
  std::string Text(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::string out = "<none>";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      auto* t = sqlite3_column_text(st, 0);
      out = t ? reinterpret_cast<const char*>(t) : "<null>";
    }
    // An unfinalized statement would make sqlite3_close refuse to close the connection. Finalizing
    // a null statement, as after a failed prepare, does nothing.
    sqlite3_finalize(st);
    return out;
  }
  sqlite3* db = nullptr;
};

}  // namespace

TEST_F(PrefsStoreTest, SaveCommitsEveryKindDurablyAndTypesStayApart) {
  PrefsStore store(file);
  ASSERT_EQ(store.GetStatus(), Status::Ok);
  store.SetString("name", "tgt86");
  store.SetInt("track", 5);
  store.SetFloat("volume", 0.75f);
  store.SetString("empty", "");

  RawDb other(file);
  EXPECT_EQ(other.Text("SELECT count(*) FROM prefs"), "0") << "nothing reaches the file before Save";
  ASSERT_TRUE(store.Save());
  EXPECT_EQ(other.Text("SELECT value FROM prefs WHERE key = 'name'"), "tgt86");
  EXPECT_EQ(other.Text("SELECT typeof(value) FROM prefs WHERE key = 'track'"), "integer");
  EXPECT_EQ(other.Text("SELECT typeof(value) FROM prefs WHERE key = 'volume'"), "real");

  PrefsStore reopened(file);  // while the first one is still open
  EXPECT_EQ(reopened.GetString("name", "x"), "tgt86");
  EXPECT_EQ(reopened.GetInt("track", 0), 5);
  EXPECT_FLOAT_EQ(reopened.GetFloat("volume", 0), 0.75f);
  EXPECT_TRUE(reopened.HasKey("empty"));
  EXPECT_EQ(reopened.GetString("empty", "x"), "");
  // An entry of another kind reads as absent.
  EXPECT_EQ(reopened.GetString("track", "d"), "d");
  EXPECT_EQ(reopened.GetInt("name", -1), -1);
  // Not even an integer is converted to a float: the stored 5 is ignored and the default comes
  // back.
  EXPECT_EQ(reopened.GetFloat("track", -1.0f), -1.0f);
  EXPECT_EQ(reopened.GetString("absent", "d"), "d");
}

TEST_F(PrefsStoreTest, DeletesReachTheFileAndKeysAreNeverSql) {
  // Pasted unescaped into a statement, this key would end the string literal and drop the table.
  // It has to come back as an ordinary key.
  const std::string hostile = "k'); DROP TABLE prefs; --";
  {
    PrefsStore store(file);
    store.SetString(hostile, "v'\"");
    store.SetString("keep", "1");
    store.SetString("gone", "2");
    // This first save puts "gone" into the file, so the second one has to remove a stored row and
    // not just drop a pending change.
    ASSERT_TRUE(store.Save());
    store.DeleteKey("gone");
    ASSERT_TRUE(store.Save());
  }
  {
    PrefsStore store(file);
    EXPECT_EQ(store.GetString(hostile), "v'\"");
    EXPECT_EQ(store.GetString("keep"), "1");
    EXPECT_FALSE(store.HasKey("gone"));
    // Order matters here: "after" is set once everything else has been deleted, so it must be the
    // only key left.
    store.DeleteAll();
    store.SetString("after", "3");
  }  // closing saves
  PrefsStore store(file);
  EXPECT_EQ(store.Keys(), std::vector<std::string>{"after"});
}

TEST_F(PrefsStoreTest, CorruptFileIsReportedLeftUntouchedAndTheStoreWorksInMemory) {
  const std::string garbage = "this is not a database, just some bytes the player cares about\n" +
                              std::string(5000, 'x');
  { std::ofstream(file, std::ios::binary) << garbage; }
  // Declared before the store so that it is already listening when the constructor reports the
  // problem.
  mq::LogCapture log;
  {
    PrefsStore store(file);
    EXPECT_EQ(store.GetStatus(), Status::Corrupt);
    ASSERT_EQ(log.Count(mq::LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(file.string()));
    EXPECT_TRUE(log.Contains("not a usable preferences database"));
    EXPECT_EQ(store.GetInt("Track", 5), 5);
    store.SetInt("Track", 7);
    EXPECT_EQ(store.GetInt("Track", 5), 7);
    EXPECT_FALSE(store.Save());
    // Even a request to delete everything must not give the store a reason to replace the
    // unreadable file.
    store.DeleteAll();
    EXPECT_FALSE(store.Save());
  }
  // Read after the inner scope has ended, so the save attempted on closing is covered as well.
  EXPECT_EQ(ReadFile(file), garbage);
  EXPECT_EQ(log.Count(mq::LogLevel::Error), 1) << "reported once";
}

TEST_F(PrefsStoreTest, ForeignSchemaCountsAsCorruptAndIsNotTouched) {
  {
    RawDb raw(file);
    // This is a valid SQLite file whose prefs table has other columns, so only a check of the
    // schema can reject it.
    ASSERT_EQ(raw.Exec("CREATE TABLE prefs (a, b, c); INSERT INTO prefs VALUES (1, 2, 3)"), SQLITE_OK);
  }
  mq::LogCapture log;
  {
    PrefsStore store(file);
    EXPECT_EQ(store.GetStatus(), Status::Corrupt);
    store.SetString("k", "v");
  }
  RawDb raw(file);
  EXPECT_EQ(raw.Text("SELECT a || b || c FROM prefs"), "123");
}

TEST_F(PrefsStoreTest, LockedFileGivesDefaultsThenSavesOnceFreeWithoutLosingStoredEntries) {
  {
    PrefsStore store(file);
    store.SetString("stored", "before");
    store.SetString("overwritten", "old");
    ASSERT_TRUE(store.Save());
  }
  RawDb holder(file);
  // Another connection holds the exclusive transaction until the ROLLBACK below, so the store
  // finds the file locked as it opens.
  ASSERT_EQ(holder.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);

  mq::LogCapture log;
  PrefsStore store;
  // Has to come before Open, since opening is what waits for the lock. The short wait keeps the
  // test fast.
  store.SetBusyTimeoutMs(50);
  store.Open(file);
  EXPECT_EQ(store.GetStatus(), Status::Locked);
  EXPECT_TRUE(log.Contains("locked"));
  EXPECT_EQ(store.GetString("stored", "default"), "default");
  // One change hits a key already in the file and one adds a key. The store could read neither
  // beforehand, so the later save must merge its changes into the table and not rewrite it from
  // memory.
  store.SetString("overwritten", "new");
  store.SetString("added", "1");
  EXPECT_FALSE(store.Save());
  EXPECT_TRUE(store.HasUnsavedChanges());

  ASSERT_EQ(holder.Exec("ROLLBACK"), SQLITE_OK);
  // The same store object recovers without another call to Open: this save reaches the file and
  // moves the status from Locked to Ok.
  EXPECT_TRUE(store.Save());
  EXPECT_EQ(store.GetStatus(), Status::Ok);
  EXPECT_FALSE(store.HasUnsavedChanges());

  PrefsStore check(file);
  EXPECT_EQ(check.GetString("stored"), "before") << "an entry never read stays stored";
  EXPECT_EQ(check.GetString("overwritten"), "new");
  EXPECT_EQ(check.GetString("added"), "1");
}

TEST_F(PrefsStoreTest, LockTakenAfterOpeningKeepsChangesPendingUntilFree) {
  PrefsStore store;
  store.SetBusyTimeoutMs(50);
  store.Open(file);
  ASSERT_EQ(store.GetStatus(), Status::Ok);
  RawDb holder(file);
  ASSERT_EQ(holder.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  mq::LogCapture log;
  store.SetInt("n", 1);
  EXPECT_FALSE(store.Save());
  // Changes the same key again while the first change is still pending; the file must end up with
  // 2, the later value.
  store.SetInt("n", 2);
  EXPECT_FALSE(store.Save());
  EXPECT_EQ(log.Count(mq::LogLevel::Error), 1) << "a failing save is reported once";
  holder.Exec("ROLLBACK");
  EXPECT_TRUE(store.Save());
  EXPECT_EQ(PrefsStore(file).GetInt("n", 0), 2);
}

TEST_F(PrefsStoreTest, FolderThatCannotExistMakesAnInMemoryStore) {
  { std::ofstream(dir / "blocker") << "a file where a folder should be"; }
  // A regular file stands where a parent folder is needed, so creating the folders fails even for
  // the superuser, whom permission bits would not stop.
  fs::path impossible = dir / "blocker" / "mirquenta" / "prefs.db";
  mq::LogCapture log;
  PrefsStore store(impossible);
  EXPECT_EQ(store.GetStatus(), Status::Unwritable);
  EXPECT_TRUE(log.Contains(impossible.string()));
  store.SetString("k", "v");
  EXPECT_EQ(store.GetString("k"), "v");
  EXPECT_FALSE(store.Save());
  EXPECT_EQ(ReadFile(dir / "blocker"), "a file where a folder should be");
}

// Runs in a process without the superuser's right to ignore permissions. Returns what failed.
std::string ReadOnlyScenario(const fs::path& dir) {
  std::string failures;
  // Collects failures as text instead of using EXPECT, because the scenario may run in a forked
  // child whose test results the parent would not see.
  auto check = [&](bool ok, const char* what) {
    if (!ok) failures += std::string(what) + "; ";
  };
  fs::path sub = dir / "ro";
  fs::create_directories(sub);
  // Without the write right no file can be created in the folder, though it can still be listed
  // and entered.
  fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
  {
    mq::LogCapture log;
    PrefsStore store(sub / "prefs.db");
    check(store.GetStatus() == Status::Unwritable, "read-only folder: status");
    check(log.Count(mq::LogLevel::Error) == 1, "read-only folder: one error");
    store.SetInt("k", 1);
    check(store.GetInt("k", 0) == 1, "read-only folder: works in memory");
    check(!store.Save(), "read-only folder: save fails");
  }
  // Gives the write right back so that the next store can create its file, which it fills as it
  // closes.
  fs::permissions(sub, fs::perms::owner_all);
  {
    PrefsStore store(sub / "prefs.db");
    store.SetString("kept", "yes");
  }
  // The file is protected before its folder. With the folder read-only too, SQLite can't create a
  // journal beside the database.
  fs::permissions(sub / "prefs.db", fs::perms::owner_read);
  fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
  {
    mq::LogCapture log;
    PrefsStore store(sub / "prefs.db");
    check(store.GetStatus() == Status::Unwritable, "read-only file: status");
    check(log.Contains("read-only"), "read-only file: reported");
    check(store.GetString("kept") == "yes", "read-only file: still gives what it holds");
    store.SetString("kept", "changed");
    check(!store.Save(), "read-only file: save fails");
  }
  fs::permissions(sub, fs::perms::owner_all);
  check(PrefsStore(sub / "prefs.db").GetString("kept") == "yes", "read-only file: unchanged");
  return failures;
}

TEST_F(PrefsStoreTest, ReadOnlyFolderAndFileKeepWhatTheyHold) {
  if (geteuid() != 0) {
    EXPECT_EQ(ReadOnlyScenario(dir), "");
    return;
  }
  // As the superuser, run the scenario in a child process that has given up its rights.
  fs::permissions(dir, fs::perms::all);
  // The pipe carries the failure text from the child back to this process.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    std::string result = "could not drop privileges";
    // Groups must go before the user id: once setuid has given up root, the process may no longer
    // change its groups.
    if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0)
      result = ReadOnlyScenario(dir);
    ssize_t written = write(fds[1], result.data(), result.size());
    // Leaves without running destructors or exit handlers, so the child neither cleans up the
    // fixture it shares with the parent nor goes on with the remaining tests.
    _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
  }
  // The parent must close its own copy of the write end, or read would never see the end of the
  // data and the loop would hang.
  close(fds[1]);
  std::string result;
  char buffer[256];
  // The pipe is drained before waitpid; waiting first could deadlock if the child filled the pipe
  // and blocked in write.
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(result, "");
}

TEST_F(PrefsStoreTest, ProcessStoreFollowsTheChosenLocation) {
  fs::path data = dir / "data";
  mq::Prefs::SetDataDirectory(data);
  EXPECT_EQ(mq::Prefs::DefaultPath(), data / "prefs.db");
  mq::Prefs::SetInt("Track", 9);
  ASSERT_TRUE(mq::Prefs::Save());
  EXPECT_TRUE(fs::exists(data / "prefs.db"));
  // Moving to another file must drop the entries of the first one, so Track falls back to the
  // default 5. Going back below finds the saved 9 again.
  mq::Prefs::SetPath(dir / "other.db");
  EXPECT_EQ(mq::Prefs::GetInt("Track", 5), 5);
  mq::Prefs::SetDataDirectory(data);
  EXPECT_EQ(mq::Prefs::GetInt("Track", 5), 9);
  mq::Prefs::Close();
  // An empty path clears the setting, which would otherwise override the environment variables in
  // the next test.
  mq::Prefs::SetDataDirectory({});
}

TEST(PrefsDataDirectory, FollowsTheVariableThenXdgDataHomeThenHome) {
  ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
  ::setenv("HOME", "/home/player", 1);
  ::setenv("MIRQUENTA_DATA_DIR", "/chosen/place", 1);
  EXPECT_EQ(mq::Prefs::DataDirectory(), fs::path("/chosen/place"));
  mq::Prefs::SetDataDirectory("/set/in/code");
  EXPECT_EQ(mq::Prefs::DataDirectory(), fs::path("/set/in/code")) << "the setting comes first";
  mq::Prefs::SetDataDirectory({});
  ::setenv("MIRQUENTA_DATA_DIR", "", 1);
  // A variable that is set but empty counts as not set, with the same result as the unset case
  // that follows.
  EXPECT_EQ(mq::Prefs::DataDirectory(), fs::path("/xdg/data/mirquenta"));
  ::unsetenv("MIRQUENTA_DATA_DIR");
  EXPECT_EQ(mq::Prefs::DataDirectory(), fs::path("/xdg/data/mirquenta"));
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  // The XDG rules accept only absolute paths, so a relative value is skipped and HOME decides.
  EXPECT_EQ(mq::Prefs::DataDirectory(), fs::path("/home/player/.local/share/mirquenta"));
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(mq::Prefs::DataDirectory(), fs::path("/home/player/.local/share/mirquenta"));
}
