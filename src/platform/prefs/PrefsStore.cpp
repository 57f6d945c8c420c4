/*
 * Keeps key/value settings in memory and stores them in one SQLite table. Opening loads the rows
 * into entries, which answers every lookup; changes go to entries and also to pending, and Save
 * writes pending to the file in a single transaction. If the file cannot be used, the store goes
 * on in memory, and status decides whether a later Save may try again. Prefs at the end holds one
 * such store for the whole process and opens it on first use.
 */
#include "platform/prefs/PrefsStore.h"

#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/core/Log.h"

namespace mq {

namespace {

// A prepared statement that finalises itself.
class Statement {
 public:
  // Preparing can fail, so callers check Ok() before the first Step().
  Statement(sqlite3* db, const char* sql) { code = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
  ~Statement() { sqlite3_finalize(stmt); }
  // A copy would finalise the same statement twice.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Ok() const { return code == SQLITE_OK && stmt; }
  int Code() const { return code; }
  sqlite3_stmt* Get() const { return stmt; }
  int Step() { return code = sqlite3_step(stmt); }
  // Makes the statement ready for the next row. Clearing the bindings keeps values of one row from
  // reaching the next.
  void Reset() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }

 private:
  sqlite3_stmt* stmt = nullptr;
  int code = SQLITE_OK;
};

PrefsStore::Status StatusOfCode(int code) {
  // Extended result codes carry the primary code in the low byte, so 266, a read error, becomes
  // 10, SQLITE_IOERR. Codes not listed count as Corrupt, which stops later saves.
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return PrefsStore::Status::Locked;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_AUTH:
      return PrefsStore::Status::Unwritable;
    default:  // SQLITE_NOTADB, SQLITE_CORRUPT, an unexpected schema...
      return PrefsStore::Status::Corrupt;
  }
}

const char* Consequence(PrefsStore::Status status) {
  switch (status) {
    case PrefsStore::Status::Corrupt:
      return "it is not a usable preferences database. The game goes on with default settings "
             "kept in memory; the file is left as it is";
    case PrefsStore::Status::Locked:
      return "another program holds it locked. The game goes on with default settings kept in "
             "memory and saves them once the file is free";
    case PrefsStore::Status::Unwritable:
      return "it cannot be created or written. The game goes on with settings kept in memory; "
             "what the file already holds is left as it is";
    default:
      return "";
  }
}

// The value column has no declared type, so SQLite keeps each value as the integer, float or text
// it was bound as. Load depends on that to restore the type.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)";

}  // namespace

PrefsStore::PrefsStore(std::filesystem::path file) { Open(std::move(file)); }

PrefsStore::~PrefsStore() { Close(); }

bool PrefsStore::Open(std::filesystem::path file) {
  // Must come before path changes, so that unsaved changes still go to the old file.
  Close();
  path = std::move(file);
  entries.clear();
  pending.clear();
  pendingDeleteAll = false;
  loaded = false;
  reportedSaveFailure = false;
  lastError.clear();
  status = Status::Ok;
  // A read-only file counts as loaded although Open returns false, since its values can be used.
  if (Connect() && Load()) loaded = true;
  return status == Status::Ok;
}

void PrefsStore::Close() {
  // Makes a second Close harmless, as when the destructor runs after an explicit one.
  if (status == Status::Closed) return;
  if (HasUnsavedChanges()) Save();
  Disconnect();
  status = Status::Closed;
}

void PrefsStore::Fail(Status newStatus, const std::string& message) {
  status = newStatus;
  lastError = message;
  Log::Error("Preferences store " + path.string() + ": " + message);
}

bool PrefsStore::Connect() {
  if (db) return true;
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    Fail(Status::Unwritable, "cannot create its folder (" + ec.message() + "); " +
                                 Consequence(Status::Unwritable) + ".");
    return false;
  }
  // SQLite reads the file only when first queried, so a file that is no database usually passes
  // here and is found out in Load.
  int code = sqlite3_open_v2(path.string().c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (code != SQLITE_OK) {
    // SQLite normally supplies a handle even when opening fails. The message belongs to that
    // handle, so it is copied before Disconnect.
    std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    Disconnect();
    Status s = StatusOfCode(code);
    Fail(s, "cannot open it (" + reason + "); " + Consequence(s) + ".");
    return false;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, busyTimeoutMs);
  sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  return true;
}

void PrefsStore::Disconnect() {
  // The v2 form waits for unfinalised statements. Load and WritePending need this, because they
  // can disconnect while a Statement is still in scope.
  if (db) sqlite3_close_v2(db);
  db = nullptr;
}

