/*
 * Exercises the GameExtension helpers for parsing, list splitting, random draws, map insertion,
 * scene objects and image sizing, plus the frame rate setter of GameHost. The parsing rules run as
 * tables of named cases. The random tests replace the shared generator with a scripted source or a
 * fixed seed, and their fixture puts it back afterwards. The scene and image tests need a running
 * engine, because delayed changes take effect only as frames are stepped.
 */
#include "core/GameExtension.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/GameHost.h"
#include "core/IncludeEverything.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/RuntimeFixture.h"

namespace {

// isInt describes the form of the text and value the converted number; the two differ for a
// well-formed number that does not fit 32 bits.
struct IntCase {
    std::string name;
    std::string text;
    bool isInt;
    std::int32_t value;
};

class GameExtensionChangeToInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(GameExtensionChangeToInt, ReadsOnlyOptionalMinusAndDigits) {
    EXPECT_EQ(GameExtension::StrIsInt(GetParam().text), GetParam().isInt);
    EXPECT_EQ(GameExtension::ChangeToInt(GetParam().text), GetParam().value);
}

// StrIsInt judges form only, so "2147483648" is an integer by its look yet converts to 0, the same
// value that rejected text gives. Callers cannot tell these from a real "0" by the result alone.
// Digits outside ASCII are refused. The smallest value is written as -2147483647 - 1 because the
// literal 2147483648 does not fit a 32-bit int before the minus applies.
INSTANTIATE_TEST_SUITE_P(
    GameExtension, GameExtensionChangeToInt,
    ::testing::Values(IntCase{"Digits", "42", true, 42}, IntCase{"LeadingZeros", "007", true, 7},
                      IntCase{"Negative", "-15", true, -15}, IntCase{"Zero", "0", true, 0},
                      IntCase{"LeadingPlus", "+5", false, 0}, IntCase{"LeadingSpace", " 5", false, 0},
                      IntCase{"TrailingNewline", "5\n", false, 0}, IntCase{"DecimalPoint", "1.5", false, 0},
                      IntCase{"Empty", "", false, 0}, IntCase{"MinusOnly", "-", false, 0},
                      IntCase{"DoubleMinus", "--1", false, 0}, IntCase{"ArabicIndicDigits", "\u0661\u0662", false, 0},
                      IntCase{"Largest", "2147483647", true, 2147483647},
                      IntCase{"Smallest", "-2147483648", true, -2147483647 - 1},
                      IntCase{"BeyondTheRangeReadsZero", "2147483648", true, 0},
                      IntCase{"FarBeyondTheRangeReadsZero", "-99999999999999999999", true, 0}),
    [](const ::testing::TestParamInfo<IntCase>& row) { return row.param.name; });

// The pieces are expected in text order, with empty ones left out.
struct SplitCase {
    std::string name;
    std::string text;
    std::string split;
    std::vector<std::string> pieces;
};

class GameExtensionSplitWith : public ::testing::TestWithParam<SplitCase> {};

TEST_P(GameExtensionSplitWith, CutsAtEverySeparatorAndDropsEmptyPieces) {
    EXPECT_EQ(GameExtension::SplitWith(GetParam().text, GetParam().split), GetParam().pieces);
}

// A separator is matched as a whole string, so in "a||b|c||" the single bar stays inside "b|c".
// Scanning resumes after each match: "aaa" cut by "aa" matches once at the start and leaves "a".
// An empty separator gives no pieces at all, not the whole text.
INSTANTIATE_TEST_SUITE_P(
    GameExtension, GameExtensionSplitWith,
    ::testing::Values(SplitCase{"EdgeAndDoubleCommas", ",alpha,,beta,", ",", {"alpha", "beta"}},
                      SplitCase{"EmptySeparator", "alpha,beta", "", {}},
                      SplitCase{"NoSeparatorInText", "alpha", ",", {"alpha"}},
                      SplitCase{"EmptyText", "", ",", {}},
                      SplitCase{"OnlySeparators", ",,,", ",", {}},
                      SplitCase{"LongSeparator", "a||b|c||", "||", {"a", "b|c"}},
                      SplitCase{"SeparatorOverlapsItself", "aaa", "aa", {"a"}},
                      SplitCase{"MultiByteSeparator", "一、二、三", "、", {"一", "二", "三"}}),
    [](const ::testing::TestParamInfo<SplitCase>& row) { return row.param.name; });

// This parser is more lenient than ChangeToInt: blanks around a piece and a leading plus are
// accepted, and empty pieces are skipped. So " -2" reads as -2 and "+3 " as 3.
TEST(GameExtension, ToListIntReadsEveryPiece) {
    const auto values = GameExtension::ToListInt(",1, -2,,+3 ,", ",");
    ASSERT_TRUE(values) << values.Error();
    EXPECT_EQ(values.Value(), (std::vector<std::int32_t>{1, -2, 3}));
}

// One bad piece fails the whole list instead of turning into 0. An out-of-range number counts as
// bad here, unlike in ChangeToInt, and "+-2" shows that only one sign is allowed.
TEST(GameExtension, ToListIntFailsNamingThePieceThatIsNoInteger) {
    for (const auto& [text, piece] : std::vector<std::pair<std::string, std::string>>{
             {"1,x,3", "x"}, {"1,2.5", "2.5"}, {"1,99999999999", "99999999999"}, {"1,+-2", "+-2"}}) {
        const auto values = GameExtension::ToListInt(text, ",");
        ASSERT_FALSE(values) << text;
        EXPECT_EQ(values.Error(), "ToListInt: \"" + piece + "\" is not a 32-bit integer");
    }
}

// Random draws: a scripted source makes the pool rules visible; the seeded generator checks the
// shape of real draws. Every test puts the generator back.
class GameExtensionRandom : public ::testing::Test {
protected:
    // Seeding also drops a scripted source. Without this the generator would keep a callback that
    // points into a destroyed fixture.
    void TearDown() override { GameExtension::SetRandomSeed(1); }
    /// Always draws `pick(min, max)` and records the bounds asked for.
    void Script(std::function<std::int32_t(std::int32_t, std::int32_t)> pick) {
        // The callback captures this to record the bounds, so it must not be called after the
        // fixture is gone.
        GameExtension::SetRandomSource([this, pick = std::move(pick)](std::int32_t min, std::int32_t max) {
            _bounds.emplace_back(min, max);
            return pick(min, max);
        });
    }
    // Bounds are half-open pairs: {0, 4} asks for an index from 0 to 3.
    std::vector<std::pair<std::int32_t, std::int32_t>> _bounds;
    // Kept in sorted order, which lets the permutation test sort a draw and compare it directly.
    const std::vector<std::string> _list{"a", "b", "c", "d"};
};

// Picking index 0 each time takes a from four, b from three and c from two entries. The remaining
// pool keeps its order after a removal, which is why the result follows the list.
TEST_F(GameExtensionRandom, WithoutRepeatsEachDrawComesFromTheShrinkingPool) {
    Script([](std::int32_t min, std::int32_t) { return min; });
    EXPECT_EQ(GameExtension::RandomCount(_list, 3, false), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(_bounds, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 4}, {0, 3}, {0, 2}}));
}

