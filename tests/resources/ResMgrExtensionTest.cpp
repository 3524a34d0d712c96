/*
 * Sets sprites on renderers and images by asset name and checks what is shown, who is called back
 * and how many references the package counts. A sprite arrives some frames after the call, so
 * tests run Frame before they look. References belong to the elements that show the sprite and,
 * for sprites flagged as UI atlas, also to the manager. They are counted again after Destroy,
 * Frame and Sweep, in that order. Renderers and images take separate overloads that differ in when
 * they reload and in how they log a failed load.
 */
#include "resources/ResMgrExtension.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "resources/ResMgr.h"
#include "tests/resources/ResourcesFixture.h"

namespace {

using engine::GameObject;
using engine::Image;
using engine::SpriteRenderer;
using resources_test::Record;
using resources_test::Table;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::string_view kButtonPath = "Assets/zPak/UI/Atlas/Btn.png";
constexpr std::string_view kHeroPath = "Assets/zPak/Art/Hero.png";

// Named like the unit, so tests read ResMgrExtension.<Behaviour>; the class is `::ResMgrExtension`.
class ResMgrExtension : public resources_test::ResourcesFixture {
protected:
    // Btn is flagged as a UI atlas sprite and Hero is not, which the pinning tests rely on. EXPECT
    // is used because GoogleTest's ASSERT macros cannot be used in a constructor. The log is
    // cleared last, so tests see only the lines they cause.
    ResMgrExtension() {
        Button = Package->AddSprite(std::string(kButtonPath));
        Hero = Package->AddSprite(std::string(kHeroPath));
        EXPECT_TRUE(Initialise(Table({Record("Btn", ".png", "Assets/zPak/UI/Atlas", true), Record("Hero", ".png", "Assets/zPak/Art")})));
        Logs.Clear();
    }

    // Gives the element a game object of its own, so a test can destroy one element without
    // touching another.
    template <class Element>
    Element* MakeElement(const std::string& name) {
        return GameObject::Create(name)->AddComponent<Element>();
    }

