/*
 * Tests the lookup of named colours and curves, the shared `Intance` reference, and how the
 * component's lists survive loading from a template and copying. The fixture registers the
 * component type, which the template tests need to build it from its name, and clears `Intance`
 * after each test because it is static. The curve tests at the end use no fixture, since a curve
 * is a plain value.
 */
#include "core/ConstMgr.h"

#include "core/ConstAnimationCurve.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/ObjectTree.h"
#include "engine/Runtime.h"
#include "tests/support/RuntimeFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using engine::Color;
using engine::GameObject;
using ::testing::ElementsAre;

// Named like the unit, so tests read ConstMgr.<Behaviour>; the component is `Consts` here.
using Consts = ::ConstMgr;

class ConstMgr : public engine::test::RuntimeFixture {
protected:
    // The string is the name that the templates below give as "type".
    ConstMgr() { EXPECT_TRUE(Engine().Types().Register<Consts>("ConstMgr").IsOk()); }
    // `Intance` is static and would otherwise carry over into the next test.
    ~ConstMgr() override { Consts::Intance = nullptr; }

    // Adds the component to a new active object, so it has already woken when this returns.
    static Consts* Create(const std::string& name = "Consts") {
        return GameObject::Create(name)->AddComponent<Consts>();
    }
};

// The second "Gold" is blue and must never be returned. Names are case-sensitive, and an unknown
// or empty name gives all zeros instead of an error.
TEST_F(ConstMgr, ColorIsTheFirstEntryWithTheNameOrTransparentBlack) {
    Consts* consts = Create();
    consts->ConstColors = {{"Gold", Color{1, 0.8F, 0, 1}}, {"Red", Color{1, 0, 0, 1}}, {"Gold", Color{0, 0, 1, 1}}};

    EXPECT_EQ(consts->GetColor("Gold"), (Color{1, 0.8F, 0, 1}));
    EXPECT_EQ(consts->GetColor("Red"), (Color{1, 0, 0, 1}));
    EXPECT_EQ(consts->GetColor("gold"), (Color{0, 0, 0, 0}));
    EXPECT_EQ(consts->GetColor(""), (Color{0, 0, 0, 0}));
}

// The ramp from (0, 0) to (1, 1) gives 0.25 at 0.25, where the second "FadeIn" would give 5.
// Unlike a colour, an unknown curve is told apart from an existing one by the empty optional.
TEST_F(ConstMgr, CurveIsACopyOfTheFirstEntryWithTheNameOrEmpty) {
    Consts* consts = Create();
    consts->ConstAnimationCurves = {{"FadeIn", AnimationCurve({{0, 0}, {1, 1}})}, {"FadeIn", AnimationCurve({{0, 5}})}};

    const std::optional<AnimationCurve> curve = consts->GetCurve("FadeIn");
    ASSERT_TRUE(curve.has_value());
    EXPECT_FLOAT_EQ(curve->Evaluate(0.25F), 0.25F);
    EXPECT_FALSE(consts->GetCurve("FadeOut").has_value());
}

TEST_F(ConstMgr, IntanceIsTheComponentThatWokeLastAndEmptyOnceItIsGone) {
    Consts* first = Create("first");
    EXPECT_EQ(Consts::Intance.Get(), first);
    Consts* second = Create("second");
    EXPECT_EQ(Consts::Intance.Get(), second);
    engine::DestroyImmediate(second->GetGameObject());
    // `first` still lives, but the reference does not fall back to it.
    EXPECT_FALSE(Consts::Intance.IsAlive());
}

TEST_F(ConstMgr, IntanceIsSetWhenAnInactiveObjectFirstWakes) {
    GameObject* object = GameObject::Create("consts");
    object->SetActive(false);
    Consts* consts = object->AddComponent<Consts>();
    // Adding a component to an inactive object does not wake it, so nothing is set until the
    // activation below.
    EXPECT_FALSE(Consts::Intance.IsAlive());
    object->SetActive(true);
    EXPECT_EQ(Consts::Intance.Get(), consts);
}