// The upper bound is exclusive, so max - 1 is the last pool entry: index 3 gives d, then index 2
// of the remaining three gives c, and so on.
TEST_F(GameExtensionRandom, LastIndexEveryTimeGivesReverseOrder) {
    Script([](std::int32_t, std::int32_t max) { return max - 1; });
    EXPECT_EQ(GameExtension::RandomCount(_list, 4, false), (std::vector<std::string>{"d", "c", "b", "a"}));
}

// The bounds stay {0, 4} for every draw because nothing leaves the pool, so the same entry can
// come up three times.
TEST_F(GameExtensionRandom, WithRepeatsThePoolKeepsEveryIndex) {
    Script([](std::int32_t min, std::int32_t) { return min; });
    EXPECT_EQ(GameExtension::RandomCount(_list, 3, true), (std::vector<std::string>{"a", "a", "a"}));
    EXPECT_EQ(_bounds, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 4}, {0, 4}, {0, 4}}));
}

// Uses the real generator. Each of the 20 attempts must contain every entry exactly once, whatever
// its order.
TEST_F(GameExtensionRandom, CountEqualToLengthWithoutRepeatsIsAPermutation) {
    GameExtension::SetRandomSeed(20240501);
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto drawn = GameExtension::RandomCount(_list, 4, false);
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(drawn, _list);
    }
}