bool PrefsStore::Load() {
  auto failWith = [&](int code) {
    std::string reason = sqlite3_errmsg(db);
    Status s = StatusOfCode(code);
    Disconnect();
    Fail(s, "cannot read it (" + reason + "); " + Consequence(s) + ".");
    return false;
  };
  bool hasTable = false;
  {
    // Looking first means that no create statement is run on a file that already has the table.
    Statement probe(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'prefs'");
    if (!probe.Ok()) return failWith(probe.Code());
    int code = probe.Step();
    if (code == SQLITE_ROW) {
      hasTable = true;
    } else if (code != SQLITE_DONE) {
      return failWith(code);
    }
  }
  if (!hasTable) {
    int code = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return failWith(code);
  }
  Statement select(db, "SELECT key, value FROM prefs");
  if (!select.Ok()) return failWith(select.Code());
  int code;
  while ((code = select.Step()) == SQLITE_ROW) {
    sqlite3_stmt* s = select.Get();
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                    static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
    switch (sqlite3_column_type(s, 1)) {
      case SQLITE_INTEGER:
        entries[key] = static_cast<std::int64_t>(sqlite3_column_int64(s, 1));
        break;
      case SQLITE_FLOAT:
        entries[key] = sqlite3_column_double(s, 1);
        break;
      case SQLITE_TEXT:
        // The length is passed along so that text containing zero characters is kept whole.
        entries[key] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                                   static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
        break;
      default:  // not written by this store; left in the file, not offered
        break;
    }
  }
  if (code != SQLITE_DONE) {
    // A half-read table is not offered; lookups then give their defaults.
    entries.clear();
    return failWith(code);
  }
  // SQLite may open a write-protected file read-only without an error, so this has to be asked.
  // The loaded entries stay usable, hence the true result.
  if (sqlite3_db_readonly(db, "main") == 1) {
    status = Status::Unwritable;
    lastError = "the file is read-only";
    Log::Error("Preferences store " + path.string() + ": the file is read-only; " +
               Consequence(Status::Unwritable) + ".");
  }
  return true;
}

void PrefsStore::Set(std::string_view key, Value value) {
  std::string k(key);
  entries.insert_or_assign(k, value);
  // A later Set of the same key replaces the earlier one, so only the last value is written.
  pending.insert_or_assign(std::move(k), std::move(value));
}

// Returns a pointer into entries, not to be used once the key is deleted or the store reopened.
const PrefsStore::Value* PrefsStore::Find(std::string_view key) const {
  auto it = entries.find(key);
  return it == entries.end() ? nullptr : &it->second;
}

void PrefsStore::SetString(std::string_view key, std::string_view value) {
  Set(key, std::string(value));
}

// A value of another type gives the default; nothing is converted.
std::string PrefsStore::GetString(std::string_view key, std::string_view defaultValue) const {
  const Value* v = Find(key);
  if (v)
    if (auto* s = std::get_if<std::string>(v)) return *s;
  return std::string(defaultValue);
}

void PrefsStore::SetInt(std::string_view key, std::int32_t value) {
  Set(key, static_cast<std::int64_t>(value));
}

// Loaded integers may be 64 bits wide. One that does not fit, such as 3000000000, gives the
// default and is not cut off.
std::int32_t PrefsStore::GetInt(std::string_view key, std::int32_t defaultValue) const {
  const Value* v = Find(key);
  if (v)
    if (auto* i = std::get_if<std::int64_t>(v); i && std::in_range<std::int32_t>(*i))
      return static_cast<std::int32_t>(*i);
  return defaultValue;
}

void PrefsStore::SetFloat(std::string_view key, float value) {
  Set(key, static_cast<double>(value));
}

float PrefsStore::GetFloat(std::string_view key, float defaultValue) const {
  const Value* v = Find(key);
  if (v)
    if (auto* d = std::get_if<double>(v)) return static_cast<float>(*d);
  return defaultValue;
}

bool PrefsStore::HasKey(std::string_view key) const { return Find(key) != nullptr; }

void PrefsStore::DeleteKey(std::string_view key) {
  auto it = entries.find(key);
  if (it != entries.end()) entries.erase(it);
  // Recorded even if the key is not in entries, because the file may hold it without it having
  // been loaded.
  pending.insert_or_assign(std::string(key), std::nullopt);
}

void PrefsStore::DeleteAll() {
  entries.clear();
  // Earlier changes are dropped because the delete would undo them. Later ones collect in pending
  // again and are written after the delete.
  pending.clear();
  pendingDeleteAll = true;
}

std::vector<std::string> PrefsStore::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (const auto& [k, v] : entries) keys.push_back(k);
  return keys;
}

// True means nothing is left to write. On failure pending stays as it is, so the next call tries
// the same changes again.
bool PrefsStore::Save() {
  if (status == Status::Closed) return false;
  if (!HasUnsavedChanges()) return true;
  // A file that is not a database is never written to.
  if (status == Status::Corrupt) return false;
  bool ok = WritePending();
  if (ok) {
    pending.clear();
    pendingDeleteAll = false;
    reportedSaveFailure = false;
    // A successful write ends a degraded state, for example after another program released its
    // lock.
    if (status != Status::Ok && sqlite3_db_readonly(db, "main") != 1) {
      status = Status::Ok;
      lastError.clear();
    }
  }
  return ok;
}

