/*
 * Checks that the resource components can be registered by name, built from the shipped prefab and
 * copied with their editor-set references intact. Registration has to come first, because a
 * template names its component types as text. The template test copies the real prefab into the
 * runtime's data area and loads it through the engine's own resource lookup.
 */
#include "resources/ResourceTypes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/GameObject.h"
#include "engine/ObjectTree.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/TypeRegistry.h"
#include "resources/FontMgr.h"
#include "resources/GameSpriteMgr.h"
#include "resources/HeroRelation.h"
#include "resources/ResMgr.h"
#include "resources/SkeletonRelation.h"
#include "tests/support/RuntimeFixture.h"

namespace {

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, so
// callers have to check for that.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class ResourceTypes : public engine::test::RuntimeFixture {};

TEST_F(ResourceTypes, ShippedResMgrTemplateBuildsAManagerWithBlankAssets) {
    ASSERT_TRUE(RegisterResourceTypes(Engine().Types()).IsOk());
    const std::string prefab = ReadFile(std::filesystem::path(GS_SOURCE_DIR) / "samples/shell-data/Resources/ResMgr.prefab");
    ASSERT_FALSE(prefab.empty());
    // The resource name "ResMgr" given to LoadTemplate below leads to this path: the Resources
    // folder and the extension are implied.
    Data().Write("Resources/ResMgr.prefab", prefab);

    const auto loaded = Engine().GetResources().LoadTemplate("ResMgr");
    ASSERT_TRUE(loaded.IsOk()) << loaded.Error();
    const auto built = engine::Instantiate(*loaded.Value());
    ASSERT_TRUE(built.IsOk()) << built.Error();

    auto* manager = built.Value()->GetComponent<ResMgr>();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(built.Value()->Name(), "ResMgr");
    EXPECT_FALSE(manager->Initialized);
    EXPECT_NE(manager->Empty, nullptr);
    EXPECT_NE(manager->EmptyTexture, nullptr);
}

// A repeated registration must succeed and not be refused as a duplicate.
TEST_F(ResourceTypes, RegisteringTwiceSucceedsAndEveryTypeIsNamed) {
    auto& types = Engine().Types();
    ASSERT_TRUE(RegisterResourceTypes(types).IsOk());
    ASSERT_TRUE(RegisterResourceTypes(types).IsOk());
    for (const char* name : {"ResMgr", "GameSpriteMgr", "FontMgr", "HeroRelation", "SkeletonRelation"}) {
        EXPECT_TRUE(types.Contains(name)) << name;
    }
}

// The fields are set on a live object after its components were added, so the copy can only get
// these values from the original's current state.
TEST_F(ResourceTypes, EditorReferencesSurviveACopy) {
    ASSERT_TRUE(RegisterResourceTypes(Engine().Types()).IsOk());
    auto* original = engine::GameObject::Create("Carrier");
    original->AddComponent<FontMgr>()->FontList = {"Fonts/Main", "Fonts/Title"};
    original->AddComponent<HeroRelation>()->SkeletonDataAsset = "Spine/Knight";
    original->AddComponent<SkeletonRelation>()->SkeletonDataAssets = {"Spine/A", "Spine/B"};

    auto* copy = engine::Instantiate(*original);

    EXPECT_EQ(copy->GetComponent<FontMgr>()->FontList, (std::vector<std::string>{"Fonts/Main", "Fonts/Title"}));
    EXPECT_EQ(copy->GetComponent<HeroRelation>()->SkeletonDataAsset, "Spine/Knight");
    EXPECT_EQ(copy->GetComponent<SkeletonRelation>()->SkeletonDataAssets, (std::vector<std::string>{"Spine/A", "Spine/B"}));
    EXPECT_EQ(FontMgr::Instance.Get(), copy->GetComponent<FontMgr>()) << "the font manager that woke last";
    // This static reference outlives the test and would otherwise carry over into the next one.
    FontMgr::Instance = nullptr;
}

} // namespace