// A count of 5 from four entries returns the list unshuffled, even with repeats allowed, so the
// caller gets fewer items than requested. The throwing source proves that no draw is made.
TEST_F(GameExtensionRandom, CountAboveLengthGivesTheListInOrder) {
    Script([](std::int32_t, std::int32_t) -> std::int32_t { throw std::logic_error("no draw expected"); });
    EXPECT_EQ(GameExtension::RandomCount(_list, 5, false), _list);
    EXPECT_EQ(GameExtension::RandomCount(_list, 5, true), _list);
}

TEST_F(GameExtensionRandom, EmptyListOrNoCountGivesNothing) {
    EXPECT_TRUE(GameExtension::RandomCount(std::vector<int>{}, 3, false).empty());
    EXPECT_TRUE(GameExtension::RandomCount(_list, 0, false).empty());
    EXPECT_TRUE(GameExtension::RandomCount(_list, -2, true).empty());
}

// Exactly one draw is made over the list. An empty list yields a value-initialised element, "" or
// 0, and the fixed index 2 is never applied to it.
TEST_F(GameExtensionRandom, RandomPicksTheDrawnIndexOrTheEmptyValue) {
    Script([](std::int32_t, std::int32_t) { return 2; });
    EXPECT_EQ(GameExtension::Random(_list), "c");
    EXPECT_EQ(_bounds, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 4}}));
    EXPECT_EQ(GameExtension::Random(std::vector<std::string>{}), "");
    EXPECT_EQ(GameExtension::Random(std::vector<int>{}), 0);
}

// The upper bound is exclusive, so -3 to 3 yields -3 up to 2. Reseeding with the same number must
// replay the identical sequence.
TEST_F(GameExtensionRandom, SameSeedGivesSameDrawsAndRangeStaysInBounds) {
    GameExtension::SetRandomSeed(7);
    std::vector<std::int32_t> first;
    for (int i = 0; i < 50; ++i) {
        first.push_back(GameExtension::RandomRange(-3, 3));
    }
    GameExtension::SetRandomSeed(7);
    for (int i = 0; i < 50; ++i) {
        const auto value = GameExtension::RandomRange(-3, 3);
        EXPECT_EQ(value, first[static_cast<std::size_t>(i)]);
        EXPECT_GE(value, -3);
        EXPECT_LT(value, 3);
    }
    // Equal bounds describe an empty range; the call returns the lower bound.
    EXPECT_EQ(GameExtension::RandomRange(5, 5), 5);
}

// An existing key keeps its old value: "one" stays 1 although 10 is offered. An absent key here
// means a null pointer, which is refused.
TEST(GameExtension, TryAddValueRefusesPresentAndAbsentKeys) {
    std::map<std::string, int> map{{"one", 1}};
    EXPECT_TRUE(GameExtension::TryAddValue(map, std::string("two"), 2));
    EXPECT_FALSE(GameExtension::TryAddValue(map, std::string("one"), 10));
    EXPECT_EQ(map, (std::map<std::string, int>{{"one", 1}, {"two", 2}}));

    std::unordered_map<std::shared_ptr<int>, int> byPointer;
    EXPECT_FALSE(GameExtension::TryAddValue(byPointer, std::shared_ptr<int>(), 1));
    const char* noName = nullptr;
    // The null check has to happen before the key becomes a std::string, since constructing one
    // from a null pointer is undefined.
    EXPECT_FALSE(GameExtension::TryAddValue(map, noName, 3));
    EXPECT_TRUE(byPointer.empty());
    EXPECT_EQ(map.size(), 2U);
}

// Returns true both for a replacement and for an insertion, so the result only tells that the key
// was usable.
TEST(GameExtension, TryAddOrUpdateValueReplacesOrAdds) {
    std::unordered_map<std::string, int> map{{"one", 1}};
    EXPECT_TRUE(GameExtension::TryAddOrUpdateValue(map, "one", 10));
    EXPECT_TRUE(GameExtension::TryAddOrUpdateValue(map, "two", 2));
    EXPECT_EQ(map, (std::unordered_map<std::string, int>{{"one", 10}, {"two", 2}}));
    const char* noName = nullptr;
    EXPECT_FALSE(GameExtension::TryAddOrUpdateValue(map, noName, 3));
    EXPECT_EQ(map.size(), 2U);
}

using GameExtensionScene = engine::test::RuntimeFixture;

