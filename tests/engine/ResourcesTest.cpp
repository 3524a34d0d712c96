/*
 * Checks how Resources finds and reads text assets, templates and raw local files. The tests write
 * files into a temporary folder, which a Runtime on a virtual clock takes as its data directory,
 * and then load them by name or address. Text and template loads return their result directly. A
 * local file read returns an operation that completes inside a later frame, so its result is there
 * only after frames have run.
 */
#include "engine/Resources.h"

#include "engine/Clock.h"
#include "engine/Runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include "tests/support/TempDirectory.h"

namespace {

using ::testing::HasSubstr;

using TempFolder = engine::test::TempDirectory;

// The temporary stream is closed when its statement ends, so the file is complete on return.
// Binary mode and the string's own length keep null bytes intact.
void WriteFile(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

engine::RuntimeOptions Options(const std::filesystem::path& dataDirectory) {
    engine::RuntimeOptions options;
    options.clock = std::make_shared<engine::VirtualClock>();
    options.dataDirectory = dataDirectory;
    return options;
}

/// Frames are microseconds long on a virtual clock, and a worker thread has to be scheduled in between;
/// the bound only keeps a broken read from hanging the test.
constexpr int kFrameLimit = 200000;

class ResourcesTest : public ::testing::Test {
protected:
    engine::Resources& Resources() { return runtime.GetResources(); }
    std::filesystem::path BuiltIn(const std::string& relative) const { return folder.Path() / "Resources" / relative; }

    /// Runs frames until the operation is done, at most `kFrameLimit` of them; the read happens on a
    /// worker thread, so the number of frames it takes is not fixed. Each frame yields the processor so
    /// the worker gets to run on a busy machine.
    template <class T> void PumpUntilDone(const engine::AsyncOperation<T>& operation) {
        // The loop also ends at the limit, so a caller has to check `IsDone` before it reads the
        // result.
        for (int frames = 0; !operation.IsDone() && frames < kFrameLimit; ++frames) {
            runtime.RunFrame();
            std::this_thread::yield();
        }
    }

    // Must stay declared before `runtime`, whose initializer reads the path. Reverse destruction
    // order also ends the runtime before the folder object.
    TempFolder folder;
    engine::Runtime runtime{Options(folder.Path())};
};

struct TextRow {
    const char* label;
    std::vector<const char*> present; ///< extensions written, each file holding its extension as text
    const char* expected;
};

class ResourcesLoadText : public ResourcesTest, public ::testing::WithParamInterface<TextRow> {};

// Each file contains its own extension, so the loaded text tells which one was chosen. The rows
// write the expected winner last, so taking the first file written would fail wherever there are
// several.
TEST_P(ResourcesLoadText, TakesTheFirstExtensionThatExists) {
    for (const char* extension : GetParam().present) {
        WriteFile(BuiltIn(std::string("Configs/GamePackageSetting") + extension), extension);
    }

    const auto text = Resources().LoadText("Configs/GamePackageSetting");

    ASSERT_TRUE(text.IsOk()) << text.Error();
    EXPECT_EQ(text.Value(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Extensions, ResourcesLoadText,
                         ::testing::Values(TextRow{"JsonBeforeTxtAndBytes", {".bytes", ".txt", ".json"}, ".json"},
                                           TextRow{"TxtBeforeBytes", {".bytes", ".txt"}, ".txt"},
                                           TextRow{"BytesAlone", {".bytes"}, ".bytes"}),
                         [](const auto& row) { return std::string(row.param.label); });

TEST_F(ResourcesTest, MissingTextAssetNamesThePath) {
    WriteFile(BuiltIn("Configs/Other.json"), "{}");

    const auto text = Resources().LoadText("Configs/GamePackageSetting");

    ASSERT_FALSE(text.IsOk());
    EXPECT_THAT(text.Error(), HasSubstr("Resources/Configs/GamePackageSetting"));
}

TEST_F(ResourcesTest, TemplateIsParsedOnceAndShared) {
    WriteFile(BuiltIn("ResMgr.prefab"), R"({"format": 1, "objects": [{"name": "ResMgr"}]})");

    const auto first = Resources().LoadTemplate("ResMgr");
    // With the file gone, the second load can succeed only from what the first one kept.
    std::filesystem::remove(BuiltIn("ResMgr.prefab"));
    const auto second = Resources().LoadTemplate("ResMgr");

    ASSERT_TRUE(first.IsOk()) << first.Error();
    ASSERT_TRUE(second.IsOk()) << second.Error();
    EXPECT_EQ(first.Value(), second.Value());
    EXPECT_EQ(first.Value()->RootName(), "ResMgr");
    EXPECT_EQ(first.Value()->SourceName(), "ResMgr.prefab");
}

TEST_F(ResourcesTest, BrokenTemplateIsNotCachedSoAFixedFileLoads) {
    WriteFile(BuiltIn("UI/Login.prefab"), R"({"format": 1, "objects": [{"name": 3}]})");

    const auto broken = Resources().LoadTemplate("UI/Login");
    WriteFile(BuiltIn("UI/Login.prefab"), R"({"format": 1, "objects": [{"name": "Login"}]})");
    // The name is the same as in the failed load, so this succeeds only if the file is read again:
    // a parsed template is kept, a failure is not.
    const auto fixed = Resources().LoadTemplate("UI/Login");

    ASSERT_FALSE(broken.IsOk());
    EXPECT_THAT(broken.Error(), HasSubstr("UI/Login.prefab: objects[0].name: expected a string"));
    ASSERT_TRUE(fixed.IsOk()) << fixed.Error();
    EXPECT_EQ(fixed.Value()->RootName(), "Login");
}

TEST_F(ResourcesTest, MissingTemplateNamesTheFile) {
    const auto missing = Resources().LoadTemplate("Nowhere");

    ASSERT_FALSE(missing.IsOk());
    EXPECT_THAT(missing.Error(), HasSubstr("Resources/Nowhere.prefab"));
}

// Rows are built before a fixture has made its temporary folder, so an address cannot hold the
// real path and carries a marker instead.
struct AddressRow {
    const char* label;
    const char* file;    ///< written below the data folder
    std::string address; ///< "{}" stands for the data folder
};

class ResourcesLocalFile : public ResourcesTest, public ::testing::WithParamInterface<AddressRow> {};

TEST_P(ResourcesLocalFile, CompletesOnTheMainThreadInALaterFrame) {
    // Length 10 covers five letters, the null byte and four letters; without it the string would
    // stop at the null.
    WriteFile(folder.Path() / GetParam().file, std::string("bytes\0here", 10));
    std::string address = GetParam().address;
    if (const auto at = address.find("{}"); at != std::string::npos) {
        address.replace(at, 2, folder.Path().string());
    }
    // Both start at values that fail the final checks, an empty optional and -1, so those checks
    // also prove that the callback ran.
    std::optional<std::thread::id> completedOn;
    const std::int64_t requestFrame = runtime.GetTime().FrameCount();
    std::int64_t completedFrame = -1;

    const auto operation = Resources().GetLocalFile(address);
    operation.OnCompleted([&](const engine::LocalFileResponse&) {
        completedOn = std::this_thread::get_id();
        completedFrame = runtime.GetTime().FrameCount();
    });
    // The worker may already have read the file, but completion is delivered during a frame, and
    // none has run since the request.
    EXPECT_FALSE(operation.IsDone());
    PumpUntilDone(operation);

    ASSERT_TRUE(operation.IsDone());
    EXPECT_TRUE(operation.Result().ok) << operation.Result().error;
    EXPECT_EQ(operation.Result().bytes, (std::vector<std::uint8_t>{'b', 'y', 't', 'e', 's', 0, 'h', 'e', 'r', 'e'}));
    EXPECT_EQ(completedOn, std::this_thread::get_id());
    EXPECT_GT(completedFrame, requestFrame);
}

// The escaped row writes a name with a real space and asks for `%20`, so a file address is
// percent-decoded before the file is opened.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ResourcesLocalFile,
    ::testing::Values(
        AddressRow{"FileAddress", "StreamingAssets/version.txt", "file://{}/StreamingAssets/version.txt"},
        AddressRow{"EscapedFileAddress", "StreamingAssets/two words.txt", "file://{}/StreamingAssets/two%20words.txt"},
        AddressRow{"PlainAbsolutePath", "StreamingAssets/version.txt", "{}/StreamingAssets/version.txt"},
        AddressRow{"PathRelativeToTheDataFolder", "StreamingAssets/version.txt", "StreamingAssets/version.txt"}),
    [](const auto& row) { return std::string(row.param.label); });

// A missing file still completes the operation, with `ok` false and no bytes. The error repeats
// the address as passed, scheme included.
TEST_F(ResourcesTest, MissingLocalFileFailsNamingTheAddress) {
    const std::string address = "file://" + folder.Path().string() + "/StreamingAssets/absent.json";

    const auto operation = Resources().GetLocalFile(address);
    PumpUntilDone(operation);

    ASSERT_TRUE(operation.IsDone());
    EXPECT_FALSE(operation.Result().ok);
    EXPECT_TRUE(operation.Result().bytes.empty());
    EXPECT_THAT(operation.Result().error, HasSubstr(address));
}

TEST_F(ResourcesTest, ReadsCompleteInRequestOrder) {
    WriteFile(folder.Path() / "a.txt", "a");
    WriteFile(folder.Path() / "b.txt", "b");
    std::vector<std::string> order;

    const auto first = Resources().GetLocalFile("a.txt");
    const auto second = Resources().GetLocalFile("b.txt");
    const auto record = [&order](const engine::LocalFileResponse& response) {
        order.emplace_back(response.bytes.begin(), response.bytes.end());
    };
    first.OnCompleted(record);
    second.OnCompleted(record);
    PumpUntilDone(second);
    // Returns at once if `first` is already done. Had the reads completed the wrong way round,
    // this lets the other one finish, so `order` shows both.
    PumpUntilDone(first);

    EXPECT_THAT(order, ::testing::ElementsAre("a", "b"));
}

// The runtime has to end inside the body while the folder, the operation and the flag outlive it,
// hence no fixture. No frame runs in the inner block, so the read cannot be delivered before the
// runtime is gone. The operation then stays pending for good, and waiting on it would not end.
TEST(ResourcesShutdown, ReadStillRunningWhenTheRuntimeEndsNeverCompletes) {
    TempFolder folder;
    WriteFile(folder.Path() / "late.txt", "late");
    engine::AsyncOperation<engine::LocalFileResponse> operation;
    bool called = false;
    {
        engine::Runtime runtime(Options(folder.Path()));
        operation = runtime.GetResources().GetLocalFile("late.txt");
        operation.OnCompleted([&called](const engine::LocalFileResponse&) { called = true; });
    }

    EXPECT_FALSE(operation.IsDone());
    EXPECT_FALSE(called);
}

} // namespace
