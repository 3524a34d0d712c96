/*
 * Checks that the settings store keeps typed values, writes them to an SQLite file on Save() and
 * finds them again when the file is reopened. The usual pattern is an inner block that opens the
 * store, changes it and closes it by leaving the scope, followed by a second open that shows what
 * reached the disk. RawDatabase works on the same file through plain SQLite, to set up states such
 * as a held lock or a foreign row and to look at the result. Further tests damage the file before
 * opening it, or kill a process that has unsaved changes. The fixture gives each test a folder of
 * its own.
 */
#include "engine/SettingsStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "engine/Log.h"
#include "tests/support/LogCapture.h"

namespace {

using ::testing::HasSubstr;

// Records a test failure and returns null when the store cannot be opened, so callers check for
// null before they use it. The result is moved out because a unique_ptr cannot be copied.
std::unique_ptr<engine::SettingsStore> OpenOrFail(const std::filesystem::path& file) {
    auto opened = engine::SettingsStore::Open(file);
    if (!opened) {
        ADD_FAILURE() << opened.Error();
        return nullptr;
    }
    return std::move(opened).Value();
}

// A second, plain connection to the file, for what the store itself does not offer.
class RawDatabase {
public:
    explicit RawDatabase(const std::filesystem::path& file) {
        // sqlite3_open normally hands back a handle even when it fails. The error text is read
        // from that handle, and the destructor closes it in either case.
        if (sqlite3_open(file.c_str(), &_db) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(_db);
        }
    }
    ~RawDatabase() { sqlite3_close(_db); }
    // A copy would close the same handle a second time.
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    void Exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (message != nullptr ? message : "?");
        }
        // SQLite allocates the message, so it has to be released with SQLite's own function;
        // freeing null after a successful call does nothing.
        sqlite3_free(message);
    }
    /// The first column of the first row, as text.
    std::string Query(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        std::string result;
        // Both a statement that does not compile and one that returns no row count as a failure
        // and give an empty string.
        if (sqlite3_prepare_v2(_db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            // The text belongs to the statement and becomes invalid with sqlite3_finalize, so it
            // is copied into the result first. An SQL NULL arrives as a null pointer and becomes
            // "".
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            result = text != nullptr ? text : "";
        } else {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(_db);
        }
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3* _db = nullptr;
};

// Named like the unit so that tests read SettingsStore.<Behaviour>; the store itself is spelled
// engine::SettingsStore here.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::Reset();
        engine::Log::SetConsoleEnabled(false);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test processes that run side by side apart, and the suite and test
        // names separate the tests within one process.
        std::string name =
            "gs-settings-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name();
        // Names of parameterized tests contain slashes, as in "RoundTripsBitExact/OneThird", which
        // would otherwise turn into nested folders.
        std::replace(name.begin(), name.end(), '/', '_');
        _dir = std::filesystem::temp_directory_path() / name;
        // Process ids are reused, so a folder of the same name may be left from an earlier run;
        // its settings would leak into this test.
        std::filesystem::remove_all(_dir);
        std::filesystem::create_directories(_dir);
        // The path is merely chosen here. The file comes into being when a test opens the store or
        // writes to it.
        _file = _dir / "settings.db";
    }
    void TearDown() override {
        engine::Log::Reset();
        std::error_code ignored;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::filesystem::remove_all(_dir, ignored);
    }

    std::filesystem::path _dir;
    std::filesystem::path _file;
};