bool PrefsStore::WritePending() {
  const bool retrying = status != Status::Ok;
  auto fail = [&](int code, const std::string& what) {
    // Copied before the rollback, which would replace the connection's message.
    std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    if (db) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    Status s = StatusOfCode(code);
    // Without a connection and with status Corrupt, Save refuses all further writes to this file.
    if (s == Status::Corrupt) Disconnect();
    // Report a failure once until a save succeeds again.
    if (!reportedSaveFailure) {
      reportedSaveFailure = true;
      Fail(s, what + " (" + reason + "); unsaved changes are kept in memory.");
    } else {
      status = s;
      lastError = what + " (" + reason + ")";
    }
    return false;
  };
  if (!db) {
    // An earlier open failed: try again quietly (the error was reported then).
    int code = sqlite3_open_v2(path.string().c_str(), &db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
      Disconnect();
      status = StatusOfCode(code);
      return false;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  }
  // While degraded, a retry must not stall the frame loop waiting for a lock.
  sqlite3_busy_timeout(db, retrying ? 0 : busyTimeoutMs);
  // Takes the write lock at once, so a busy file shows up here, before any row is changed.
  int code = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return fail(code, "cannot save");
  // After a failed load the table may not exist yet.
  if (!loaded) {
    code = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return fail(code, "cannot save");
  }
  // Must run before the pending rows, which were set after the delete.
  if (pendingDeleteAll) {
    code = sqlite3_exec(db, "DELETE FROM prefs", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return fail(code, "cannot save");
  }
  {
    Statement upsert(db,
                     "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    Statement remove(db, "DELETE FROM prefs WHERE key = ?1");
    if (!upsert.Ok()) return fail(upsert.Code(), "cannot save");
    if (!remove.Ok()) return fail(remove.Code(), "cannot save");
    for (const auto& [key, value] : pending) {
      // An empty optional marks a deleted key.
      Statement& st = value ? upsert : remove;
      sqlite3_stmt* s = st.Get();
      sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      if (value) {
        if (auto* text = std::get_if<std::string>(&*value))
          sqlite3_bind_text(s, 2, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        else if (auto* i = std::get_if<std::int64_t>(&*value))
          sqlite3_bind_int64(s, 2, *i);
        else
          sqlite3_bind_double(s, 2, std::get<double>(*value));
      }
      code = st.Step();
      // Reset before the check, so the statement is ready for reuse; code already holds the step's
      // result.
      st.Reset();
      if (code != SQLITE_DONE) return fail(code, "cannot save");
    }
  }
  code = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return fail(code, "cannot save");
  // Restores the normal wait after a retry that ran with none.
  sqlite3_busy_timeout(db, busyTimeoutMs);
  return true;
}

// ---- the process-wide store ----

namespace {
struct PrefsGlobals {
  std::optional<std::filesystem::path> dataDirectory;
  std::optional<std::filesystem::path> file;
  std::unique_ptr<PrefsStore> store;
};
// Created on first use. At normal program end the store's destructor runs and saves what is left.
PrefsGlobals& Globals() {
  static PrefsGlobals globals;
  return globals;
}
}  // namespace

// The first match wins: the directory set by the program, MIRQUENTA_DATA_DIR, an absolute
// XDG_DATA_HOME, HOME, then the current directory. Empty variables count as unset.
std::filesystem::path Prefs::DataDirectory() {
  auto& g = Globals();
  if (g.dataDirectory) return *g.dataDirectory;
  const char* chosen = std::getenv("MIRQUENTA_DATA_DIR");
  if (chosen && *chosen) return std::filesystem::absolute(chosen);
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute())
    return std::filesystem::path(xdg) / "mirquenta";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / ".local" / "share" / "mirquenta";
  return std::filesystem::current_path() / "mirquenta-data";
}

// An empty directory returns to the environment lookup. A file chosen with SetPath is forgotten
// too, and the open store closes, saving to its old file.
void Prefs::SetDataDirectory(std::filesystem::path directory) {
  auto& g = Globals();
  if (directory.empty())
    g.dataDirectory.reset();
  else
    g.dataDirectory = std::move(directory);
  g.file.reset();
  g.store.reset();
}

std::filesystem::path Prefs::DefaultPath() {
  auto& g = Globals();
  if (g.file) return *g.file;
  return DataDirectory() / "prefs.db";
}

void Prefs::SetPath(std::filesystem::path file) {
  auto& g = Globals();
  g.store.reset();
  g.file = std::move(file);
}

// The reference is valid until SetPath, SetDataDirectory or Close destroys the store; the next
// call then opens a new one.
PrefsStore& Prefs::Store() {
  auto& g = Globals();
  if (!g.store) g.store = std::make_unique<PrefsStore>(DefaultPath());
  return *g.store;
}

void Prefs::Close() { Globals().store.reset(); }

}  // namespace mq