// Entries are stored as parallel lists: each name takes four numbers from the colour values, and
// as many time and value pairs from the keys as its count says. The pivots refer to children by
// id, although those children come later in the text.
TEST_F(ConstMgr, ListsAreReadFromTheScene) {
    const auto parsed = engine::Template::Parse(R"({"format": 1, "objects": [{"name": "Consts", "components": [
        {"type": "ConstMgr", "fields": {
            "PivotFxFireBottom": [{"ref": "low"}],
            "PivotFxFireTop": [{"ref": "high"}, {"ref": "low"}],
            "ConstColors.Name": ["Gold", "Sky"],
            "ConstColors.Value": [1, 0.5, 0, 1, 0, 0.5, 1, 0.25],
            "ConstAnimationCurves.Name": ["Ramp", "Flat"],
            "ConstAnimationCurves.KeyCount": [2, 1],
            "ConstAnimationCurves.Keys": [0, 0, 2, 10, 0, 3]}}],
        "children": [{"name": "Low", "id": "low"}, {"name": "High", "id": "high"}]}]})",
                                                "Consts.prefab");
    ASSERT_TRUE(parsed.IsOk()) << parsed.Error();
    const auto built = engine::Instantiate(*parsed.Value());
    ASSERT_TRUE(built.IsOk()) << built.Error();
    const Consts& consts = *built.Value()->GetComponent<Consts>();

    ASSERT_EQ(consts.PivotFxFireBottom.size(), 1U);
    EXPECT_EQ(consts.PivotFxFireBottom[0]->Name(), "Low");
    ASSERT_EQ(consts.PivotFxFireTop.size(), 2U);
    // The order of the references is kept: "high" is listed first here, though "Low" is the first
    // child.
    EXPECT_EQ(consts.PivotFxFireTop[0]->Name(), "High");
    // The second group of four numbers: 0, 0.5, 1, 0.25.
    EXPECT_EQ(consts.GetColor("Sky"), (Color{0, 0.5F, 1, 0.25F}));
    ASSERT_TRUE(consts.GetCurve("Ramp").has_value());
    // "Ramp" takes the first two pairs, (0, 0) and (2, 10), so its middle at time 1 is 5. "Flat"
    // gets the remaining pair, (0, 3).
    EXPECT_FLOAT_EQ(consts.GetCurve("Ramp")->Evaluate(1), 5);
    EXPECT_THAT(consts.GetCurve("Flat")->Keys(), ElementsAre(Keyframe{0, 3}));
    EXPECT_EQ(Consts::Intance.Get(), &consts);
}

// Lists that are too short are no error. The names decide how many entries exist, and the missing
// values leave an entry empty or shortened.
TEST_F(ConstMgr, ShortValueListsLeaveTheLastEntriesEmpty) {
    const auto parsed = engine::Template::Parse(R"({"format": 1, "objects": [{"components": [
        {"type": "ConstMgr", "fields": {
            "ConstColors.Name": ["Gold", "Sky"],
            "ConstColors.Value": [1, 0.5, 0, 1, 0, 0.5],
            "ConstAnimationCurves.Name": ["Ramp", "Lost"],
            "ConstAnimationCurves.KeyCount": [3],
            "ConstAnimationCurves.Keys": [0, 0, 1, 1]}}]}]})",
                                                "Short.prefab");
    ASSERT_TRUE(parsed.IsOk()) << parsed.Error();
    const auto built = engine::Instantiate(*parsed.Value());
    ASSERT_TRUE(built.IsOk()) << built.Error();
    const Consts& consts = *built.Value()->GetComponent<Consts>();

    // The size is checked first because the colour of a missing entry is all zeros too.
    ASSERT_EQ(consts.ConstColors.size(), 2U);
    // "Sky" would need numbers five to eight but only two are left; they are dropped, not used as
    // a partial colour.
    EXPECT_EQ(consts.GetColor("Sky"), (Color{0, 0, 0, 0}));
    ASSERT_EQ(consts.ConstAnimationCurves.size(), 2U);
    // Three keys are announced, but the numbers make only two pairs.
    EXPECT_EQ(consts.GetCurve("Ramp")->Keys().size(), 2U);
    // "Lost" has no count, so it is present but has no keys.
    EXPECT_TRUE(consts.GetCurve("Lost")->Keys().empty());
}

