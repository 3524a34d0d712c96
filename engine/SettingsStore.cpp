/*
 * Keeps settings in a map in memory and copies changes to a SQLite table on request. Open
 * connects, creates the table, prepares the statements and loads the rows into `_values`, in that
 * order. Getters read `_values` alone, while setters and deletions also note the change in
 * `_pending` or `_pendingDeleteAll`. Save replays those notes in one transaction and forgets them
 * after the commit. With an empty path there is no connection, and the map is the whole store.
 */
#include "engine/SettingsStore.h"

#include <sqlite3.h>

#include <bit>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <string>
#include <utility>
#include <variant>

#include "engine/Log.h"

namespace engine {
namespace {

// The `kind` column on disk; the numbers are part of the file format.
enum class Kind : int { String = 1, Int = 2, Float = 3 };

using Value = std::variant<std::string, std::int32_t, float>;

// Finalizes a statement on whichever path its owner goes away, early error returns included.
struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct ConnectionDeleter {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionDeleter>;

// Invariant: `_values` is what callers see, and `_pending` holds at most the latest change per
// key. A key pending with a value is also in `_values`; a key pending as a deletion is not.
class SqliteSettingsStore final : public SettingsStore {
public:
    /// `file` empty: memory only, no connection.
    static Result<std::unique_ptr<SettingsStore>> Open(const std::filesystem::path& file);

    std::string GetString(std::string_view key, std::string_view defaultValue) const override {
        const auto* value = Find<std::string>(key);
        return value != nullptr ? *value : std::string(defaultValue);
    }
    std::int32_t GetInt(std::string_view key, std::int32_t defaultValue) const override {
        const auto* value = Find<std::int32_t>(key);
        return value != nullptr ? *value : defaultValue;
    }
    float GetFloat(std::string_view key, float defaultValue) const override {
        const auto* value = Find<float>(key);
        return value != nullptr ? *value : defaultValue;
    }
    void SetString(std::string_view key, std::string_view value) override { Put(key, std::string(value)); }
    void SetInt(std::string_view key, std::int32_t value) override { Put(key, value); }
    void SetFloat(std::string_view key, float value) override { Put(key, value); }
    // True whatever the stored type: after SetInt("a", 5), HasKey("a") is true, yet GetString("a",
    // "x") gives "x".
    bool HasKey(std::string_view key) const override { return _values.find(key) != _values.end(); }
    void DeleteKey(std::string_view key) override;
    void DeleteAll() override;
    Status Save() override;

private:
    // Null both for an absent key and for a value of another type. The pointer leads into the map
    // and is good until that entry changes, so the getters return copies. The transparent
    // std::less<> lets find take a string_view without building a string.
    template <class T>
    const T* Find(std::string_view key) const {
        const auto found = _values.find(key);
        return found != _values.end() ? std::get_if<T>(&found->second) : nullptr;
    }
    void Put(std::string_view key, Value value);
    std::string Failure(std::string_view what) const;
    Status Load();
    Status Prepare();
    Status Run(sqlite3_stmt* statement, std::string_view what);
    Status WritePending();

    std::string _file;
    std::map<std::string, Value, std::less<>> _values;
    // Changes since the last successful save; an empty optional is a deletion.
    std::map<std::string, std::optional<Value>, std::less<>> _pending;
    // Applies before the entries of `_pending`, which were all made after the DeleteAll call.
    bool _pendingDeleteAll = false;

    // Declared before the statements: members are destroyed in reverse, and a connection closes only
    // once its statements are finalized.
    Connection _db;
    // Compiled once by Prepare and reused by each Save; they stay null in a memory-only store.
    Statement _begin;
    Statement _commit;
    Statement _rollback;
    Statement _upsert;
    Statement _delete;
    Statement _deleteAll;
};

// Must run straight after the failing call: sqlite3_errmsg describes the connection's most recent
// error, and a later call may replace it.
std::string SqliteSettingsStore::Failure(std::string_view what) const {
    return "Settings store " + _file + ": " + std::string(what) + " failed: " + sqlite3_errmsg(_db.get());
}

Result<std::unique_ptr<SettingsStore>> SqliteSettingsStore::Open(const std::filesystem::path& file) {
    using OpenResult = Result<std::unique_ptr<SettingsStore>>;
    auto store = std::make_unique<SqliteSettingsStore>();
    if (file.empty()) {
        return OpenResult::Ok(std::move(store));
    }
    store->_file = file.string();

    std::error_code error;
    // A bare file name has no parent, so there is no folder to create. A folder that already
    // exists is not an error.
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
    }
    if (error) {
        return OpenResult::Fail("Settings store " + store->_file + ": creating its folder failed: " + error.message());
    }

    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(store->_file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // A handle comes back even when opening fails, and must be closed all the same.
    store->_db.reset(db);
    // The handle is null when SQLite could not allocate one; the text then comes from the result
    // code.
    if (opened != SQLITE_OK) {
        return OpenResult::Fail("Settings store " + store->_file +
                                ": opening failed: " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(opened)));
    }
    sqlite3_extended_result_codes(db, 1);

    // WAL: a commit goes to the write-ahead log, and pages reach the main file only by checkpoints,
    // which are redone from the log when interrupted; a process killed at any point leaves the last
    // committed state behind, never a torn file. synchronous=NORMAL skips the fsync on each commit: a
    // committed transaction is already in the operating system's cache, which outlives a crashed or
    // killed process. Only a power cut or a kernel crash can lose the latest commits, and even then
    // the file stays consistent.
    static constexpr const char* kSetup = "PRAGMA journal_mode=WAL;"
                                          "PRAGMA synchronous=NORMAL;"
                                          "CREATE TABLE IF NOT EXISTS settings ("
                                          "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value BLOB);";
    // Runs the three statements in order and stops at the first error. IF NOT EXISTS lets an
    // existing table keep its rows.
    if (sqlite3_exec(db, kSetup, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return OpenResult::Fail(store->Failure("setting up the database"));
    }
    // Must follow the table's creation, because compiling a statement that names a missing table
    // fails.
    if (Status prepared = store->Prepare(); !prepared) {
        return OpenResult::Fail(prepared.Error());
    }
    if (Status loaded = store->Load(); !loaded) {
        return OpenResult::Fail(loaded.Error());
    }
    return OpenResult::Ok(std::move(store));
}

Status SqliteSettingsStore::Prepare() {
    const auto prepare = [this](const char* sql, Statement& statement) {
        sqlite3_stmt* raw = nullptr;
        const int rc = sqlite3_prepare_v3(_db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        statement.reset(raw);
        return rc == SQLITE_OK;
    };
    // The || chain stops at the first failure, so Failure still reports that statement's message.
    // BEGIN IMMEDIATE takes the write lock up front, so a competing writer shows up before any row
    // is written. The upsert replaces `kind` along with `value`, since a key may change type.
    if (!prepare("BEGIN IMMEDIATE", _begin) || !prepare("COMMIT", _commit) || !prepare("ROLLBACK", _rollback) ||
        !prepare("INSERT INTO settings (key, kind, value) VALUES (?1, ?2, ?3) "
                 "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                 _upsert) ||
        !prepare("DELETE FROM settings WHERE key = ?1", _delete) || !prepare("DELETE FROM settings", _deleteAll)) {
        return Status::Fail(Failure("preparing statements"));
    }
    return Succeeded();
}

Status SqliteSettingsStore::Load() {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(_db.get(), "SELECT key, kind, value FROM settings", -1, &raw, nullptr) != SQLITE_OK) {
        return Status::Fail(Failure("reading the settings"));
    }
    const Statement select(raw);
    int rc = SQLITE_ROW;
    // Leaves the loop on the end of the rows as well as on an error; the test after it tells them
    // apart.
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        // Text is fetched before its byte count, so the count is that of the UTF-8 form. Using the
        // count rather than the terminator keeps embedded NUL characters.
        const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        std::string key(keyText != nullptr ? keyText : "", static_cast<std::size_t>(sqlite3_column_bytes(raw, 0)));
        const auto kind = static_cast<Kind>(sqlite3_column_int(raw, 1));
        // Read before the value is fetched, because SQLite leaves the type undefined once a column
        // has been converted.
        const int storage = sqlite3_column_type(raw, 2);
        if (kind == Kind::String && (storage == SQLITE_TEXT || storage == SQLITE_BLOB)) {
            // An empty blob comes back as a null pointer with size 0 and becomes an empty string.
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(raw, 2));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(raw, 2));
            _values.insert_or_assign(std::move(key), std::string(bytes != nullptr ? bytes : "", size));
        } else if (const std::int64_t number = sqlite3_column_int64(raw, 2);
                   kind == Kind::Int && storage == SQLITE_INTEGER && std::in_range<std::int32_t>(number)) {
            // The range test keeps the cast exact: 3000000000 with kind 2 does not fit 32 signed
            // bits and ends in the warning instead.
            _values.insert_or_assign(std::move(key), static_cast<std::int32_t>(number));
        } else if (kind == Kind::Float && storage == SQLITE_INTEGER && std::in_range<std::uint32_t>(number)) {
            // Undoes the encoding of WritePending: the stored integer 1069547520 is 0x3FC00000,
            // the bits of 1.5F.
            _values.insert_or_assign(std::move(key), std::bit_cast<float>(static_cast<std::uint32_t>(number)));
        } else {
            // Possibly written by a newer build: skipped here, but the row stays in the file untouched.
            Log::Warning("Settings store " + _file + ": key \"" + key +
                         "\" holds a value this build cannot read (kind " + std::to_string(static_cast<int>(kind)) +
                         "); it is ignored and left in the file.");
        }
    }
    if (rc != SQLITE_DONE) {
        // Rows read so far are dropped with the store, since Open returns this error instead of a
        // half-filled map.
        return Status::Fail(Failure("reading the settings"));
    }
    return Succeeded();
}

// Copies into `_pending` before moving into `_values`; the other order would store an emptied
// value. SetInt("a", 1) followed by SetInt("a", 2) leaves one pending entry, 2, so Save writes one
// row.
void SqliteSettingsStore::Put(std::string_view key, Value value) {
    _pending.insert_or_assign(std::string(key), value);
    _values.insert_or_assign(std::string(key), std::move(value));
}

void SqliteSettingsStore::DeleteKey(std::string_view key) {
    const auto found = _values.find(key);
    if (found == _values.end()) {
        return;
    }
    _values.erase(found);
    // Replaces an unsaved value for the key. If the key never reached the file, the later DELETE
    // matches no row, which SQLite does not treat as an error.
    _pending.insert_or_assign(std::string(key), std::nullopt);
}

// Earlier pending changes are moot once the table is emptied. SetInt("a", 1), DeleteAll,
// SetInt("b", 2) leaves the flag set and just "b" pending, so Save clears the table and then
// writes "b".
void SqliteSettingsStore::DeleteAll() {
    _values.clear();
    _pending.clear();
    _pendingDeleteAll = true;
}

// Executes a prepared statement with a single step, which is enough because the statements passed
// here return no rows.
Status SqliteSettingsStore::Run(sqlite3_stmt* statement, std::string_view what) {
    const int rc = sqlite3_step(statement);
    // The message describes the failed step; resetting the statement may replace it.
    Status result = (rc == SQLITE_DONE || rc == SQLITE_ROW) ? Succeeded() : Status::Fail(Failure(what));
    // Done after failures too, so the statement can be used again. Resetting keeps the bindings,
    // so they are cleared separately; they point at memory SQLite does not own.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return result;
}

// Expects an open transaction and stops at the first failure; Save then undoes the earlier writes.
// The table is emptied first, or it would take the newer values with it.
Status SqliteSettingsStore::WritePending() {
    if (_pendingDeleteAll) {
        if (Status done = Run(_deleteAll.get(), "deleting all keys"); !done) {
            return done;
        }
    }
    for (const auto& [key, change] : _pending) {
        sqlite3_stmt* statement = change ? _upsert.get() : _delete.get();
        // SQLITE_STATIC makes no copy. That holds because the bytes belong to `_pending`, which
        // does not change during the loop, and Run clears the bindings before the next entry.
        sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (change) {
            if (const auto* text = std::get_if<std::string>(&*change)) {
                sqlite3_bind_int(statement, 2, static_cast<int>(Kind::String));
                sqlite3_bind_text(statement, 3, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
            } else if (const auto* integer = std::get_if<std::int32_t>(&*change)) {
                sqlite3_bind_int(statement, 2, static_cast<int>(Kind::Int));
                sqlite3_bind_int(statement, 3, *integer);
            } else {
                // The bits rather than a REAL: SQLite turns NaN into NULL and -0.0 into 0.
                sqlite3_bind_int(statement, 2, static_cast<int>(Kind::Float));
                // Bound as 64 bits because the unsigned pattern may exceed a signed int: -2.0F has
                // the bits 0xC0000000, or 3221225472.
                sqlite3_bind_int64(statement, 3, std::bit_cast<std::uint32_t>(std::get<float>(*change)));
            }
        }
        if (Status done = Run(statement, change ? "writing key \"" + key + "\"" : "deleting key \"" + key + "\"");
            !done) {
            return done;
        }
    }
    return Succeeded();
}

Status SqliteSettingsStore::Save() {
    // Memory-only store: the notes are dropped so they do not pile up, while `_values` keeps the
    // settings.
    if (!_db) {
        _pending.clear();
        _pendingDeleteAll = false;
        return Succeeded();
    }
    if (_pending.empty() && !_pendingDeleteAll) {
        return Succeeded();
    }
    // If the lock cannot be had, nothing was written and the changes are still pending.
    if (Status begun = Run(_begin.get(), "starting the save"); !begun) {
        return begun;
    }
    Status written = WritePending();
    if (written) {
        written = Run(_commit.get(), "committing the save");
    }
    if (!written) {
        // The changes stay pending, so a later save tries them again.
        if (sqlite3_get_autocommit(_db.get()) == 0) {
            Run(_rollback.get(), "rolling back");
        }
        return written;
    }
    // Reached only after a successful commit, so no change is forgotten before it is stored.
    _pending.clear();
    _pendingDeleteAll = false;
    return Succeeded();
}

} // namespace

// Keeps the SQLite types out of the header: callers see just the interface.
Result<std::unique_ptr<SettingsStore>> SettingsStore::Open(const std::filesystem::path& file) {
    return SqliteSettingsStore::Open(file);
}

} // namespace engine