    std::shared_ptr<const engine::Sprite> Button;
    std::shared_ptr<const engine::Sprite> Hero;
};

TEST_F(ResMgrExtension, SetSpriteShowsTheLoadedSpriteAndBindsItToTheRenderer) {
    auto* renderer = MakeElement<SpriteRenderer>("Hero");
    std::vector<SpriteRenderer*> finished;

    ::ResMgrExtension::SetSprite(renderer, "Hero", [&finished](SpriteRenderer* done) { finished.push_back(done); });
    EXPECT_EQ(renderer->GetSprite(), nullptr) << "the sprite arrives with the load";
    Frame(3);

    EXPECT_EQ(renderer->GetSprite(), Hero);
    EXPECT_THAT(finished, ElementsAre(renderer));
    // The one reference is tied to the renderer. Destroying its object, letting a frame pass and
    // sweeping the package brings the count back to 0.
    EXPECT_EQ(Package->References(kHeroPath), 1);
    engine::Destroy(renderer->GetGameObject());
    Frame();
    Package->Sweep();
    EXPECT_EQ(Package->References(kHeroPath), 0);
}

struct EmptyNameCase {
    const char* label;
    const char* name;
    friend void PrintTo(const EmptyNameCase& row, std::ostream* out) { *out << row.label; }
};

class ResMgrExtensionEmptyName : public ResMgrExtension, public ::testing::WithParamInterface<EmptyNameCase> {};

TEST_P(ResMgrExtensionEmptyName, ShowsTheBlankSpriteWithoutCallingBack) {
    auto* renderer = MakeElement<SpriteRenderer>("Renderer");
    auto* image = MakeElement<Image>("Image");
    // Both elements start with a real sprite, so showing the blank one is a visible change.
    renderer->SetSprite(Hero);
    image->SetSprite(Hero);
    int calls = 0;

    ::ResMgrExtension::SetSprite(renderer, GetParam().name, [&calls](SpriteRenderer*) { ++calls; });
    ::ResMgrExtension::SetSprite(image, GetParam().name, [&calls](Image*) { ++calls; });
    Frame(3);

    EXPECT_EQ(renderer->GetSprite(), Manager->Empty);
    EXPECT_EQ(image->GetSprite(), Manager->Empty);
    EXPECT_EQ(calls, 0);
    // The name table is the only thing the package ever loaded: neither name leads to a load.
    EXPECT_THAT(Package->LoadedPaths(), ElementsAre(std::string(::ResMgr::AssetInfosPath)));
}

INSTANTIATE_TEST_SUITE_P(Names, ResMgrExtensionEmptyName,
                         ::testing::Values(EmptyNameCase{"Empty", "empty"}, EmptyNameCase{"NoName", ""}),
                         [](const auto& row) { return std::string(row.param.label); });

TEST_F(ResMgrExtension, SpriteAlreadyShownIsNeitherLoadedNorReported) {
    auto* renderer = MakeElement<SpriteRenderer>("Renderer");
    auto* image = MakeElement<Image>("Image");
    renderer->SetSprite(Hero);
    image->SetSprite(Hero);
    int calls = 0;

    ::ResMgrExtension::SetSprite(renderer, "Hero", [&calls](SpriteRenderer*) { ++calls; });
    ::ResMgrExtension::SetSprite(image, "Hero", [&calls](Image*) { ++calls; });
    Frame(3);

    // The callback reports a finished load and not the mere fact that the sprite is shown, so
    // callers cannot count on it for a sprite already in place.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Package->LoadCount(kHeroPath), 0);
}

TEST_F(ResMgrExtension, SameNameWithoutTextureReloadsForRenderersButNotForImages) {
    // Has the right name but no texture. The renderer does not accept it as the sprite already
    // shown and loads the real one; the image is content with the name and keeps the placeholder.
    // The single load at the end is therefore the renderer's.
    const auto placeholder = std::make_shared<const engine::Sprite>("Hero", nullptr, engine::Rect{0, 0, 1, 1});
    auto* renderer = MakeElement<SpriteRenderer>("Renderer");
    auto* image = MakeElement<Image>("Image");
    renderer->SetSprite(placeholder);
    image->SetSprite(placeholder);

    ::ResMgrExtension::SetSprite(renderer, "Hero");
    ::ResMgrExtension::SetSprite(image, "Hero");
    Frame(3);

    EXPECT_EQ(renderer->GetSprite(), Hero);
    EXPECT_EQ(image->GetSprite(), placeholder);
    EXPECT_EQ(Package->LoadCount(kHeroPath), 1);
}

TEST_F(ResMgrExtension, ImageDestroyedBeforeItsSpriteArrivesGetsNothing) {
    auto* image = MakeElement<Image>("Image");
    int calls = 0;
    // Holds the load open so that the image is certainly gone before the sprite arrives. With
    // automatic completion the load could finish first and the case would not be tested.
    Package->SetAutoComplete(false);

    ::ResMgrExtension::SetSprite(image, "Btn", [&calls](Image*) { ++calls; });
    engine::Destroy(image->GetGameObject());
    Frame();
    Package->Complete();
    Frame();
    Package->Sweep();

    EXPECT_EQ(calls, 0);
    // The load did run to its end, so the missing callback and the zero references come from the
    // destroyed image and not from a request that was never sent.
    EXPECT_EQ(Package->LoadCount(kButtonPath), 1);
    EXPECT_EQ(Package->References(kButtonPath), 0) << "no reference is left for an element that is gone";
}

TEST_F(ResMgrExtension, FirstUIAtlasSpriteIsPinnedToTheManagerAndLaterOnesAreNot) {
    auto* first = MakeElement<Image>("First");
    auto* second = MakeElement<Image>("Second");

    ::ResMgrExtension::SetSprite(first, "Btn");
    Frame(3);
    // The first use of a UI atlas sprite counts twice, once for the image and once for the
    // manager. The second image asks by short path, which leads to the same asset, and adds one: 2
    // + 1 = 3. When both images are gone, 3 - 2 leaves the manager's reference.
    EXPECT_EQ(Package->References(kButtonPath), 2) << "the image and the manager";

    ::ResMgrExtension::SetSprite(second, "UI/Atlas/Btn");
    Frame(3);
    EXPECT_EQ(Package->References(kButtonPath), 3) << "the second image only";
    EXPECT_EQ(second->GetSprite(), Button);

    engine::Destroy(first->GetGameObject());
    engine::Destroy(second->GetGameObject());
    Frame();
    Package->Sweep();
    EXPECT_EQ(Package->References(kButtonPath), 1) << "the manager keeps the atlas sprite";
}

TEST_F(ResMgrExtension, SpriteOutsideUIAtlasesIsNotPinned) {
    auto* image = MakeElement<Image>("Image");

    ::ResMgrExtension::SetSprite(image, "Hero");
    Frame(3);

    // Without the UI atlas flag only the image holds a reference, against two for Btn in the same
    // situation.
    EXPECT_EQ(Package->References(kHeroPath), 1);
}

TEST_F(ResMgrExtension, FailedLoadIsAnErrorForRenderersAndAWarningForImages) {
    auto* renderer = MakeElement<SpriteRenderer>("Renderer");
    auto* image = MakeElement<Image>("Image");

    ::ResMgrExtension::SetSprite(renderer, "Missing");
    // The first load ends before the second begins, so the log lines of the two do not mix and the
    // image cannot join the renderer's load.
    Frame(3);
    ::ResMgrExtension::SetSprite(image, "Missing");
    Frame(3);

    // The start line appears twice, so a name that was not found is looked up again on the next
    // call. The two halves differ only in the last line: an error for the renderer, a warning for
    // the image.
    EXPECT_THAT(LogLines(), ElementsAre("Info: [ResMgr] start Load Asset Missing", "Warning: 没有找到资源 : Missing , 需要区分大小写",
                                        "Error: 加载Sprite失败 : Missing", "Info: [ResMgr] start Load Asset Missing",
                                        "Warning: 没有找到资源 : Missing , 需要区分大小写", "Warning: 加载Sprite失败 : Missing"));
    // A failed load leaves the renderer as it was; the blank sprite is not put in.
    EXPECT_EQ(renderer->GetSprite(), nullptr);
}

// The casts choose the overload; a bare nullptr would fit both and not compile.
TEST_F(ResMgrExtension, MissingElementIsIgnored) {
    ::ResMgrExtension::SetSprite(static_cast<SpriteRenderer*>(nullptr), "Hero");
    ::ResMgrExtension::SetSprite(static_cast<Image*>(nullptr), "Hero");
    Frame(3);
    EXPECT_EQ(Package->LoadCount(kHeroPath), 0);
    EXPECT_THAT(LogLines(), IsEmpty());
}

TEST_F(ResMgrExtension, SetEmptyShowsTheBlankSpriteOrTexture) {
    auto* renderer = MakeElement<SpriteRenderer>("Renderer");
    auto* raw = MakeElement<engine::RawImage>("Raw");
    // Gives the raw image a texture first, so replacing it can be seen. No frame follows the
    // SetEmpty calls: they take effect at once.
    raw->SetTexture(Hero->GetTexture());

    ::ResMgrExtension::SetEmpty(renderer);
    ::ResMgrExtension::SetEmpty(raw);

    EXPECT_EQ(renderer->GetSprite(), Manager->Empty);
    EXPECT_EQ(raw->GetTexture(), Manager->EmptyTexture);
}

} // namespace
