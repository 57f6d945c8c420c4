#pragma once
// The platform key-value preferences store: named string, integer and float entries that survive
// restarts, kept in an SQLite database (one table, key -> value) in the user's data directory.
//
// Reads are served from memory (the whole table is loaded when the store opens). Writes change
// memory at once and reach the file with Save(), which commits them durably in one transaction.
//
// When the file cannot be used (not a database, held locked by another process, or not writable)
// the store says so once on the console, keeps working in memory and never overwrites or deletes
// the file: what was stored stays there. A store that could not save keeps its unsaved changes
// and retries them on the next Save (a locked file may become free again); a corrupt file is
// never written to.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace mq {

class PrefsStore {
 public:
  enum class Status {
    Closed,      // not opened yet
    Ok,          // backed by the database file
    Corrupt,     // the file is not a usable database; working in memory, the file is untouched
    Locked,      // another connection holds the file locked; working in memory
    Unwritable,  // the file or its folder cannot be created or written; working in memory
  };

  PrefsStore() = default;
  // Opens (creating if needed) the database at `path`.
  explicit PrefsStore(std::filesystem::path path);
  ~PrefsStore();  // saves pending changes
  PrefsStore(const PrefsStore&) = delete;
  PrefsStore& operator=(const PrefsStore&) = delete;

  // Closes the current file (saving) and opens `path`. Returns Status() == Ok.
  bool Open(std::filesystem::path path);
  void Close();

  const std::filesystem::path& Path() const { return path; }
  Status GetStatus() const { return status; }
  // The last problem reported, empty when none.
  const std::string& LastError() const { return lastError; }
  // True while changes are waiting for a successful Save.
  bool HasUnsavedChanges() const { return !pending.empty() || pendingDeleteAll; }
  // The file's entries were read when the store opened. When not, a missing entry may still be in
  // the file, and a later Save can overwrite it.
  bool HasReadFile() const { return loaded; }

  void SetString(std::string_view key, std::string_view value);
  // The string under `key`, or `defaultValue` when absent or not a string entry.
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
  void SetInt(std::string_view key, std::int32_t value);
  std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const;
  void SetFloat(std::string_view key, float value);
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();
  std::vector<std::string> Keys() const;

  // Commits every change since the last Save. False when the file could not take them (they stay
  // pending in memory).
  bool Save();

  // How long an access waits for another connection's lock before giving up (default 500 ms).
  void SetBusyTimeoutMs(int ms) { busyTimeoutMs = ms; }

 private:
  using Value = std::variant<std::string, std::int64_t, double>;
  void Set(std::string_view key, Value value);
  const Value* Find(std::string_view key) const;
  bool Connect();
  bool Load();
  void Disconnect();
  void Fail(Status newStatus, const std::string& message);
  bool WritePending();

  std::filesystem::path path;
  Status status = Status::Closed;
  std::string lastError;
  sqlite3* db = nullptr;
  int busyTimeoutMs = 500;
  std::map<std::string, Value, std::less<>> entries;
  // Keys changed since the last successful Save: a value to write, or nullopt to delete.
  std::map<std::string, std::optional<Value>, std::less<>> pending;
  bool pendingDeleteAll = false;
  bool loaded = false;  // the file's entries are in memory (false after a failed open)
  bool reportedSaveFailure = false;
};

// The process-wide preferences store. It opens on first use at DefaultPath() unless a location
// was set before.
class Prefs {
 public:
  // Folder of the game's data: the one set by SetDataDirectory, else $MIRQUENTA_DATA_DIR, else
  // $XDG_DATA_HOME/mirquenta, else ~/.local/share/mirquenta.
  static std::filesystem::path DataDirectory();
  // An empty path goes back to the default folder.
  static void SetDataDirectory(std::filesystem::path directory);
  // DataDirectory() / "prefs.db", unless SetPath chose another file.
  static std::filesystem::path DefaultPath();
  // Uses the database at `file` from now on (the current one is saved and closed).
  static void SetPath(std::filesystem::path file);
  static PrefsStore& Store();
  // Saves and closes the store; the next use opens it again.
  static void Close();

  static void SetString(std::string_view key, std::string_view value) {
    Store().SetString(key, value);
  }
  static std::string GetString(std::string_view key, std::string_view defaultValue = {}) {
    return Store().GetString(key, defaultValue);
  }
  static void SetInt(std::string_view key, std::int32_t value) { Store().SetInt(key, value); }
  static std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) {
    return Store().GetInt(key, defaultValue);
  }
  static void SetFloat(std::string_view key, float value) { Store().SetFloat(key, value); }
  static float GetFloat(std::string_view key, float defaultValue = 0.0f) {
    return Store().GetFloat(key, defaultValue);
  }
  static bool HasKey(std::string_view key) { return Store().HasKey(key); }
  static void DeleteKey(std::string_view key) { Store().DeleteKey(key); }
  static void DeleteAll() { Store().DeleteAll(); }
  static bool Save() { return Store().Save(); }
};

}  // namespace mq