// The result tells whether a change was made. A new object starts active, so asking for true
// returns false and does nothing.
TEST_F(GameExtensionScene, SetActiveWhenNeededChangesOnlyADifferentFlag) {
    auto* go = engine::GameObject::Create("panel");
    EXPECT_FALSE(GameExtension::SetActiveWhenNeeded(nullptr, true));
    EXPECT_FALSE(GameExtension::SetActiveWhenNeeded(go, true));
    EXPECT_TRUE(GameExtension::SetActiveWhenNeeded(go, false));
    EXPECT_FALSE(go->ActiveSelf());
}

// The child is inactive in the scene through its parent, yet its own flag is already true, so
// nothing has to change.
TEST_F(GameExtensionScene, SetActiveWhenNeededLooksAtTheOwnFlagNotTheHierarchy) {
    auto* parent = engine::GameObject::Create("parent");
    auto* child = engine::GameObject::Create("child", parent);
    parent->SetActive(false);
    EXPECT_FALSE(GameExtension::SetActiveWhenNeeded(child, true));
    EXPECT_TRUE(child->ActiveSelf());
}

// True means the change was accepted, not that it has happened. About 0.25 seconds in the object
// is still active; after about 0.75 seconds the 0.5 second delay has passed.
TEST_F(GameExtensionScene, DelayedSetActiveHappensOnceTheDelayHasPassed) {
    auto* go = engine::GameObject::Create("panel");
    ASSERT_TRUE(GameExtension::SetActiveWhenNeeded(go, false, 0.5F));
    Frame(kFramesPerSecond / 4);
    EXPECT_TRUE(go->ActiveSelf());
    Frame(kFramesPerSecond / 2);
    EXPECT_FALSE(go->ActiveSelf());
}

// With a time scale of 0 the scaled clock stands still, so the delay must run on unscaled time or
// it would never end.
TEST_F(GameExtensionScene, DelayedSetActiveIgnoresThePausedGameClock) {
    auto* go = engine::GameObject::Create("panel");
    Engine().GetTime().SetTimeScale(0);
    ASSERT_TRUE(GameExtension::SetActiveWhenNeeded(go, false, 0.5F));
    Frame(kFramesPerSecond);
    EXPECT_FALSE(go->ActiveSelf());
}

// The refusal is decided at the call, before anything is scheduled, which the empty tween list
// confirms.
TEST_F(GameExtensionScene, DelayedSetActiveIsRefusedForTheSameFlagOrNoObject) {
    auto* go = engine::GameObject::Create("panel");
    EXPECT_FALSE(GameExtension::SetActiveWhenNeeded(go, true, 0.5F));
    EXPECT_FALSE(GameExtension::SetActiveWhenNeeded(nullptr, false, 0.5F));
    EXPECT_EQ(Engine().GetTweens().ActiveCount(), 0U);
}

// The object is destroyed while the change is pending. Frames run well past the delay, so a tween
// that outlived its target would have fired on it.
TEST_F(GameExtensionScene, DelayedSetActiveOnADestroyedObjectIsDropped) {
    auto* go = engine::GameObject::Create("panel");
    ASSERT_TRUE(GameExtension::SetActiveWhenNeeded(go, false, 0.5F));
    engine::Destroy(go);
    Frame(kFramesPerSecond);
    EXPECT_EQ(Engine().GetTweens().ActiveCount(), 0U);
}

TEST_F(GameExtensionScene, GetOrAddComponentReusesTheExistingOne) {
    auto* go = engine::GameObject::Create("holder");
    auto* first = GameExtension::GetOrAddComponent<IncludeEverything>(go);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GameExtension::GetOrAddComponent<IncludeEverything>(go), first);
    EXPECT_EQ(go->ComponentCount(), 1U);
    EXPECT_EQ(GameExtension::GetOrAddComponent<IncludeEverything>(nullptr), nullptr);
}

// The type must be registered under its full name first. Lookup then accepts the full name or the
// part after the dot, and both find the component already present.
TEST_F(GameExtensionScene, GetOrAddComponentByTypeName) {
    ASSERT_TRUE(Engine().Types().Register<IncludeEverything>("Game.IncludeEverything"));
    auto* go = engine::GameObject::Create("holder");
    engine::Component* added = GameExtension::GetOrAddComponent(go, "Game.IncludeEverything");
    ASSERT_NE(dynamic_cast<IncludeEverything*>(added), nullptr);
    EXPECT_EQ(GameExtension::GetOrAddComponent(go, "IncludeEverything"), added);
    EXPECT_EQ(GameExtension::GetOrAddComponent(go, "Game.IncludeEverything"), added);
    EXPECT_EQ(go->ComponentCount(), 1U);
}