TEST_F(SettingsStore, ValuesOfEveryTypeSurviveReopenAfterSave) {
    // The length is given because construction from a plain literal would stop at the NUL and
    // yield "a" instead of three characters.
    const std::string withNul("a\0b", 3);
    // The quotes and the SQL text would change a statement if the key were pasted into it. The key
    // has to come back as ordinary text.
    const std::string oddKey = "it's \"odd\"; DROP TABLE settings; --";
    {
        auto store = OpenOrFail(_file);
        ASSERT_NE(store, nullptr);
        store->SetString("name", "Zoë 玩家");
        store->SetString("empty", "");
        store->SetString("binary", withNul);
        store->SetString(oddKey, "still a key");
        store->SetInt("min", std::numeric_limits<std::int32_t>::min());
        store->SetInt("max", std::numeric_limits<std::int32_t>::max());
        store->SetFloat("volume", 0.8F);
        store->SetInt("overwritten", 1);
        // Two writes to one key before a save leave a single value, the later one.
        store->SetInt("overwritten", 2);
        const engine::Status saved = store->Save();
        ASSERT_TRUE(saved) << saved.Error();
    }
    auto store = OpenOrFail(_file);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetString("name"), "Zoë 玩家");
    EXPECT_TRUE(store->HasKey("empty"));
    // An empty string is a stored value like others, so the default must not take its place.
    EXPECT_EQ(store->GetString("empty", "default"), "");
    EXPECT_EQ(store->GetString("binary"), withNul);
    EXPECT_EQ(store->GetString(oddKey), "still a key");
    EXPECT_EQ(store->GetInt("min"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(store->GetInt("max"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(store->GetFloat("volume"), 0.8F);
    EXPECT_EQ(store->GetInt("overwritten"), 2);
    EXPECT_FALSE(store->HasKey("missing"));
}

struct FloatRow {
    const char* name;
    // Kept as bits because comparing floats would not do: a NaN is unequal to itself, and -0.0
    // equals 0.0 even if the sign was lost.
    std::uint32_t bits;
};

class SettingsStoreFloat : public SettingsStore, public ::testing::WithParamInterface<FloatRow> {};

TEST_P(SettingsStoreFloat, RoundTripsBitExact) {
    const float value = std::bit_cast<float>(GetParam().bits);
    {
        auto store = OpenOrFail(_file);
        ASSERT_NE(store, nullptr);
        store->SetFloat("value", value);
        ASSERT_TRUE(store->Save());
    }
    auto store = OpenOrFail(_file);
    ASSERT_NE(store, nullptr);
    // The default of 1.0F is not among the rows, so a value that was lost cannot pass for one that
    // was read.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(store->GetFloat("value", 1.0F)), GetParam().bits);
}

INSTANTIATE_TEST_SUITE_P(SettingsStore, SettingsStoreFloat,
                         ::testing::Values(FloatRow{"OneThird", std::bit_cast<std::uint32_t>(1.0F / 3.0F)},
                                           FloatRow{"NegativeZero", 0x80000000U},
                                           FloatRow{"SmallestSubnormal", 0x00000001U}, FloatRow{"Largest", 0x7f7fffffU},
                                           FloatRow{"NegativeInfinity", 0xff800000U},
                                           FloatRow{"NaNWithPayload", 0x7fc00123U}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(SettingsStore, UnsavedChangesAreNotOnDiskAfterReopen) {
    {
        auto store = OpenOrFail(_file);
        ASSERT_NE(store, nullptr);
        store->SetInt("saved", 1);
        store->SetInt("changed", 1);
        ASSERT_TRUE(store->Save());
        // From here on the store holds a change, an addition and a deletion that were not saved.
        // Closing it does not save them, so the reopened file still has "saved" and the old value
        // of "changed".
        store->SetInt("changed", 2);
        store->SetInt("unsaved", 3);
        store->DeleteKey("saved");
    }
    auto store = OpenOrFail(_file);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetInt("saved"), 1);
    EXPECT_EQ(store->GetInt("changed"), 1);
    EXPECT_FALSE(store->HasKey("unsaved"));
}

TEST_F(SettingsStore, ReadWithWrongTypeGivesDefault) {
    // Runs the same checks on the store that wrote the values and on the reopened one, so the
    // rules on types hold in memory as well as after a read from disk.
    const auto expectDefaults = [](const engine::SettingsStore& store) {
        EXPECT_EQ(store.GetInt("name", -1), -1);
        EXPECT_EQ(store.GetFloat("name", 0.5F), 0.5F);
        EXPECT_EQ(store.GetString("count", "none"), "none");
        // Numbers are not converted between types: the integer 3 is not read as 3.0F, nor the
        // float 2.0F as an integer below.
        EXPECT_EQ(store.GetFloat("count", 0.5F), 0.5F);
        EXPECT_EQ(store.GetInt("scale", -1), -1);
        EXPECT_EQ(store.GetString("scale", "none"), "none");
        EXPECT_EQ(store.GetInt("retyped", -1), -1);
        EXPECT_EQ(store.GetString("retyped"), "now text");
        EXPECT_EQ(store.GetInt("missing", 42), 42);
        // A read with the wrong type falls back to the default, but the key still counts as
        // present.
        EXPECT_TRUE(store.HasKey("name"));
    };
    {
        auto store = OpenOrFail(_file);
        ASSERT_NE(store, nullptr);
        store->SetString("name", "Ann");
        store->SetInt("count", 3);
        store->SetFloat("scale", 2.0F);
        store->SetInt("retyped", 5);
        // Puts "retyped" on disk as an integer first, so the second save has to replace both the
        // type and the value of an existing row.
        ASSERT_TRUE(store->Save());
        store->SetString("retyped", "now text");
        ASSERT_TRUE(store->Save());
        expectDefaults(*store);
    }
    auto store = OpenOrFail(_file);
    ASSERT_NE(store, nullptr);
    expectDefaults(*store);
}

TEST_F(SettingsStore, DeleteKeyIsPersistedAfterSave) {
    {
        auto store = OpenOrFail(_file);
        ASSERT_NE(store, nullptr);
        store->SetInt("gone", 1);
        store->SetInt("kept", 2);
        ASSERT_TRUE(store->Save());
        store->DeleteKey("gone");
        // Deleting a key that does not exist is allowed and does not make the following save fail.
        store->DeleteKey("never existed");
        // The deletion shows at once in the open store, while the file changes with the save
        // below.
        EXPECT_FALSE(store->HasKey("gone"));
        ASSERT_TRUE(store->Save());
    }
    auto store = OpenOrFail(_file);
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->HasKey("gone"));
    EXPECT_EQ(store->GetInt("kept"), 2);
}

TEST_F(SettingsStore, DeleteAllIsPersistedAfterSave) {
    {
        auto store = OpenOrFail(_file);
        ASSERT_NE(store, nullptr);
        store->SetInt("a", 1);
        store->SetString("b", "x");
        ASSERT_TRUE(store->Save());
        store->SetInt("unsaved", 1);
        // Drops the saved keys along with the one not yet saved. The order matters: "after" is set
        // later and is written by the same save that clears the rest.
        store->DeleteAll();
        EXPECT_FALSE(store->HasKey("a"));
        store->SetInt("after", 3);
        ASSERT_TRUE(store->Save());
    }
    auto store = OpenOrFail(_file);
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->HasKey("a"));
    EXPECT_FALSE(store->HasKey("b"));
    EXPECT_FALSE(store->HasKey("unsaved"));
    EXPECT_EQ(store->GetInt("after"), 3);
}

TEST_F(SettingsStore, OpenCreatesFolderAndUsesWal) {
    // Neither "profile" nor "7" exists yet, so opening has to create both levels.
    const auto file = _dir / "profile" / "7" / "settings.db";
    {
        auto store = OpenOrFail(file);
        ASSERT_NE(store, nullptr);
        store->SetInt("x", 1);
        ASSERT_TRUE(store->Save());
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    RawDatabase raw(file);
    // The journal mode is recorded in the database file itself, so a separate connection still
    // reports it after the store has closed.
    EXPECT_EQ(raw.Query("PRAGMA journal_mode"), "wal");
}

TEST_F(SettingsStore, EmptyPathKeepsValuesInMemoryOnly) {
    // The braces make an empty path. Such a store has no file to write, yet Save() reports success
    // and the values stay readable.
    auto store = OpenOrFail({});
    ASSERT_NE(store, nullptr);
    store->SetInt("x", 1);
    store->SetString("y", "z");
    EXPECT_TRUE(store->Save());
    store->DeleteKey("y");
    EXPECT_TRUE(store->Save());
    EXPECT_EQ(store->GetInt("x"), 1);
    EXPECT_FALSE(store->HasKey("y"));
    store->DeleteAll();
    EXPECT_FALSE(store->HasKey("x"));
}

struct BadFileRow {
    const char* name;
    /// Damages the folder so that opening `file` must fail.
    std::function<void(const std::filesystem::path& file)> damage;
    // A part of the expected message that tells this kind of damage from the others.
    const char* cause;
};

class SettingsStoreBadFile : public SettingsStore, public ::testing::WithParamInterface<BadFileRow> {};

TEST_P(SettingsStoreBadFile, OpenFailsNamingFileAndCause) {
    GetParam().damage(_file);
    const auto opened = engine::SettingsStore::Open(_file);
    ASSERT_FALSE(opened);
    EXPECT_THAT(opened.Error(), HasSubstr(_file.string()));
    EXPECT_THAT(opened.Error(), HasSubstr(GetParam().cause));
}

void WriteText(const std::filesystem::path& file) {
    std::ofstream(file) << "[General]\nvolume=7\nThis was never a database, whatever its name says.\n";
}

// Builds a real database through the store and then overwrites part of it. The inner block closes
// the store first: closing the last connection moves the write-ahead log into the main file, so no
// newer pages in the log can hide the damage.
void DamagePages(const std::filesystem::path& file) {
    {
        auto opened = engine::SettingsStore::Open(file);
        ASSERT_TRUE(opened) << opened.Error();
        const std::unique_ptr<engine::SettingsStore> store = std::move(opened).Value();
        // 500 values of 100 characters come to at least 50,000 bytes, so the file is much longer
        // than the stretch overwritten below.
        for (int i = 0; i < 500; ++i) {
            store->SetString("key" + std::to_string(i), std::string(100, 'v'));
        }
        ASSERT_TRUE(store->Save());
    }
    // Keep the header, so the file still looks like a database, and scribble over the schema page.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    // An SQLite header takes the first 100 bytes, so the 4000 bytes written from here cover
    // offsets 100 to 4099.
    out.seekp(100);
    const std::string garbage(4000, '\xa5');
    out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

INSTANTIATE_TEST_SUITE_P(SettingsStore, SettingsStoreBadFile,
                         ::testing::Values(BadFileRow{"NotADatabase", WriteText, "file is not a database"},
                                           BadFileRow{"DamagedPages", DamagePages, "malformed"},
                                           BadFileRow{"PathIsAFolder",
                                                      [](const std::filesystem::path& file) {
                                                          std::filesystem::create_directory(file);
                                                      },
                                                      "unable to open database file"},
                                           BadFileRow{"FolderIsAFile",
                                                      [](const std::filesystem::path& file) {
                                                          // The parent is the test's own folder. It is
                                                          // replaced by a file of the same name, so the store
                                                          // cannot create a folder there; the cleanup in
                                                          // TearDown() removes a plain file just as well.
                                                          std::filesystem::remove_all(file.parent_path());
                                                          // The temporary stream is closed at the end of the
                                                          // statement, so the file is complete before the
                                                          // store is opened.
                                                          std::ofstream(file.parent_path()) << "x";
                                                      },
                                                      "creating its folder failed"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(SettingsStore, FailedSaveNamesFileAndKeepsChangesForNextSave) {
    auto store = OpenOrFail(_file);
    ASSERT_NE(store, nullptr);
    store->SetInt("volume", 7);
    {
        RawDatabase other(_file);
        // Takes the write lock at once, without writing anything. SQLite allows one writer at a
        // time, so the store's own connection cannot start its transaction.
        other.Exec("BEGIN IMMEDIATE");
        const engine::Status saved = store->Save();
        ASSERT_FALSE(saved);
        EXPECT_THAT(saved.Error(), HasSubstr(_file.string()));
        EXPECT_THAT(saved.Error(), HasSubstr("database is locked"));
        other.Exec("ROLLBACK");
    }
    // Nothing is set again between the two saves. The 7 found after reopening therefore comes from
    // the change that the failed save left pending.
    ASSERT_TRUE(store->Save());
    // Closes the store before the file is opened again, so the value below is read from disk.
    store.reset();
    auto reopened = OpenOrFail(_file);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetInt("volume"), 7);
}

TEST_F(SettingsStore, RowOfUnknownKindIsSkippedWithWarningAndKept) {
    {
        auto store = OpenOrFail(_file);
        ASSERT_NE(store, nullptr);
        store->SetInt("known", 1);
        ASSERT_TRUE(store->Save());
    }
    {
        RawDatabase raw(_file);
        // The store has no call that writes such a row, so it is inserted directly, with a kind
        // the store does not know.
        raw.Exec("INSERT INTO settings (key, kind, value) VALUES ('future', 99, x'0102')");
    }
    // Must exist before the store is opened, since the row is met and the warning logged while the
    // store is in use below.
    const engine::test::LogCapture capture;
    {
        auto store = OpenOrFail(_file);
        ASSERT_NE(store, nullptr);
        EXPECT_FALSE(store->HasKey("future"));
        EXPECT_EQ(store->GetInt("known"), 1);
        // Makes the save write something, so the check at the end shows that a real save leaves
        // the skipped row in the file.
        store->SetInt("known", 2);
        ASSERT_TRUE(store->Save());
    }
    const auto warnings = capture.Lines(engine::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_THAT(warnings[0], HasSubstr("\"future\""));
    RawDatabase raw(_file);
    // Query() returns text, so the number is compared as a string.
    EXPECT_EQ(raw.Query("SELECT kind FROM settings WHERE key = 'future'"), "99");
}

// Runs in a forked child: nothing of the test framework may be touched here, and the process ends
// by SIGKILL, the way a crashed or force-stopped client ends.
[[noreturn]] void SaveThenDieWithUnsavedChanges(const std::filesystem::path& file) {
    // The exit codes tell the parent where the child gave up: 2 for opening, 3 for a save, 4 if
    // the signal did not end it. Leaving by _exit skips the exit handlers inherited from the test
    // process.
    auto opened = engine::SettingsStore::Open(file);
    if (!opened) {
        ::_exit(2);
    }
    const std::unique_ptr<engine::SettingsStore> store = std::move(opened).Value();
    store->SetString("player", "Ann");
    store->SetInt("volume", 7);
    store->SetFloat("gamma", 1.25F);
    store->SetInt("temporary", 1);
    if (!store->Save()) {
        ::_exit(3);
    }
    // The second save changes one saved key and deletes another, so the parent can tell its state
    // from that of the first.
    store->SetInt("volume", 8);
    store->DeleteKey("temporary");
    if (!store->Save()) {
        ::_exit(3);
    }
    // None of these changes is saved. They cover an overwrite, a new key, another overwrite and a
    // deletion, and the parent expects the state of the second save for the four keys.
    store->SetInt("volume", 9);
    store->SetInt("graphics", 2);
    store->SetFloat("gamma", 2.0F);
    store->DeleteKey("player");
    // SIGKILL cannot be caught, so no destructor runs and the store gets no chance to write or
    // close anything.
    std::raise(SIGKILL);
    ::_exit(4);
}

TEST_F(SettingsStore, SavedValueSurvivesKilledProcess) {
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // The child goes into a function that does not return, so it cannot carry on with the rest of
    // the test beside its parent.
    if (child == 0) {
        SaveThenDieWithUnsavedChanges(_file);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Any other ending means the child stopped before its last step, and the checks below would
    // then say nothing about a kill.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child did not die by SIGKILL; exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    // The killed process never closed the database, so the saved data still sits in the write-ahead log.
    ASSERT_TRUE(std::filesystem::exists(_file.string() + "-wal"));

    {
        auto store = OpenOrFail(_file);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->GetString("player"), "Ann");
        // 8 comes from the second save; 7 would mean that save was lost, and 9 that an unsaved
        // change got through. Opening the file is enough for SQLite to recover the saved pages
        // from the log.
        EXPECT_EQ(store->GetInt("volume"), 8);
        EXPECT_EQ(store->GetFloat("gamma"), 1.25F);
        EXPECT_FALSE(store->HasKey("temporary"));
        EXPECT_FALSE(store->HasKey("graphics"));
    }
    RawDatabase raw(_file);
    EXPECT_EQ(raw.Query("PRAGMA integrity_check"), "ok");
    // The three rows are player, volume and gamma: temporary was deleted by the second save and
    // graphics was not saved.
    EXPECT_EQ(raw.Query("SELECT count(*) FROM settings"), "3");
}

} // namespace
