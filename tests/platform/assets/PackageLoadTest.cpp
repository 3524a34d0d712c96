/*
 * Checks what loading, sharing, binding and releasing do to the handles of an installed release.
 * The fixture publishes the small release and runs the full update before each test, so loads
 * start from a filled cache. Loads finish in a later frame, handles of one path share one
 * reference count, and an asset whose count has reached zero is dropped by the package's next
 * step. For that reason the tests count frames exactly where timing is the point and use RunUntil
 * where it is not.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/ObjectTree.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteAtlas.h"
#include "platform/assets/BundlePackage.h"
#include "tests/platform/assets/PackageFixture.h"
#include "tests/support/LogCapture.h"

namespace platform::assets::test {
namespace {

using engine::test::LogCapture;

constexpr const char* kItems = "Assets/zPak/Config/Items.json";
constexpr const char* kIcon = "Assets/zPak/UI/Icons/icon_a.sprite";

// Members of a derived class are destroyed before its base, so the package goes while the server,
// the cache folder and the settings of the fixture still exist.
class PackageLoads : public PackageFixture {
protected:
    void SetUp() override {
        _content.Publish(SmallRelease());
        const UpdateRun run = RunUpdate(_package);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a broken update shows
        // up as the step that failed rather than as confusing load errors.
        ASSERT_TRUE(run.Succeeded) << run.FailedStep;
    }

    // A handle holds std::monostate when it has no asset: after a failed load and again after its
    // asset was unloaded.
    static bool IsEmpty(const LoadHandle& handle) { return std::holds_alternative<std::monostate>(handle.Object()); }

    BundlePackage _package;
};

// One row per asset kind. The check reads the object with std::get, which throws when the variant
// holds another type, so a load that gives the wrong kind fails the test even before its values
// are compared.
struct KindCase {
    const char* name;
    const char* path;
    AssetKind kind;
    std::function<void(const AssetObject&)> check;
};

class PackageLoadsKind : public PackageLoads, public ::testing::WithParamInterface<KindCase> {};

TEST_P(PackageLoadsKind, GivesTheObjectOfThatKind) {
    const auto handle = LoadNow(_package, GetParam().path, GetParam().kind);

    ASSERT_EQ(handle->Status(), OperationStatus::Success) << handle->Error();
    EXPECT_EQ(handle->Progress(), 1.0F);
    EXPECT_EQ(handle->Path(), GetParam().path);
    GetParam().check(handle->Object());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PackageLoadsKind,
    ::testing::Values(
        KindCase{"TextAsset", kItems, AssetKind::TextAsset,
                 [](const AssetObject& object) {
                     const auto& text = std::get<std::shared_ptr<const TextAsset>>(object);
                     EXPECT_EQ(text->Name, "Items");
                     EXPECT_EQ(text->Text(), "{\"items\": 1}");
                 }},
        KindCase{"Template", "Assets/zPak/UI/Login.prefab", AssetKind::Template,
                 [](const AssetObject& object) {
                     EXPECT_EQ(std::get<std::shared_ptr<const engine::Template>>(object)->RootName(), "Login");
                 }},
        KindCase{"Sprite", kIcon, AssetKind::Sprite,
                 [](const AssetObject& object) {
                     const auto& sprite = std::get<std::shared_ptr<const engine::Sprite>>(object);
                     EXPECT_EQ(sprite->Name(), "icon_a");
                     EXPECT_EQ(sprite->GetTexture()->Name(), "icons");
                     // The width comes from the sprite's rect [0, 0, 16, 16], not from the 64
                     // pixel wide texture it lies on.
                     EXPECT_EQ(sprite->GetRect().width, 16);
                 }},
        KindCase{"SpriteAtlas", "Assets/zPak/Atlas/CommonAtlas.spriteatlas", AssetKind::SpriteAtlas,
                 [](const AssetObject& object) {
                     const auto& atlas = std::get<std::shared_ptr<const engine::SpriteAtlas>>(object);
                     EXPECT_EQ(atlas->Name(), "CommonAtlas");
                     EXPECT_EQ(atlas->SpriteCount(), 2U);
                 }}),
    [](const ::testing::TestParamInfo<KindCase>& row) { return std::string(row.param.name); });

TEST_F(PackageLoads, LoadCompletesInALaterFrame) {
    const auto handle = _package.LoadAssetAsync(kItems, AssetKind::TextAsset);

    // No frame has run since the call, so even a load from a full cache must still be pending
    // here. Callers can rely on having the handle before it completes.
    EXPECT_FALSE(handle->IsDone());
    EXPECT_EQ(handle->Status(), OperationStatus::Processing);
    EXPECT_TRUE(RunUntil([&] { return handle->IsDone(); }));
    EXPECT_EQ(handle->Status(), OperationStatus::Success);
}

// An asset already in memory keeps the same timing as a first load: not done on return, done after
// exactly one frame. Equal pointers then show that the second handle got the loaded object and not
// a new copy.
TEST_F(PackageLoads, SecondLoadOfALoadedPathAlsoCompletesInALaterFrame) {
    const auto first = LoadNow(_package, kItems, AssetKind::TextAsset);
    const auto second = _package.LoadAssetAsync(kItems, AssetKind::TextAsset);

    EXPECT_FALSE(second->IsDone());
    Frame();
    EXPECT_TRUE(second->IsDone());
    EXPECT_EQ(std::get<std::shared_ptr<const TextAsset>>(first->Object()),
              std::get<std::shared_ptr<const TextAsset>>(second->Object()));
}

TEST_F(PackageLoads, PathInNoManifestFailsWithALogLine) {
    LogCapture log;

    const auto handle = _package.LoadAssetAsync("Assets/zPak/Config/Missing.json", AssetKind::TextAsset);

    EXPECT_FALSE(handle->IsDone());
    EXPECT_TRUE(RunUntil([&] { return handle->IsDone(); }));
    EXPECT_TRUE(handle->Failed());
    // The failure leaves no object behind, and the log line names the release that was searched,
    // so a wrong path can be told from an old release.
    EXPECT_TRUE(IsEmpty(*handle));
    EXPECT_EQ(log.Lines(engine::LogLevel::Warning),
              std::vector<std::string>{
                  "[AssetPackage] asset Assets/zPak/Config/Missing.json is in no manifest of release 1 (r1); load failed"});
}

// The icon exists but is a sprite, so asking for an atlas fails. Releasing the failed handle must
// not take the count below zero, and the correct load afterwards must start at 1; a reference
// leaked by the failure would make it 2.
TEST_F(PackageLoads, WrongKindLeavesNoReferenceHeld) {
    const auto wrong = LoadNow(_package, kIcon, AssetKind::SpriteAtlas);

    EXPECT_TRUE(wrong->Failed());
    EXPECT_TRUE(IsEmpty(*wrong));
    wrong->Release();
    EXPECT_EQ(wrong->ReferenceCount(), 0);
    const auto right = LoadNow(_package, kIcon, AssetKind::Sprite);
    EXPECT_EQ(right->ReferenceCount(), 1);
}

// The count belongs to the path and not to the handle, so after two loads either handle reports 2.
TEST_F(PackageLoads, HandlesOfOnePathShareTheAssetAndCountTogether) {
    const auto first = _package.LoadAssetAsync(kItems, AssetKind::TextAsset);
    const auto second = _package.LoadAssetAsync(kItems, AssetKind::TextAsset);
    ASSERT_TRUE(RunUntil([&] { return first->IsDone() && second->IsDone(); }));

    EXPECT_EQ(first->ReferenceCount(), 2);
    EXPECT_EQ(std::get<std::shared_ptr<const TextAsset>>(first->Object()),
              std::get<std::shared_ptr<const TextAsset>>(second->Object()));
    first->Release();
    // A handle can give back its own reference once. The count goes from 2 to 1 with the first
    // call and stays at 1 with the second, otherwise the asset would vanish under the other
    // handle.
    first->Release();
    EXPECT_EQ(second->ReferenceCount(), 1);
    // Gives the package's step the chance to unload, so that the check below means more than that
    // nothing has run yet.
    Frame(2);
    EXPECT_FALSE(IsEmpty(*second)) << "a held asset must stay loaded";
}

TEST_F(PackageLoads, ReleasedAssetIsUnloadedAtTheNextStep) {
    const auto handle = LoadNow(_package, kItems, AssetKind::TextAsset);

    handle->Release();
    // Releasing lowers the count at once, but the object itself goes with the package's step in
    // the following frame.
    EXPECT_EQ(handle->ReferenceCount(), 0);
    Frame();

    EXPECT_TRUE(IsEmpty(*handle));
}

TEST_F(PackageLoads, UpdateStepUnloadsAReleasedAssetAtOnce) {
    const auto handle = LoadNow(_package, kItems, AssetKind::TextAsset);
    // Holding the old object keeps its memory in use, so the fresh one cannot get the same address
    // and the pointer comparison at the end is reliable.
    const auto before = std::get<std::shared_ptr<const TextAsset>>(handle->Object());

    handle->Release();
    // Does for this handle what would otherwise wait for the next frame; no Frame call comes
    // between here and the check.
    handle->UpdateStep();

    EXPECT_TRUE(IsEmpty(*handle));
    const auto again = LoadNow(_package, kItems, AssetKind::TextAsset);
    EXPECT_EQ(again->ReferenceCount(), 1);
    EXPECT_NE(std::get<std::shared_ptr<const TextAsset>>(again->Object()), before) << "loaded afresh";
}

// Each row turns the new game object into the owner to bind to: the object itself, or a component
// added to it.
struct OwnerCase {
    const char* name;
    std::function<engine::Ref<engine::Object>(engine::GameObject*)> owner;
};

class PackageOwner : public PackageLoads, public ::testing::WithParamInterface<OwnerCase> {};

class Holder final : public engine::Component {};

TEST_P(PackageOwner, KeepsTheAssetUntilItIsDestroyedThenTheNextStepDropsIt) {
    engine::GameObject* object = engine::GameObject::Create("Owner");
    const engine::Ref<engine::Object> owner = GetParam().owner(object);
    const auto handle = LoadNow(_package, kIcon, AssetKind::Sprite);

    // The load holds one reference and the binding adds a second, so the release leaves one, held
    // by the owner. Binding first keeps the count from touching zero on the way: 1, 2, 1.
    handle->BindTo(owner);
    handle->Release();
    Frame(3);
    EXPECT_EQ(handle->ReferenceCount(), 1);
    EXPECT_FALSE(IsEmpty(*handle));

    engine::Destroy(owner.Get());
    Frame();                                     // destroyed at the end of this frame
    EXPECT_EQ(handle->ReferenceCount(), 1);
    Frame();                                     // the package's step sees the owner gone
    EXPECT_EQ(handle->ReferenceCount(), 0);
    EXPECT_TRUE(IsEmpty(*handle));
}

INSTANTIATE_TEST_SUITE_P(Owners, PackageOwner,
                         ::testing::Values(OwnerCase{"SceneObject",
                                                     [](engine::GameObject* object) {
                                                         return engine::Ref<engine::Object>(object);
                                                     }},
                                           OwnerCase{"Component",
                                                     [](engine::GameObject* object) {
                                                         return engine::Ref<engine::Object>(object->AddComponent<Holder>());
                                                     }}),
                         [](const ::testing::TestParamInfo<OwnerCase>& row) { return std::string(row.param.name); });

// Two owners and the load make three references, and the release leaves two. Unbinding takes away
// the first owner's, and destroying that owner later must not take away another, so the count ends
// at 1 for the second.
TEST_F(PackageLoads, UnbindDropsOnlyThatOwnersReference) {
    engine::GameObject* first = engine::GameObject::Create("First");
    engine::GameObject* second = engine::GameObject::Create("Second");
    const auto handle = LoadNow(_package, kIcon, AssetKind::Sprite);
    handle->BindTo(first);
    handle->BindTo(second);
    handle->Release();
    ASSERT_EQ(handle->ReferenceCount(), 2);

    handle->UnbindFrom(first);

    EXPECT_EQ(handle->ReferenceCount(), 1);
    engine::Destroy(first);
    Frame(2);
    EXPECT_EQ(handle->ReferenceCount(), 1);
    EXPECT_FALSE(IsEmpty(*handle));
}

// Both effects are immediate for a loaded asset: its handle is empty with a count of 0 before
// another frame runs. The load in flight still needs frames to finish, but it ends as failed
// instead of delivering an object after the unload. The package itself stays usable.
TEST_F(PackageLoads, UnloadAllAssetsEmptiesHandlesAndFailsLoadsInFlight) {
    const auto loaded = LoadNow(_package, kItems, AssetKind::TextAsset);
    const auto loading = _package.LoadAssetAsync("Assets/zPak/UI/Login.prefab", AssetKind::Template);

    _package.UnloadAllAssets();

    EXPECT_TRUE(IsEmpty(*loaded));
    EXPECT_EQ(loaded->ReferenceCount(), 0);
    ASSERT_TRUE(RunUntil([&] { return loading->IsDone(); }));
    EXPECT_TRUE(loading->Failed());
    EXPECT_EQ(LoadText(_package, kItems), "{\"items\": 1}") << "loads work again afterwards";
}

TEST_F(PackageLoads, UnloadUnusedAssetsKeepsWhatIsHeld) {
    const auto held = LoadNow(_package, kItems, AssetKind::TextAsset);
    const auto released = LoadNow(_package, kIcon, AssetKind::Sprite);
    released->Release();

    // Unloads in the call itself, without waiting for a frame, and decides by the reference count:
    // 1 for the held text, 0 for the released icon.
    _package.UnloadUnusedAssets();

    EXPECT_FALSE(IsEmpty(*held));
    EXPECT_TRUE(IsEmpty(*released));
}

TEST_F(PackageLoads, ResidentObjectsSurviveASceneLoadAndGoWithShutdown) {
    // These references are kept across the shutdown. The package's own list is empty by then, so
    // only they can show that the two objects were really destroyed.
    const auto residents = _package.ResidentObjects();
    ASSERT_EQ(residents.size(), 2U);
    EXPECT_EQ(residents[0]->Name(), "AssetPackageUpdater");
    EXPECT_EQ(residents[1]->Name(), "AssetPackageDownloader");
    const auto scene = engine::Template::Parse(R"({"format": 1, "objects": [{"name": "Other"}]})", "other").Value();

    // Single mode replaces the loaded scene, which would take ordinary objects of that scene with
    // it; the package's updater and downloader have to outlast it.
    ASSERT_TRUE(Engine().Scenes().LoadScene("other", scene, engine::LoadSceneMode::Single).IsOk());
    Frame();
    EXPECT_TRUE(residents[0].IsAlive());
    EXPECT_TRUE(residents[1].IsAlive());

    _package.Shutdown();
    Frame();
    EXPECT_FALSE(residents[0].IsAlive());
    EXPECT_FALSE(residents[1].IsAlive());
    EXPECT_TRUE(_package.ResidentObjects().empty());
}

TEST_F(PackageLoads, AfterShutdownLoadsFailUntilInitialisedAgain) {
    // The shutdown makes the package forget its installed version but leaves the cache on disk.
    // That is why initialising alone, with no check or download, is enough to make loads work
    // again.
    _package.Shutdown();
    LogCapture log;

    const auto handle = LoadNow(_package, kItems, AssetKind::TextAsset);

    EXPECT_TRUE(handle->Failed());
    EXPECT_TRUE(log.Contains("[AssetPackage] cannot load " + std::string(kItems) + ": no content version is installed"));
    ASSERT_TRUE(Finish(_package.InitializeAsync()));
    EXPECT_EQ(LoadText(_package, kItems), "{\"items\": 1}");
}

} // namespace
} // namespace platform::assets::test