// A reference to an object inside the copied tree must lead to its counterpart in the copy, while
// one to an object outside keeps its target.
TEST_F(ConstMgr, CopyKeepsTheListsAndRemapsPivotsInsideTheCopy) {
    Consts* original = Create();
    GameObject* pivot = GameObject::Create("Pivot", original->GetGameObject());
    GameObject* outside = GameObject::Create("Outside");
    original->PivotFxFireBottom = {pivot, outside};
    original->ConstColors = {{"Gold", Color{1, 0.8F, 0, 1}}};
    original->ConstAnimationCurves = {{"Ramp", AnimationCurve({{0, 1}, {0.5F, 3}})}};

    GameObject* copy = engine::Instantiate(*original->GetGameObject());
    const Consts& copied = *copy->GetComponent<Consts>();

    ASSERT_EQ(copied.PivotFxFireBottom.size(), 2U);
    EXPECT_EQ(copied.PivotFxFireBottom[0].Get(), copy->FindChild("Pivot"));
    EXPECT_EQ(copied.PivotFxFireBottom[1].Get(), outside);
    EXPECT_EQ(copied.GetColor("Gold"), (Color{1, 0.8F, 0, 1}));
    // Compares the curves by their content; each call returns its own copy.
    EXPECT_EQ(copied.GetCurve("Ramp"), original->GetCurve("Ramp"));
}

struct EvaluateRow {
    std::string name;
    std::vector<Keyframe> keys;
    float time;
    float expected;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its
    // raw bytes.
    friend void PrintTo(const EvaluateRow& row, std::ostream* out) { *out << row.name; }
};

class AnimationCurveEvaluate : public ::testing::TestWithParam<EvaluateRow> {};

TEST_P(AnimationCurveEvaluate, InterpolatesLinearlyAndHoldsTheEnds) {
    EXPECT_FLOAT_EQ(AnimationCurve(GetParam().keys).Evaluate(GetParam().time), GetParam().expected);
}

// Two slopes, 10 per unit up to time 1 and 5 per unit after it, so a result from the wrong segment
// shows.
const std::vector<Keyframe> kRamp{{0, 0}, {1, 10}, {3, 20}};

// Between keys at time 2: 10 + (2 - 1) / (3 - 1) * 10 = 15. Outside the keys the nearest end value
// holds, and no keys give 0. Unordered keys are sorted first, so time 0.5 gives 5. With two keys
// at time 1, a later time starts from the second of them, which gives 5 at 1.5.
INSTANTIATE_TEST_SUITE_P(Rows, AnimationCurveEvaluate,
                         ::testing::Values(EvaluateRow{"NoKeys", {}, 0.5F, 0}, EvaluateRow{"OneKey", {{2, 7}}, -4, 7},
                                           EvaluateRow{"BeforeFirst", kRamp, -1, 0},
                                           EvaluateRow{"OnAKey", kRamp, 1, 10},
                                           EvaluateRow{"BetweenKeys", kRamp, 2, 15},
                                           EvaluateRow{"AfterLast", kRamp, 9, 20},
                                           EvaluateRow{"KeysOutOfOrder", {{3, 20}, {0, 0}, {1, 10}}, 0.5F, 5},
                                           EvaluateRow{"StepAtEqualTimes", {{0, 0}, {1, 1}, {1, 5}, {2, 5}}, 1.5F, 5}),
                         [](const auto& rowInfo) { return rowInfo.param.name; });

// New keys go to their place by time, be it between two others or before the first.
TEST(AnimationCurve, AddKeyKeepsKeysInTimeOrder) {
    AnimationCurve curve({{0, 0}, {2, 2}});
    curve.AddKey({1, 5});
    curve.AddKey({-1, 3});
    EXPECT_THAT(curve.Keys(), ElementsAre(Keyframe{-1, 3}, Keyframe{0, 0}, Keyframe{1, 5}, Keyframe{2, 2}));
}

} // namespace
