/*
 * Drives UI components through their public calls and checks text markup, slider values, clicks,
 * input limits, canvas lookup, scale factors, rect sizes and copying. Much of it is table-driven:
 * a row holds the inputs and the expected outcome, one parameterised body applies it to a new
 * component, and RowName labels the test. The other tests script longer sequences or object trees,
 * such as handlers changed in the middle of a click. Listeners write into local vectors or a
 * CallLog, which must outlive the calls that fire them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Errors.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/ObjectTree.h"
#include "engine/Ref.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/WidgetTypes.h"
#include "tests/support/CallRecorder.h"
#include "tests/support/RuntimeFixture.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Works for a row type with a string field called name. GoogleTest needs these names to be unique
// within a suite and made of letters, digits or underscores.
template <class Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

// --- Text ---------------------------------------------------------------------------------------

struct LinkRow {
    std::string name;
    std::string text;
    bool richText;
    // Horizontal position to look up. The vertical one is fixed in the test body.
    float x;
    // Id of the link that is hit, or empty for no link.
    std::string expected;
};

// WithParamInterface adds the row to a fixture that is already a test class. TestWithParam would
// bring in a second ::testing::Test base.
class TextLinkTest : public RuntimeFixture, public ::testing::WithParamInterface<LinkRow> {};

// Font size 20: every visible character is 10 wide.
const std::vector<LinkRow> kLinkRows = {
    {"BeforeTheLink", R"(Read <link="terms">the terms</link> now)", true, 49.9F, ""},
    {"FirstCharacterOfTheLink", R"(Read <link="terms">the terms</link> now)", true, 50, "terms"},
    {"LastCharacterOfTheLink", R"(Read <link="terms">the terms</link> now)", true, 139.9F, "terms"},
    {"JustAfterTheLink", R"(Read <link="terms">the terms</link> now)", true, 140, ""},
    {"PastTheEndOfTheText", R"(Read <link="terms">the terms</link> now)", true, 1000, ""},
    {"LeftOfTheLabel", R"(<link="terms">the terms</link>)", true, -0.1F, ""},
    {"StyleTagsTakeNoWidth", R"(<b>Bold</b> <color=#FF0000><link="go">go</link></color>)", true, 50, "go"},
    {"MultiByteCharactersCountOnce", R"(héllo <link="p">wörld</link>)", true, 60, "p"},
    {"SecondOfTwoAdjacentLinks", R"(<link=a>x</link><link='b'>y</link>)", true, 15, "b"},
    {"UnclosedLinkRunsToTheEnd", R"(ab<link="rest">cdef)", true, 55, "rest"},
    {"RichTextOffHasNoLinks", R"(<link="terms">the terms</link>)", false, 5, ""},
};

// A link covers its start but not its end. "Read " has 5 visible characters, so the link starts at
// 50, and the 9 characters of "the terms" end it at 140: 50 and 139.9 hit, 49.9 and 140 miss. Tags
// add no width, and "héllo " counts as 6 characters although it has 7 bytes, which puts its link
// at 60.
TEST_P(TextLinkTest, FindsTheLinkUnderThePosition) {
    auto* text = GameObject::Create("label")->AddComponent<Text>();
    // The positions in the rows depend on this size. Another size would move the link borders.
    text->SetFontSize(20);
    text->SetSupportRichText(GetParam().richText);
    text->SetText(GetParam().text);
    EXPECT_EQ(text->FindLinkAt({GetParam().x, 3}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Text, TextLinkTest, ::testing::ValuesIn(kLinkRows), RowName<LinkRow>);

struct VisibleRow {
    std::string name;
    std::string text;
    bool richText;
    std::string expected;
};

class TextVisibleTest : public RuntimeFixture, public ::testing::WithParamInterface<VisibleRow> {};

// Only known tags are removed. An unknown tag or a lone bracket stays visible, and a stray "<"
// must not swallow the real tag after it: "1 <2 <b>x</b>" becomes "1 <2 x".
const std::vector<VisibleRow> kVisibleRows = {
    {"PlainTextAsIs", "Hello, world", true, "Hello, world"},
    {"StyleTagsStripped", "<b>bold</b> and <i>italic</i>", true, "bold and italic"},
    {"TagsWithValuesStripped", "<color=#FF0000>red</color> <size=40>big</size>", true, "red big"},
    {"LinkTagsStripped", R"(see <link="id">here</link>)", true, "see here"},
    {"UnknownTagShown", "<foo>x</foo>", true, "<foo>x</foo>"},
    {"LoneAngleBracketsShown", "a < b > c", true, "a < b > c"},
    {"BracketBeforeATag", "1 <2 <b>x</b>", true, "1 <2 x"},
    {"RichTextOffShowsTags", "<b>bold</b>", false, "<b>bold</b>"},
};

TEST_P(TextVisibleTest, StripsOnlyMarkupTags) {
    auto* text = GameObject::Create("label")->AddComponent<Text>();
    text->SetSupportRichText(GetParam().richText);
    text->SetText(GetParam().text);
    EXPECT_EQ(text->VisibleText(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Text, TextVisibleTest, ::testing::ValuesIn(kVisibleRows), RowName<VisibleRow>);

// --- Slider -------------------------------------------------------------------------------------

struct SliderRow {
    std::string name;
    // Value in place before the listener is added, so it does not show up in notified.
    float start;
    float set;
    float expected;
    // Values the listener receives, in order. Empty means that no notification is expected.
    std::vector<float> notified;
};

class SliderTest : public RuntimeFixture, public ::testing::WithParamInterface<SliderRow> {};

// The comparison with the current value comes after clamping: from 1, setting 2 clamps back to 1
// and stays silent, while from 0.5, setting 3 notifies with 1 and not with 3. NaN leaves the old
// value in place, so the expected 0.5 can be compared exactly.
const std::vector<SliderRow> kSliderRows = {
    {"InsideTheRange", 0.2F, 0.7F, 0.7F, {0.7F}},
    {"AboveTheRangeClampsToOne", 0.5F, 3, 1, {1}},
    {"BelowTheRangeClampsToZero", 0.5F, -0.5F, 0, {0}},
    {"InfinityClampsToOne", 0.5F, std::numeric_limits<float>::infinity(), 1, {1}},
    {"SameValueIsSilent", 0.5F, 0.5F, 0.5F, {}},
    {"ClampedToTheCurrentValueIsSilent", 1, 2, 1, {}},
    {"NotANumberIsIgnored", 0.5F, std::nanf(""), 0.5F, {}},
};

TEST_P(SliderTest, ClampsAndNotifiesOnlyRealChanges) {
    auto* slider = GameObject::Create("slider")->AddComponent<Slider>();
    slider->SetValueWithoutNotify(GetParam().start);
    std::vector<float> notified;
    slider->AddValueChangedListener([&notified](float value) { notified.push_back(value); });

    slider->SetValue(GetParam().set);

    EXPECT_EQ(slider->Value(), GetParam().expected);
    EXPECT_EQ(notified, GetParam().notified);
}

INSTANTIATE_TEST_SUITE_P(Slider, SliderTest, ::testing::ValuesIn(kSliderRows), RowName<SliderRow>);

// --- Button -------------------------------------------------------------------------------------

class ButtonTest : public RuntimeFixture {
protected:
    // Adds one handler per label, in list order, and a click then logs the labels. The log is held
    // by reference and must outlive the clicks.
    Button* NewButton(CallLog& log, std::initializer_list<std::string> labels) {
        auto* button = GameObject::Create("button")->AddComponent<Button>();
        for (const std::string& label : labels) {
            // The label is captured by copy because the initializer list is gone once NewButton
            // returns.
            button->AddClickHandler([&log, label] { log.Add(label); });
        }
        return button;
    }
};

TEST_F(ButtonTest, ClickRunsHandlersInOrderOfAddition) {
    CallLog log;
    Button* button = NewButton(log, {"a", "b"});
    const auto c = button->AddClickHandler([&log] { log.Add("c"); });
    button->AddClickHandler([&log] { log.Add("d"); });

    EXPECT_TRUE(button->Click());
    // Take() also empties the log, so the next check sees only the second click.
    EXPECT_THAT(log.Take(), ElementsAre("a", "b", "c", "d"));

    EXPECT_TRUE(button->RemoveClickHandler(c));
    // The id is no longer known after the first removal, and the second call reports that by
    // returning false.
    EXPECT_FALSE(button->RemoveClickHandler(c));
    button->Click();
    EXPECT_THAT(log.Take(), ElementsAre("a", "b", "d"));
}

struct RefusedRow {
    std::string name;
    // Puts the button into a state in which Click() must be refused.
    std::function<void(Button&)> disable;
};

class ButtonRefusedTest : public ButtonTest, public ::testing::WithParamInterface<RefusedRow> {};

// The last row leaves the button's own object switched on and deactivates only its parent, so
// Click() has to respect the state of the whole hierarchy and not just the object's own flag.
const std::vector<RefusedRow> kRefusedRows = {
    {"NotInteractable", [](Button& b) { b.SetInteractable(false); }},
    {"ComponentDisabled", [](Button& b) { b.SetEnabled(false); }},
    {"ObjectInactive", [](Button& b) { b.GetGameObject()->SetActive(false); }},
    {"ParentInactive",
     [](Button& b) {
         GameObject* parent = GameObject::Create("panel");
         b.GetGameObject()->SetParent(parent);
         parent->SetActive(false);
     }},
};

TEST_P(ButtonRefusedTest, ClickCallsNothing) {
    CallLog log;
    Button* button = NewButton(log, {"a"});
    GetParam().disable(*button);

    // The false result tells a refused click from one that ran, which returns true.
    EXPECT_FALSE(button->Click());
    EXPECT_THAT(log.Entries(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Button, ButtonRefusedTest, ::testing::ValuesIn(kRefusedRows), RowName<RefusedRow>);

// The first click runs "first", which removes "second" before its turn and adds a handler that has
// to wait. The second click runs "first", "third" and that handler. It also adds another one,
// which is again left for later, so "added" appears once.
TEST_F(ButtonTest, HandlerRemovedDuringClickIsSkippedAndOneAddedWaitsForTheNextClick) {
    CallLog log;
    auto* button = GameObject::Create("button")->AddComponent<Button>();
    // Captured by reference because the id is assigned only after the first handler has been
    // created. The handler reads it at click time.
    Button::HandlerId second = 0;
    button->AddClickHandler([&] {
        log.Add("first");
        button->RemoveClickHandler(second);
        button->AddClickHandler([&log] { log.Add("added"); });
    });
    second = button->AddClickHandler([&log] { log.Add("second"); });
    button->AddClickHandler([&log] { log.Add("third"); });

    button->Click();
    EXPECT_THAT(log.Take(), ElementsAre("first", "third"));
    button->Click();
    EXPECT_THAT(log.Take(), ElementsAre("first", "third", "added"));
}

// Once the second handler has destroyed the object, Click() must neither call later handlers nor
// touch the button again. It still returns true because the click was accepted.
TEST_F(ButtonTest, HandlerDestroyingTheButtonAtOnceSkipsTheLaterHandlers) {
    CallLog log;
    auto* button = GameObject::Create("button")->AddComponent<Button>();
    // The raw pointer dangles after the destruction, so only the Ref may be asked whether the
    // button is alive.
    const Ref<Button> ref(button);
    button->AddClickHandler([&log] { log.Add("first"); });
    button->AddClickHandler([&log, button] {
        log.Add("destroyer");
        // This is the handler's last step, so nothing reads the button after it is gone.
        DestroyImmediate(button->GetGameObject());
    });
    button->AddClickHandler([&log] { log.Add("after"); });

    EXPECT_TRUE(button->Click());

    EXPECT_THAT(log.Entries(), ElementsAre("first", "destroyer"));
    EXPECT_FALSE(ref.IsAlive());
}

TEST_F(ButtonTest, DeferredDestroyDuringClickLetsTheClickFinish) {
    CallLog log;
    auto* button = GameObject::Create("button")->AddComponent<Button>();
    const Ref<Button> ref(button);
    button->AddClickHandler([&log, button] {
        log.Add("destroyer");
        // Destroy only marks the object for removal. The button stays usable for the rest of the
        // click and is gone after the next frame.
        Destroy(button->GetGameObject());
    });
    button->AddClickHandler([&log] { log.Add("after"); });

    button->Click();
    EXPECT_THAT(log.Entries(), ElementsAre("destroyer", "after"));
    Frame();
    EXPECT_FALSE(ref.IsAlive());
}

TEST_F(ButtonTest, ThrowingHandlerIsReportedAndTheOthersStillRun) {
    std::vector<std::string> reports;
    // The handler is shared by the whole process, and this one refers to a local vector. The
    // previous handler is therefore kept and put back before the test ends.
    const UnobservedErrorHandler previous =
        SetUnobservedErrorHandler([&reports](std::exception_ptr error, std::string_view context) {
            reports.push_back(std::string(context) + ": " + ErrorMessage(error));
        });
    CallLog log;
    auto* button = GameObject::Create("button")->AddComponent<Button>();
    button->AddClickHandler([] { throw std::runtime_error("boom"); });
    button->AddClickHandler([&log] { log.Add("after"); });

    button->Click();
    SetUnobservedErrorHandler(previous);

    // The context passed by the button comes first, then the exception's message.
    EXPECT_THAT(reports, ElementsAre("Button.onClick: boom"));
    EXPECT_THAT(log.Entries(), ElementsAre("after"));
}

// --- InputField ---------------------------------------------------------------------------------

struct LimitRow {
    std::string name;
    // Counted in code points, not bytes. Zero or a negative number means no limit.
    int limit;
    std::string input;
    std::string expected;
};

class InputFieldLimitTest : public RuntimeFixture, public ::testing::WithParamInterface<LimitRow> {};

// A cut must not split a UTF-8 sequence. With limit 2, "héllo" becomes "hé", which is 3 bytes.
// With limit 4, the mixed row keeps characters of 1, 3, 4 and 2 bytes, 10 bytes in total, and
// drops only the "!".
const std::vector<LimitRow> kLimitRows = {
    {"NoLimit", 0, "abcdefgh", "abcdefgh"},
    {"AsciiCut", 3, "abcdef", "abc"},
    {"TwoByteCharactersCountOnce", 2, "héllo", "hé"},
    {"ThreeByteCharacters", 3, "日本語テキスト", "日本語"},
    {"FourByteCharacters", 2, "😀😁😂", "😀😁"},
    {"MixedWidths", 4, "a日😀é!", "a日😀é"},
    {"ExactlyTheLimit", 3, "日本語", "日本語"},
    {"ShorterThanTheLimit", 10, "héllo", "héllo"},
    {"NegativeMeansNoLimit", -1, "abc", "abc"},
};

TEST_P(InputFieldLimitTest, CutsTextAtCodePoints) {
    auto* field = GameObject::Create("field")->AddComponent<InputField>();
    // The limit is set first, so here SetText does the cutting. The test below covers lowering the
    // limit under existing text.
    field->SetCharacterLimit(GetParam().limit);
    field->SetText(GetParam().input);
    EXPECT_EQ(field->GetText(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(InputField, InputFieldLimitTest, ::testing::ValuesIn(kLimitRows), RowName<LimitRow>);

class InputFieldTest : public RuntimeFixture {};

// Limit 5 is above the 3 characters present and changes nothing. Limit 1 cuts the text to "日" and
// notifies. Setting "日本" is then cut to the same "日", which is no change, so the listener hears
// one value in total.
TEST_F(InputFieldTest, LoweringTheLimitCutsTheTextAndNotifies) {
    auto* field = GameObject::Create("field")->AddComponent<InputField>();
    field->SetText("日本語");
    std::vector<std::string> changes;
    field->AddValueChangedListener([&changes](const std::string& text) { changes.push_back(text); });

    field->SetCharacterLimit(5);
    field->SetCharacterLimit(1);
    field->SetText("日本");

    EXPECT_EQ(field->GetText(), "日");
    EXPECT_THAT(changes, ElementsAre("日"));
}

// The first deactivation finds no focus and the last one finds it already gone, so neither fires.
// Only the one that ends a real edit does, with the text at that moment.
TEST_F(InputFieldTest, EndEditFiresOnceWhenAFocusedFieldIsLeft) {
    auto* field = GameObject::Create("field")->AddComponent<InputField>();
    std::vector<std::string> ended;
    field->AddEndEditListener([&ended](const std::string& text) { ended.push_back(text); });

    field->DeactivateInputField();
    field->ActivateInputField();
    field->SetText("name");
    field->DeactivateInputField();
    field->DeactivateInputField();

    EXPECT_THAT(ended, ElementsAre("name"));
}

// --- Canvas -------------------------------------------------------------------------------------

class CanvasTest : public RuntimeFixture {};

// The search must not stop at the nearest canvas: leaf passes nested, then panel, which has no
// canvas, and ends at root. A canvas with none above it is its own root.
TEST_F(CanvasTest, RootCanvasIsTheTopMostCanvasAbove) {
    GameObject* root = GameObject::Create("root");
    auto* rootCanvas = root->AddComponent<Canvas>();
    GameObject* panel = GameObject::Create("panel", root);
    GameObject* nested = GameObject::Create("nested", panel);
    auto* nestedCanvas = nested->AddComponent<Canvas>();
    auto* leafCanvas = GameObject::Create("leaf", nested)->AddComponent<Canvas>();
    auto* loneCanvas = GameObject::Create("lone")->AddComponent<Canvas>();
    // An inactive object in between must not break the chain up to the root.
    panel->SetActive(false);

    EXPECT_EQ(leafCanvas->RootCanvas(), rootCanvas);
    EXPECT_EQ(nestedCanvas->RootCanvas(), rootCanvas);
    EXPECT_TRUE(rootCanvas->IsRootCanvas());
    EXPECT_FALSE(nestedCanvas->IsRootCanvas());
    EXPECT_EQ(loneCanvas->RootCanvas(), loneCanvas);
}

// --- CanvasScaler -------------------------------------------------------------------------------

struct ScaleRow {
    std::string name;
    Vector2 reference;
    ScreenMatchMode mode;
    // Weight of the height ratio: 0 follows the width only, 1 the height only.
    float match;
    int width;
    int height;
    float expected;
};

class CanvasScalerTest : public RuntimeFixture, public ::testing::WithParamInterface<ScaleRow> {};

// With MatchWidthOrHeight the ratios are blended as powers of two. In QuarterTowardsHeight the
// width ratio 4 is 2^2 and the height ratio 1 is 2^0, so 0.75 * 2 + 0.25 * 0 gives 2^1.5. A match
// of 3 is clamped to 1 and leaves the height ratio 1; unclamped it would give 2^-2. Expand and
// Shrink take the smaller and larger ratio. A zero width, in the screen or the reference, gives 1.
const std::vector<ScaleRow> kScaleRows = {
    {"ReferenceScreen", {1080, 2170}, ScreenMatchMode::MatchWidthOrHeight, 0.5F, 1080, 2170, 1},
    {"MatchWidthHalfWidth", {1080, 2170}, ScreenMatchMode::MatchWidthOrHeight, 0, 540, 2170, 0.5F},
    {"MatchHeightDoubleHeight", {1080, 2170}, ScreenMatchMode::MatchWidthOrHeight, 1, 1080, 4340, 2},
    {"HalfwayBlendsInLogSpace", {1080, 2170}, ScreenMatchMode::MatchWidthOrHeight, 0.5F, 2160, 2170,
     std::sqrt(2.0F)},
    {"QuarterTowardsHeight", {1000, 1000}, ScreenMatchMode::MatchWidthOrHeight, 0.25F, 4000, 1000,
     std::exp2(1.5F)},
    {"LandscapeUniformShrink", {1920, 1080}, ScreenMatchMode::MatchWidthOrHeight, 0.5F, 1280, 720, 2.0F / 3.0F},
    {"MatchAboveOneActsAsOne", {1080, 2170}, ScreenMatchMode::MatchWidthOrHeight, 3, 2160, 2170, 1},
    {"ExpandTakesTheSmallerRatio", {1080, 2170}, ScreenMatchMode::Expand, 0, 2160, 2170, 1},
    {"ShrinkTakesTheLargerRatio", {1080, 2170}, ScreenMatchMode::Shrink, 0, 2160, 2170, 2},
    {"EmptyScreenIsNeutral", {1080, 2170}, ScreenMatchMode::MatchWidthOrHeight, 0.5F, 0, 2170, 1},
    {"EmptyReferenceIsNeutral", {0, 2170}, ScreenMatchMode::MatchWidthOrHeight, 0.5F, 1080, 2170, 1},
};

TEST_P(CanvasScalerTest, ScaleFactorForScreen) {
    auto* scaler = GameObject::Create("canvas")->AddComponent<CanvasScaler>();
    scaler->SetReferenceResolution(GetParam().reference);
    scaler->SetScreenMatchMode(GetParam().mode);
    scaler->SetMatchWidthOrHeight(GetParam().match);
    // The blend goes through logarithms and powers, so a small rounding error is allowed.
    EXPECT_NEAR(scaler->ScaleFactor(GetParam().width, GetParam().height), GetParam().expected, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(CanvasScaler, CanvasScalerTest, ::testing::ValuesIn(kScaleRows), RowName<ScaleRow>);

// --- RectTransform ------------------------------------------------------------------------------

struct RectRow {
    std::string name;
    Vector2 anchorMin;
    Vector2 anchorMax;
    // Offsets move the corners away from their anchors: a positive offsetMin and a negative
    // offsetMax make the rect smaller.
    Vector2 offsetMin;
    Vector2 offsetMax;
    Vector2 expected;
};

class RectTransformSizeTest : public RuntimeFixture, public ::testing::WithParamInterface<RectRow> {};

// The parent is 800 x 600.
const std::vector<RectRow> kRectRows = {
    {"PointAnchorsUseTheOffsetsOnly", {0.5F, 0.5F}, {0.5F, 0.5F}, {-50, -25}, {50, 25}, {100, 50}},
    {"FullStretch", {0, 0}, {1, 1}, {0, 0}, {0, 0}, {800, 600}},
    {"StretchWithMargins", {0, 0}, {1, 1}, {10, 20}, {-30, -40}, {760, 540}},
    {"LeftHalf", {0, 0}, {0.5F, 1}, {0, 0}, {0, 0}, {400, 600}},
    {"HorizontalStretchFixedHeight", {0, 0.5F}, {1, 0.5F}, {16, -40}, {-16, 40}, {768, 80}},
    {"OffsetsWiderThanTheAnchors", {0.25F, 0.25F}, {0.75F, 0.75F}, {-10, -10}, {10, 10}, {420, 320}},
};

// The size is the anchor span times the parent size, plus offsetMax minus offsetMin.
// StretchWithMargins gives 800 - 30 - 10 = 760 by 600 - 40 - 20 = 540. When both anchors are equal
// the span is zero and only the offsets count.
TEST_P(RectTransformSizeTest, RectSizeFromAnchorsAndOffsets) {
    auto* rect = GameObject::Create("panel")->AddComponent<RectTransform>();
    // An off-centre pivot shows that neither the size nor the offsets read back depend on where
    // the pivot lies.
    rect->SetPivot({0.2F, 0.7F});
    rect->SetAnchorMin(GetParam().anchorMin);
    rect->SetAnchorMax(GetParam().anchorMax);
    rect->SetOffsetMin(GetParam().offsetMin);
    rect->SetOffsetMax(GetParam().offsetMax);

    const Vector2 size = rect->RectSize({800, 600});
    EXPECT_NEAR(size.x, GetParam().expected.x, 1e-3);
    EXPECT_NEAR(size.y, GetParam().expected.y, 1e-3);
    // OffsetMax was set last, so this checks that moving the upper corner left the lower one in
    // place.
    EXPECT_NEAR(rect->OffsetMin().x, GetParam().offsetMin.x, 1e-3);
    EXPECT_NEAR(rect->OffsetMin().y, GetParam().offsetMin.y, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(RectTransform, RectTransformSizeTest, ::testing::ValuesIn(kRectRows), RowName<RectRow>);

class RectTransformTest : public RuntimeFixture {};

TEST_F(RectTransformTest, SizeWithCurrentAnchorsKeepsAnchorsAndPivotPlace) {
    auto* rect = GameObject::Create("panel")->AddComponent<RectTransform>();
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({1, 1});
    rect->SetAnchoredPosition({5, 7});

    // The anchors already span the parent's 800, so reaching a width of 500 takes a size delta of
    // -300 on that axis.
    rect->SetSizeWithCurrentAnchors(RectAxis::Horizontal, 500, {800, 600});

    const Rect local = rect->LocalRect({800, 600});
    EXPECT_FLOAT_EQ(local.width, 500);
    // The height is not touched: it is the parent's 600 plus the 100 that a new RectTransform has
    // as its vertical size delta.
    EXPECT_FLOAT_EQ(local.height, 700);
    // The local rect is measured from the pivot. With the pivot in the middle, half of 500 lies to
    // the left.
    EXPECT_FLOAT_EQ(local.x, -250);
    EXPECT_EQ(rect->AnchoredPosition(), (Vector2{5, 7}));
    EXPECT_EQ(rect->AnchorMax(), (Vector2{1, 1}));
}

// --- Copies -------------------------------------------------------------------------------------

class WidgetFieldsTest : public RuntimeFixture {};

// Fills several widgets on one object and compares them with those of its copy. A field that a
// widget type forgets to carry over shows up here.
TEST_F(WidgetFieldsTest, InstantiatedCopyKeepsWidgetFields) {
    // The widget types go into the engine's registry before the copy is made, and the test stops
    // if that fails.
    ASSERT_TRUE(RegisterWidgetTypes(Engine().Types()));
    GameObject* original = GameObject::Create("widget");
    auto* text = original->AddComponent<Text>();
    text->SetText(R"(<link="x">go</link>)");
    text->SetFontSize(30);
    text->SetColor({1, 0, 0, 1});
    original->AddComponent<Slider>()->SetValueWithoutNotify(0.25F);
    auto* field = original->AddComponent<InputField>();
    // The text set next has exactly 4 characters, so the limit leaves it whole.
    field->SetCharacterLimit(4);
    field->SetText("abcd");
    field->SetContentType(InputContentType::Password);
    auto* rect = original->AddComponent<RectTransform>();
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({1, 1});
    rect->SetSizeDelta({-20, -30});

    GameObject* copy = Instantiate(*original);

    ASSERT_NE(copy, nullptr);
    // Compares the raw text, so the link markup must survive and not just the visible "go".
    EXPECT_EQ(copy->GetComponent<Text>()->GetText(), text->GetText());
    EXPECT_EQ(copy->GetComponent<Text>()->FontSize(), 30);
    EXPECT_EQ(copy->GetComponent<Text>()->GetColor(), (Color{1, 0, 0, 1}));
    EXPECT_EQ(copy->GetComponent<Slider>()->Value(), 0.25F);
    EXPECT_EQ(copy->GetComponent<InputField>()->GetText(), "abcd");
    EXPECT_EQ(copy->GetComponent<InputField>()->CharacterLimit(), 4);
    EXPECT_EQ(copy->GetComponent<InputField>()->ContentType(), InputContentType::Password);
    // The anchors span the full 100 x 100 parent, and the size delta takes off 20 and 30, which
    // leaves 80 x 70. Anchors and size delta must both be copied for this to hold.
    EXPECT_EQ(copy->GetComponent<RectTransform>()->RectSize({100, 100}), (Vector2{80, 70}));
}

} // namespace
} // namespace engine::test