// An icon inside a 400 by 300 frame, with anchors stretched over the whole parent. Its size is
// therefore the parent size plus its size delta, which shows whether a helper accounts for the
// anchors.
class GameExtensionImage : public engine::test::RuntimeFixture {
protected:
    GameExtensionImage() {
        auto* parent = engine::GameObject::Create("frame");
        parent->AddComponent<engine::RectTransform>()->SetSizeDelta({400, 300});
        auto* go = engine::GameObject::Create("icon", parent);
        _rect = go->AddComponent<engine::RectTransform>();
        // Stretched anchors: the rectangle's size is not its size delta.
        _rect->SetAnchorMin({0, 0});
        _rect->SetAnchorMax({1, 1});
        _image = go->AddComponent<engine::Image>();
    }
    // The parent size passed here must match the size delta given to the frame in the constructor.
    engine::Vector2 Size() const { return _rect->RectSize({400, 300}); }
    // The sprite has no texture; the size rules under test look at its rectangle.
    void GiveSprite(float width, float height) {
        _image->SetSprite(std::make_shared<engine::Sprite>("icon", nullptr, engine::Rect{0, 0, width, height}));
    }

    engine::RectTransform* _rect = nullptr;
    engine::Image* _image = nullptr;
};

// To reach 64 by 64 inside the stretched frame the size delta has to become -336 by -236. The
// anchors must stay as they were.
TEST_F(GameExtensionImage, FormatSizeMakesASquareWithTheCurrentAnchors) {
    GameExtension::FormatSize(_image, 64);
    EXPECT_EQ(Size(), (engine::Vector2{64, 64}));
    EXPECT_EQ(_rect->AnchorMin(), (engine::Vector2{0, 0}));
    EXPECT_EQ(_rect->AnchorMax(), (engine::Vector2{1, 1}));
}

TEST_F(GameExtensionImage, SetSizeGivesWidthAndHeight) {
    GameExtension::SetSize(_image, 120, 80);
    EXPECT_EQ(Size(), (engine::Vector2{120, 80}));
}

// Both sides, 64 and 32, are below the maximum of 100, so the image becomes a square of the
// minimum, 40.
TEST_F(GameExtensionImage, FormatScaleToSizeUsesTheMinimumForASmallSprite) {
    GiveSprite(64, 32);
    GameExtension::FormatScaleToSize(_image, 100, 40);
    EXPECT_EQ(Size(), (engine::Vector2{40, 40}));
}

// One side is enough to select the maximum: 128 exceeds 100 in the first sprite, and the width of
// exactly 100 already counts in the second.
TEST_F(GameExtensionImage, FormatScaleToSizeUsesTheMaximumWhenTheSpriteReachesIt) {
    GiveSprite(64, 128);
    GameExtension::FormatScaleToSize(_image, 100, 40);
    EXPECT_EQ(Size(), (engine::Vector2{100, 100}));
    GiveSprite(100, 20);
    GameExtension::FormatScaleToSize(_image, 100, 40);
    EXPECT_EQ(Size(), (engine::Vector2{100, 100}));
}

TEST_F(GameExtensionImage, FormatScaleToSizeWithoutSpriteUsesTheMaximum) {
    GameExtension::FormatScaleToSize(_image, 90, 30);
    EXPECT_EQ(Size(), (engine::Vector2{90, 90}));
}

TEST_F(GameExtensionImage, NullImageIsIgnored) {
    GameExtension::FormatSize(nullptr, 10);
    GameExtension::FormatScaleToSize(nullptr, 10, 5);
    GameExtension::SetSize(nullptr, 10, 5);
    // The untouched size is the frame's 400 by 300 plus the default size delta of 100 by 100.
    EXPECT_EQ(Size(), (engine::Vector2{500, 400}));
}

using GameHostTest = engine::test::RuntimeFixture;

TEST_F(GameHostTest, SetTargetFrameRateSetsTheEnginesTarget) {
    GameHost::SetTargetFrameRate(60);
    EXPECT_EQ(Engine().GetTime().TargetFrameRate(), 60);
}

} // namespace
