/*
 * Follows object trees from JSON text to live objects and back: Template::Parse checks a document,
 * Instantiate builds its first root object or copies a live tree, and WriteTemplate turns a live
 * tree into text again. The component types defined here list their data in Fields and are
 * registered by name with the fixture's runtime. Their Awake and OnEnable hooks write to a journal
 * reached through a global pointer, which shows the order of waking and what the fields held by
 * then. Documents that Parse must refuse sit in a table beside the message each has to produce.
 */
#include "engine/ObjectTree.h"

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using engine::Color;
using engine::Component;
using engine::GameObject;
using engine::Rect;
using engine::Ref;
using engine::Vector2;
using engine::Vector3;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Points at the running fixture's journal, because component hooks have no other way to reach the
// test. It is null when no fixture exists, and Note then drops the line.
std::vector<std::string>* gJournal = nullptr;

void Note(std::string line) {
    if (gJournal != nullptr) {
        gJournal->push_back(std::move(line));
    }
}

// The gap between the values matters: 3 in a document gives Angry only if it is taken as the value
// and not as a position in the list.
enum class Mood : std::int32_t { Calm = 0, Angry = 3 };

// The component that references point at. Its Awake line includes hits, so the journal shows
// whether the field was filled in before the object woke.
class Target final : public Component {
public:
    std::int32_t hits = 0;

    void Fields(engine::FieldVisitor& visitor) override {
        Component::Fields(visitor);
        // The string is the key documents use under "fields" and also appears in warnings, so
        // renaming it breaks the documents in these tests. The member is passed by reference so
        // that a visitor can replace its value as well as read it.
        visitor.Field("hits", hits);
    }

protected:
    void Awake() override { Note("Awake Target on " + GetGameObject()->Name() + " hits=" + std::to_string(hits)); }
};

/// Has no fields; only there to stand in front of a Target on the same object.
class Other final : public Component {};

/// Never registered.
class Unlisted final : public Component {};

// Carries one field for each kind of value under test: plain values, vectors, a colour, a
// rectangle, lists, an enum and references. The initial values count too, since they must remain
// when a document leaves a field out or gives it the wrong type.
class Everything final : public Component {
public:
    bool flag = false;
    std::int32_t count = 1;
    std::int64_t big = 0;
    float speed = 0.5F;
    double precise = 0;
    std::string label = "none";
    Vector2 size;
    Vector3 offset;
    Color tint;
    Rect area;
    std::vector<std::string> tags;
    std::vector<float> weights;
    std::vector<std::int32_t> numbers;
    Mood mood = Mood::Calm;
    Ref<GameObject> object;
    Ref<Target> target;
    std::vector<Ref<Target>> targets;
    std::vector<Ref<GameObject>> objects;

    void Fields(engine::FieldVisitor& visitor) override {
        Component::Fields(visitor);
        visitor.Field("flag", flag);
        visitor.Field("count", count);
        visitor.Field("big", big);
        visitor.Field("speed", speed);
        visitor.Field("precise", precise);
        visitor.Field("label", label);
        visitor.Field("size", size);
        visitor.Field("offset", offset);
        visitor.Field("tint", tint);
        visitor.Field("area", area);
        visitor.Field("tags", tags);
        visitor.Field("weights", weights);
        visitor.Field("numbers", numbers);
        visitor.Field("mood", mood);
        visitor.Field("object", object);
        visitor.Field("target", target);
        visitor.Field("targets", targets);
        visitor.Field("objects", objects);
    }

protected:
    void Awake() override {
        // Reads through the target while waking, so the journal line proves that the reference was
        // resolved and the target's own fields were set by then, even if the target has not woken
        // yet. An empty reference gives "none".
        const std::string seen =
            target ? target->GetGameObject()->Name() + " hits=" + std::to_string(target->hits) : std::string("none");
        Note("Awake Everything on " + GetGameObject()->Name() + " count=" + std::to_string(count) + " target=" + seen);
    }
    // Recorded apart from Awake, so that a disabled component can be seen to wake without being
    // enabled.
    void OnEnable() override { Note("OnEnable Everything on " + GetGameObject()->Name()); }
};

using TempFolder = engine::test::TempDirectory;

// Gives the runtime a clock of its own and the test's temporary folder, so tests share neither
// time nor data.
engine::RuntimeOptions Options(const std::filesystem::path& dataDirectory) {
    engine::RuntimeOptions options;
    options.clock = std::make_shared<engine::VirtualClock>();
    options.dataDirectory = dataDirectory;
    return options;
}

class ObjectTreeTest : public ::testing::Test {
protected:
    ObjectTreeTest() {
        // The hooks can write to the journal only from here on, once all members have been
        // constructed.
        gJournal = &journal;
        auto& types = runtime.Types();
        // Must come before any Instantiate, which looks component types up by these names. EXPECT
        // is used because ASSERT returns from the function and cannot be used in a constructor.
        EXPECT_TRUE(types.Register<Everything>("Test.Everything").IsOk());
        EXPECT_TRUE(types.Register<Target>("Test.Target").IsOk());
        EXPECT_TRUE(types.Register<Other>("Test.Other").IsOk());
    }
    // Clears the pointer before the members go. They are destroyed in reverse order, journal first
    // and runtime second, so a hook that runs while the runtime shuts down finds null and not a
    // dead vector.
    ~ObjectTreeTest() override { gJournal = nullptr; }
    ObjectTreeTest(const ObjectTreeTest&) = delete;
    ObjectTreeTest& operator=(const ObjectTreeTest&) = delete;

    // Records a test failure and returns null when the document is refused, so callers assert on
    // the pointer before using it. The source name is what error messages begin with.
    static std::shared_ptr<const engine::Template> Parse(std::string_view json, std::string source = "Hero.prefab") {
        auto parsed = engine::Template::Parse(json, std::move(source));
        EXPECT_TRUE(parsed.IsOk()) << parsed.Error();
        return parsed.IsOk() ? parsed.Value() : nullptr;
    }
    // Parses and instantiates in one step and returns null if either fails, with the reason
    // already reported. It lets go of the template on return, so tests that need the template
    // again call Parse themselves.
    static GameObject* Build(std::string_view json, GameObject* parent = nullptr) {
        auto source = Parse(json);
        if (!source) {
            return nullptr;
        }
        auto built = engine::Instantiate(*source, parent);
        EXPECT_TRUE(built.IsOk()) << built.Error();
        return built.IsOk() ? built.Value() : nullptr;
    }

    // Has to stand before runtime, whose initializer uses the folder's path. Destruction runs the
    // other way, so the folder also outlives the runtime.
    TempFolder folder;
    engine::Runtime runtime{Options(folder.Path())};
    std::vector<std::string> journal;
};

TEST_F(ObjectTreeTest, InstantiateSetsEveryKindOfFieldAndPlacement) {
    GameObject* hero = Build(R"({"format": 1, "objects": [{
        "name": "Hero", "position": [1, 2, 3], "rotation": {"euler": [0, 90, 0]}, "scale": [2, 2, 2],
        "components": [
            {"type": "Test.Everything", "fields": {
                "flag": true, "count": -7, "big": 9007199254740993, "speed": 0.25, "precise": 0.1, "label": "hi",
                "size": [3, 4], "offset": [5, 6, 7], "tint": {"r": 0.5, "g": 0.25, "b": 0},
                "area": {"x": 1, "y": 2, "width": 30, "height": 40}, "tags": ["a", "b"], "weights": [0.5, 1.5],
                "numbers": [1, -2, 3], "mood": 3}},
            {"type": "Test.Everything"}
        ]}]})");
    ASSERT_NE(hero, nullptr);

    EXPECT_EQ(hero->Name(), "Hero");
    EXPECT_EQ(hero->LocalPosition(), (Vector3{1, 2, 3}));
    EXPECT_EQ(hero->LocalRotation(), engine::Quaternion::Euler(0, 90, 0));
    EXPECT_EQ(hero->LocalScale(), (Vector3{2, 2, 2}));
    ASSERT_EQ(hero->ComponentCount(), 2U);
    // The cast to a reference throws if the component has another type, so a wrong order of
    // components ends the test here.
    const auto& set = dynamic_cast<Everything&>(*hero->ComponentAt(0));
    EXPECT_TRUE(set.flag);
    EXPECT_EQ(set.count, -7);
    // This is 2^53 + 1, which a double cannot hold, so it arrives intact only if the number is
    // never passed through floating point.
    EXPECT_EQ(set.big, 9007199254740993LL);
    EXPECT_EQ(set.speed, 0.25F);
    EXPECT_EQ(set.precise, 0.1);
    EXPECT_EQ(set.label, "hi");
    EXPECT_EQ(set.size, (Vector2{3, 4}));
    EXPECT_EQ(set.offset, (Vector3{5, 6, 7}));
    // The document gives no "a" for this colour, and alpha must then become 1.
    EXPECT_EQ(set.tint, (Color{0.5F, 0.25F, 0, 1}));
    EXPECT_EQ(set.area, (Rect{1, 2, 30, 40}));
    EXPECT_THAT(set.tags, ElementsAre("a", "b"));
    EXPECT_THAT(set.weights, ElementsAre(0.5F, 1.5F));
    EXPECT_THAT(set.numbers, ElementsAre(1, -2, 3));
    EXPECT_EQ(set.mood, Mood::Angry);

    // The second component has no "fields" at all, so it must show the initial values of the class
    // and nothing of its neighbour's.
    const auto& defaults = dynamic_cast<Everything&>(*hero->ComponentAt(1));
    EXPECT_EQ(defaults.count, 1);
    EXPECT_EQ(defaults.speed, 0.5F);
    EXPECT_EQ(defaults.label, "none");
    EXPECT_EQ(defaults.tint, Color{});
}

// The label names the test, and value is a piece of JSON that is placed in a document as the tint.
struct ColourRow {
    const char* label;
    const char* value;
    Color expected;
};

class ObjectTreeColour : public ObjectTreeTest, public ::testing::WithParamInterface<ColourRow> {};

TEST_P(ObjectTreeColour, AcceptsEveryWrittenForm) {
    // Splices the value into a document. The closing text ends, in order, the fields, the
    // component, the component list, the object, the object list and the document.
    GameObject* hero = Build(std::string(R"({"format": 1, "objects": [{"components": [{"type": "Test.Everything",
        "fields": {"tint": )") +
                             GetParam().value + "}}]}]}");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->GetComponent<Everything>()->tint, GetParam().expected);
}

// Colours may be objects or arrays, each with or without alpha. The two short forms must give
// alpha 1, which differs from the 0.25 and 0.5 written in the others.
INSTANTIATE_TEST_SUITE_P(Forms, ObjectTreeColour,
                         ::testing::Values(ColourRow{"ObjectWithAlpha", R"({"r": 1, "g": 0, "b": 0.5, "a": 0.25})",
                                                     Color{1, 0, 0.5F, 0.25F}},
                                           ColourRow{"ObjectWithoutAlpha", R"({"r": 1, "g": 0, "b": 0.5})",
                                                     Color{1, 0, 0.5F, 1}},
                                           ColourRow{"FourNumbers", "[0, 1, 0, 0.5]", Color{0, 1, 0, 0.5F}},
                                           ColourRow{"ThreeNumbers", "[0, 0, 1]", Color{0, 0, 1, 1}}),
                         [](const auto& row) { return std::string(row.param.label); });

TEST_F(ObjectTreeTest, ReferencesResolveToObjectsAndComponentsOfTheTree) {
    // The references name ids that appear later in the document, and one names the object that
    // holds it, so they can be resolved only once the whole tree is known.
    GameObject* root = Build(R"({"format": 1, "objects": [{
        "name": "Root", "id": "root",
        "components": [{"type": "Test.Everything", "fields": {
            "object": {"ref": "child"},
            "target": {"ref": "child"},
            "targets": [{"ref": "childTarget"}, null, {"ref": "second"}],
            "objects": [{"ref": "secondTarget"}, {"ref": "root"}]}}],
        "children": [
            {"name": "Child", "id": "child",
             "components": [{"type": "Test.Other"}, {"type": "Test.Target", "id": "childTarget"}]},
            {"name": "Second", "id": "second", "components": [{"type": "Test.Target", "id": "secondTarget"}]}
        ]}]})");
    ASSERT_NE(root, nullptr);
    GameObject* child = root->FindChild("Child");
    GameObject* second = root->FindChild("Second");
    ASSERT_NE(child, nullptr);
    ASSERT_NE(second, nullptr);

    const auto& fields = *root->GetComponent<Everything>();
    EXPECT_EQ(fields.object.Get(), child);
    // An object id where a Target is wanted takes the object's first Target, past the Other in front.
    EXPECT_EQ(fields.target.Get(), child->GetComponent<Target>());
    ASSERT_EQ(fields.targets.size(), 3U);
    EXPECT_EQ(fields.targets[0].Get(), child->GetComponent<Target>());
    // The null keeps its place: the list still has three entries, and the middle one is a
    // reference that was never set.
    EXPECT_FALSE(fields.targets[1].WasSet());
    EXPECT_EQ(fields.targets[2].Get(), second->GetComponent<Target>());
    // A component id where an object is wanted takes the component's object.
    ASSERT_EQ(fields.objects.size(), 2U);
    EXPECT_EQ(fields.objects[0].Get(), second);
    EXPECT_EQ(fields.objects[1].Get(), root);
}

TEST_F(ObjectTreeTest, AwakeRunsInTreeOrderAfterEveryFieldAndReferenceIsSet) {
    GameObject* root = Build(R"({"format": 1, "objects": [{
        "name": "Root",
        "components": [{"type": "Test.Everything", "fields": {"count": 7, "target": {"ref": "late"}}}],
        "children": [{"name": "Child", "components": [{"type": "Test.Target", "id": "late", "fields": {"hits": 3}}]}]
        }]})");
    ASSERT_NE(root, nullptr);

    // Root wakes first and already sees hits=3 on a Child that wakes last, so all fields and
    // references are set before the first Awake. Root's OnEnable comes directly after its own
    // Awake, ahead of the child.
    EXPECT_THAT(journal, ElementsAre("Awake Everything on Root count=7 target=Child hits=3",
                                     "OnEnable Everything on Root", "Awake Target on Child hits=3"));
}

TEST_F(ObjectTreeTest, InactiveObjectsAreBuiltAsleepAndDisabledComponentsAwakeWithoutEnabling) {
    GameObject* root = Build(R"({"format": 1, "objects": [{
        "name": "Root",
        "components": [{"type": "Test.Everything", "enabled": false}],
        "children": [{"name": "Sleeper", "active": false, "components": [{"type": "Test.Target"}],
                      "children": [{"name": "Inner", "components": [{"type": "Test.Target"}]}]}]
        }]})");
    ASSERT_NE(root, nullptr);
    GameObject* sleeper = root->FindChild("Sleeper");
    GameObject* inner = root->FindChild("Sleeper/Inner");
    ASSERT_NE(inner, nullptr);

    // Only Root woke. Being disabled cost it the OnEnable line but not Awake, while Sleeper and
    // Inner have no line because their branch is inactive.
    EXPECT_THAT(journal, ElementsAre("Awake Everything on Root count=1 target=none"));
    EXPECT_FALSE(root->GetComponent<Everything>()->Enabled());
    EXPECT_FALSE(sleeper->ActiveSelf());
    // Inner's own flag is on; it is kept asleep only by Sleeper above it.
    EXPECT_TRUE(inner->ActiveSelf());
    EXPECT_FALSE(inner->ActiveInHierarchy());

    journal.clear();
    // Activating the branch delivers the postponed Awake calls, parent before child.
    sleeper->SetActive(true);
    EXPECT_THAT(journal, ElementsAre("Awake Target on Sleeper hits=0", "Awake Target on Inner hits=0"));
}

TEST_F(ObjectTreeTest, UnknownComponentTypeFailsNamingItAndCreatesNothing) {
    auto source = Parse(R"({"format": 1, "objects": [{
        "name": "Root", "components": [{"type": "Test.Everything"}],
        "children": [{"name": "Child", "components": [{"type": "Game.Missing"}]}]}]})");
    ASSERT_NE(source, nullptr);
    // Root's type is known and only the child's is missing, so a half-built Root could be left
    // behind. The counts taken here show that nothing was.
    const std::size_t liveBefore = engine::ObjectTable::LiveCount();
    const std::size_t rootsBefore = runtime.Scenes().ActiveScene().RootCount();

    auto built = engine::Instantiate(*source);

    ASSERT_FALSE(built.IsOk());
    EXPECT_THAT(built.Error(),
                HasSubstr("Hero.prefab: objects[0].children[0].components[0]: no component type \"Game.Missing\""));
    EXPECT_EQ(engine::ObjectTable::LiveCount(), liveBefore);
    EXPECT_EQ(runtime.Scenes().ActiveScene().RootCount(), rootsBefore);
    // An empty journal shows that not even Root's component woke before the failure was found.
    EXPECT_TRUE(journal.empty());
}

TEST_F(ObjectTreeTest, FieldProblemsAreReportedOncePerTemplateAndKeepTheDefault) {
    // One key the type does not have and one value of the wrong type. Parse accepts both, since it
    // does not compare fields with the component type.
    auto source = Parse(R"({"format": 1, "objects": [{"components": [{"type": "Test.Everything",
        "fields": {"cuont": 3, "count": "seven", "label": "kept"}}]}]})");
    ASSERT_NE(source, nullptr);
    // Starts after Parse, so the warnings counted below come from the two Instantiate calls.
    engine::test::LogCapture log;

    auto first = engine::Instantiate(*source);
    auto second = engine::Instantiate(*source);

    ASSERT_TRUE(first.IsOk());
    ASSERT_TRUE(second.IsOk());
    // The second instance is checked because it gets no warnings of its own: the bad value must
    // still leave count at 1, and the good label must still be applied.
    EXPECT_EQ(second.Value()->GetComponent<Everything>()->count, 1);
    EXPECT_EQ(second.Value()->GetComponent<Everything>()->label, "kept");
    const auto warnings = log.Lines(engine::LogLevel::Warning);
    // Two problems met in two instances would make four warnings if they were not limited to one
    // per template.
    ASSERT_EQ(warnings.size(), 2U) << ::testing::PrintToString(warnings);
    EXPECT_THAT(warnings,
                ::testing::UnorderedElementsAre(
                    HasSubstr("Hero.prefab: objects[0].components[0].fields.count: expected a 32-bit integer"),
                    HasSubstr("Hero.prefab: objects[0].components[0].fields.cuont: Test.Everything has no "
                              "such field")));
}

TEST_F(ObjectTreeTest, InstanceGoesUnderTheParentOrToTheActiveScene) {
    GameObject* holder = GameObject::Create("Holder");
    GameObject::Create("FirstChild", holder);
    // Has two root objects, of which Instantiate builds only the first; the name "NotBuilt" must
    // not be found afterwards.
    const char* document = R"({"format": 1, "objects": [{"name": "Hero"}, {"name": "NotBuilt"}]})";

    GameObject* child = Build(document, holder);
    GameObject* root = Build(document);

    ASSERT_NE(child, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(child->Parent(), holder);
    // FirstChild holds index 0, so the new instance is added at the end, at index 1.
    EXPECT_EQ(child->SiblingIndex(), 1U);
    EXPECT_EQ(root->Parent(), nullptr);
    EXPECT_EQ(root->GetScene(), &runtime.Scenes().ActiveScene());
    EXPECT_EQ(GameObject::Find("NotBuilt"), nullptr);
}

TEST_F(ObjectTreeTest, DocumentWithoutObjectsParsesButHasNothingToInstantiate) {
    auto source = Parse(R"({"format": 1, "objects": []})", "Empty.prefab");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->RootCount(), 0U);
    // Asking an empty template for its root name gives an empty string and not a failure.
    EXPECT_EQ(source->RootName(), "");

    auto built = engine::Instantiate(*source);

    // An empty document is valid to parse, but Instantiate must return an object, so the error
    // comes only here and names the source.
    ASSERT_FALSE(built.IsOk());
    EXPECT_THAT(built.Error(), HasSubstr("Empty.prefab"));
}

// The label names the test, and fragment must occur somewhere in the error. The json is a
// std::string because some rows are put together by the helpers below.
struct BadDocument {
    const char* label;
    std::string json;
    const char* fragment;
};

// Makes a chain of objects in which each is the only child of the one before. Nested(2) gives
// "objects": [{"children": [{"children": []}]}], so depth counts objects and the innermost has an
// empty list.
std::string Nested(int depth) {
    std::string json = R"({"format": 1, "objects": [)";
    for (int i = 0; i < depth; ++i) {
        json += R"({"children": [)";
    }
    for (int i = 0; i < depth; ++i) {
        json += "]}";
    }
    return json + "]}";
}

// Does not use the runtime fixture: parsing needs no registered types, which is why the rows can
// use a component type "T" that nothing defines.
class ObjectTreeParse : public ::testing::TestWithParam<BadDocument> {};

TEST_P(ObjectTreeParse, RejectsBadDocumentNamingSourceAndPlace) {
    const auto parsed = engine::Template::Parse(GetParam().json, "ResMgr.prefab");

    ASSERT_FALSE(parsed.IsOk());
    EXPECT_THAT(parsed.Error(), HasSubstr(GetParam().fragment));
    // The fragment alone could match anywhere, so the source name is required at the very start of
    // the message.
    EXPECT_THAT(parsed.Error(), ::testing::StartsWith("ResMgr.prefab: "));
}

// Puts the given component behind a valid one, so an error must say components[1] and a wrongly
// counted index would show.
std::string WithComponent(const std::string& component) {
    return R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "T"}, )" + component + "]}]}";
}

// Places the given JSON as the fields of the only component, so paths in errors start with
// objects[0].components[0].fields.
std::string WithFields(const std::string& fields) {
    return R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "T", "fields": )" + fields + "}]}]}";
}

// Each row breaks one rule and names the exact place. A few need explaining: the byte 0xff never
// occurs in valid UTF-8; 1e300 fits a double but not a float, whose limit is near 3.4e38; a
// repeated id is reported where it is used the second time; and an array takes its element type
// from the first element, so ["a", 2] fails at index 1.
INSTANTIATE_TEST_SUITE_P(
    Documents, ObjectTreeParse,
    ::testing::Values(
        BadDocument{"MalformedJson", R"({"format": 1, "objects": [)", "parse_error"},
        BadDocument{"EmptyText", "", "parse_error"},
        BadDocument{"InvalidUtf8", "{\"format\": 1, \"objects\": [{\"name\": \"\xff\"}]}", "parse_error"},
        BadDocument{"NotAnObject", "[1, 2]", "expected an object with \"format\" and \"objects\""},
        BadDocument{"MissingFormat", R"({"objects": []})", "format: missing"},
        BadDocument{"FutureFormat", R"({"format": 2, "objects": []})", "format: unsupported format 2"},
        BadDocument{"UnknownTopMember", R"({"format": 1, "objects": [], "extra": 0})", "extra: unknown member"},
        BadDocument{"ObjectsNotAnArray", R"({"format": 1, "objects": {}})", "objects: expected an array of objects"},
        BadDocument{"ObjectNotAnObject", R"({"format": 1, "objects": [3]})", "objects[0]: expected an object"},
        BadDocument{"MisspelledMember", R"({"format": 1, "objects": [{"chldren": []}]})",
                    "objects[0].chldren: unknown member"},
        BadDocument{"NameNotAString", R"({"format": 1, "objects": [{"name": 5}]})",
                    "objects[0].name: expected a string"},
        BadDocument{"ActiveNotABool", R"({"format": 1, "objects": [{"active": "yes"}]})",
                    "objects[0].active: expected true or false"},
        BadDocument{"ShortPosition", R"({"format": 1, "objects": [{"position": [1, 2]}]})",
                    "objects[0].position: expected an array of 3 numbers"},
        BadDocument{"PositionBeyondFloat", R"({"format": 1, "objects": [{"position": [1e300, 0, 0]}]})",
                    "objects[0].position[0]: expected a number"},
        BadDocument{"ZeroRotation", R"({"format": 1, "objects": [{"rotation": [0, 0, 0, 0]}]})",
                    "objects[0].rotation: a rotation cannot have zero length"},
        BadDocument{"EulerWithTwoAngles", R"({"format": 1, "objects": [{"rotation": {"euler": [1, 2]}}]})",
                    "objects[0].rotation.euler: expected an array of 3 numbers"},
        BadDocument{"ComponentTypeNotAString", WithComponent(R"({"type": 7})"),
                    "objects[0].components[1].type: expected a string"},
        BadDocument{"ComponentWithoutType", WithComponent(R"({"enabled": true})"),
                    "objects[0].components[1].type: expected a string"},
        BadDocument{"FieldsNotAnObject", WithComponent(R"({"type": "T", "fields": []})"),
                    "objects[0].components[1].fields: expected an object of field values"},
        BadDocument{"DuplicateId", R"({"format": 1, "objects": [{"id": "a"}, {"id": "a"}]})",
                    "objects[1].id: the id \"a\" is used twice"},
        BadDocument{"EmptyId", R"({"format": 1, "objects": [{"id": ""}]})",
                    "objects[0].id: expected a non-empty string"},
        BadDocument{"ReferenceToMissingId", WithFields(R"({"target": {"ref": "nobody"}})"),
                    "objects[0].components[0].fields.target.ref: no object or component has the id \"nobody\""},
        BadDocument{"ReferenceNotAString", WithFields(R"({"target": {"ref": 3}})"),
                    "fields.target.ref: expected the id of an object or component"},
        BadDocument{"MixedArray", WithFields(R"({"tags": ["a", 2]})"),
                    "fields.tags[1]: expected a string like the first element"},
        BadDocument{"NestedArray", WithFields(R"({"grid": [[1]]})"),
                    "fields.grid[0]: expected a number, a string, a reference"},
        BadDocument{"UnknownObjectValue", WithFields(R"({"where": {"lat": 1}})"), "fields.where: expected a colour"},
        BadDocument{"ColourPartNotANumber", WithFields(R"({"tint": {"r": 1, "g": 1, "b": "x"}})"),
                    "fields.tint.b: expected a number"},
        BadDocument{"TooDeep", Nested(200), "objects nested deeper than 128 levels"}),
    [](const auto& row) { return std::string(row.param.label); });

// 128 is the deepest nesting allowed, so this must pass, while the TooDeep row above goes well
// beyond it.
TEST(ObjectTreeParseLimits, NestingUpToTheLimitIsAccepted) {
    const auto parsed = engine::Template::Parse(Nested(128), "Deep.prefab");
    EXPECT_TRUE(parsed.IsOk()) << parsed.Error();
}

/// A live tree: Root (Everything) with Child (Target) and an inactive Sleeper (Target); Outside is a
/// separate root with a Target.
struct LiveTree {
    GameObject* root;
    GameObject* child;
    GameObject* sleeper;
    GameObject* outside;
};

// Needs a running runtime, because it creates live objects and not a template. Components are
// added before their fields are filled in, so a test that checks the journal clears it first to
// drop lines from this setup.
LiveTree MakeLiveTree() {
    LiveTree tree{};
    tree.outside = GameObject::Create("Outside");
    auto* outsideTarget = tree.outside->AddComponent<Target>();
    tree.root = GameObject::Create("Root");
    tree.root->SetLocalPosition({4, 5, 6});
    auto* fields = tree.root->AddComponent<Everything>();
    tree.child = GameObject::Create("Child", tree.root);
    auto* childTarget = tree.child->AddComponent<Target>();
    childTarget->hits = 4;
    tree.sleeper = GameObject::Create("Sleeper", tree.root);
    // Switched off before its Target is added, so that component belongs to an inactive object
    // from the start.
    tree.sleeper->SetActive(false);
    tree.sleeper->AddComponent<Target>();
    fields->count = 5;
    fields->tags = {"x", "y"};
    fields->object = tree.child;
    fields->target = childTarget;
    // Both lists mix a reference into the tree with one to Outside, in opposite order, so a copy
    // or a written document has to treat each entry separately and keep its position.
    fields->targets = {childTarget, outsideTarget};
    fields->objects = {tree.outside, tree.root};
    return tree;
}

TEST_F(ObjectTreeTest, CopyRemapsReferencesInsideTheTreeAndKeepsOutsideOnes) {
    const LiveTree tree = MakeLiveTree();
    journal.clear();

    GameObject* copy = engine::Instantiate(*tree.root);

    ASSERT_NE(copy, nullptr);
    // The suffix goes on the copied root only; the children keep their names, which is why
    // FindChild still finds "Child" below.
    EXPECT_EQ(copy->Name(), "Root(Clone)");
    EXPECT_EQ(copy->GetScene(), tree.root->GetScene());
    EXPECT_EQ(copy->Parent(), nullptr);
    EXPECT_EQ(copy->LocalPosition(), (Vector3{4, 5, 6}));
    GameObject* copiedChild = copy->FindChild("Child");
    GameObject* copiedSleeper = copy->FindChild("Sleeper");
    ASSERT_NE(copiedChild, nullptr);
    ASSERT_NE(copiedSleeper, nullptr);
    EXPECT_FALSE(copiedSleeper->ActiveSelf());

    const auto& fields = *copy->GetComponent<Everything>();
    EXPECT_EQ(fields.count, 5);
    EXPECT_THAT(fields.tags, ElementsAre("x", "y"));
    // References into the original tree must lead to the matching parts of the copy, not back to
    // the original.
    EXPECT_EQ(fields.object.Get(), copiedChild);
    EXPECT_EQ(fields.target.Get(), copiedChild->GetComponent<Target>());
    EXPECT_EQ(copiedChild->GetComponent<Target>()->hits, 4);
    ASSERT_EQ(fields.targets.size(), 2U);
    EXPECT_EQ(fields.targets[0].Get(), copiedChild->GetComponent<Target>());
    // Outside was not copied, so the reference to its Target is carried over as it is.
    EXPECT_EQ(fields.targets[1].Get(), tree.outside->GetComponent<Target>());
    ASSERT_EQ(fields.objects.size(), 2U);
    EXPECT_EQ(fields.objects[0].Get(), tree.outside);
    // The root's reference to itself must become the copy's reference to itself.
    EXPECT_EQ(fields.objects[1].Get(), copy);
    // The sleeper's copy is inactive, so only the active part woke, with its fields already copied.
    EXPECT_THAT(journal, ElementsAre("Awake Everything on Root(Clone) count=5 target=Child hits=4",
                                     "OnEnable Everything on Root(Clone)", "Awake Target on Child hits=4"));
}

TEST_F(ObjectTreeTest, CopyIsIndependentOfTheOriginal) {
    const LiveTree tree = MakeLiveTree();
    GameObject* copy = engine::Instantiate(*tree.root);
    ASSERT_NE(copy, nullptr);
    auto& copied = *copy->GetComponent<Everything>();

    copied.tags.push_back("z");
    copy->FindChild("Child")->GetComponent<Target>()->hits = 9;
    // Destroying the original exposes anything the copy still shares with it: a reference that had
    // not been moved to the copy would now be dead.
    engine::DestroyImmediate(tree.root);

    EXPECT_THAT(copied.tags, ElementsAre("x", "y", "z"));
    EXPECT_TRUE(copied.target.IsAlive());
    EXPECT_EQ(copied.target->hits, 9);
    EXPECT_EQ(copied.object.Get(), copy->FindChild("Child"));
}

TEST_F(ObjectTreeTest, CopyMadeInsideTheOriginalCopiesOnlyWhatWasThere) {
    const LiveTree tree = MakeLiveTree();

    // The new parent is the tree being copied. If the copy joined it while its children were still
    // being walked, the copy could end up containing itself.
    GameObject* copy = engine::Instantiate(*tree.root, tree.root);

    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Parent(), tree.root);
    // The original had Child and Sleeper and gains the copy as a third, while the copy holds only
    // the first two.
    EXPECT_EQ(tree.root->ChildCount(), 3U);
    EXPECT_EQ(copy->ChildCount(), 2U);
}

TEST_F(ObjectTreeTest, CopyLeavesOutComponentsOfUnregisteredTypesWithAWarning) {
    GameObject* original = GameObject::Create("Mixed");
    original->AddComponent<Unlisted>();
    original->AddComponent<Target>()->hits = 2;
    engine::test::LogCapture log;

    GameObject* copy = engine::Instantiate(*original);

    ASSERT_NE(copy, nullptr);
    // Unlisted is dropped and Target moves up to be the only component. The copy is still made,
    // with a single warning.
    ASSERT_EQ(copy->ComponentCount(), 1U);
    EXPECT_EQ(copy->GetComponent<Target>()->hits, 2);
    EXPECT_THAT(log.Lines(engine::LogLevel::Warning), ElementsAre(HasSubstr("\"Mixed\" has no registered type")));
}

TEST_F(ObjectTreeTest, WrittenTreeParsesBackIntoTheSameTree) {
    // Chosen to strain the writer: 0.1, 0.3 and 0.7 have no exact binary form, -5000000000 does
    // not fit 32 bits, one list is empty, one reference is null, and Leg has two components of the
    // same type.
    const char* document = R"({"format": 1, "objects": [{
        "name": "Hero", "position": [0.1, -2, 3.5], "rotation": {"euler": [10, 20, 30]}, "scale": [1, 2, 1],
        "components": [{"type": "Test.Everything", "fields": {
            "flag": true, "count": 12, "big": -5000000000, "speed": 0.1, "precise": 0.3, "label": "round",
            "size": [1.5, 2], "offset": [0, 0.2, 0], "tint": [0.1, 0.2, 0.3, 0.4],
            "area": {"x": 1, "y": 1, "width": 2, "height": 2}, "tags": ["p", "q"], "weights": [0.7], "numbers": [],
            "mood": 3, "object": {"ref": "arm"}, "target": {"ref": "arm"}, "targets": [null, {"ref": "leg"}],
            "objects": [{"ref": "leg"}]}}],
        "children": [
            {"name": "Arm", "id": "arm", "components": [{"type": "Test.Target", "fields": {"hits": 2}}]},
            {"name": "Leg", "id": "leg", "active": false,
             "components": [{"type": "Test.Target", "enabled": false}, {"type": "Test.Target", "fields": {"hits": 8}}]}
        ]}]})";
    GameObject* first = Build(document);
    ASSERT_NE(first, nullptr);

    const std::string written = engine::WriteTemplate(*first);
    auto reparsed = engine::Template::Parse(written, "Written.prefab");
    ASSERT_TRUE(reparsed.IsOk()) << reparsed.Error() << "\n" << written;
    auto second = engine::Instantiate(*reparsed.Value());
    ASSERT_TRUE(second.IsOk()) << second.Error();

    GameObject* copy = second.Value();
    // Writing the rebuilt tree must give the same text again. That also shows that an instance of
    // a template keeps the plain name, without the "(Clone)" a copied live object gets.
    EXPECT_EQ(engine::WriteTemplate(*copy), written);
    const auto& a = *first->GetComponent<Everything>();
    const auto& b = *copy->GetComponent<Everything>();
    EXPECT_EQ(b.flag, a.flag);
    EXPECT_EQ(b.count, a.count);
    EXPECT_EQ(b.big, a.big);
    // Compared exactly and without tolerance, so the writer has to print enough digits for the
    // same float to be read back.
    EXPECT_EQ(b.speed, a.speed);
    EXPECT_EQ(b.precise, a.precise);
    EXPECT_EQ(b.label, a.label);
    EXPECT_EQ(b.size, a.size);
    EXPECT_EQ(b.offset, a.offset);
    EXPECT_EQ(b.tint, a.tint);
    EXPECT_EQ(b.area, a.area);
    EXPECT_EQ(b.tags, a.tags);
    EXPECT_EQ(b.weights, a.weights);
    EXPECT_EQ(b.numbers, a.numbers);
    EXPECT_EQ(b.mood, a.mood);
    EXPECT_EQ(copy->LocalPosition(), first->LocalPosition());
    EXPECT_EQ(copy->LocalScale(), first->LocalScale());
    // Rotation is the one value compared with a tolerance. The parts are compared one by one, so
    // the sign must survive as well, although a quaternion and its negative stand for the same
    // rotation.
    const auto rotationA = first->LocalRotation();
    const auto rotationB = copy->LocalRotation();
    EXPECT_NEAR(rotationB.x, rotationA.x, 1e-6);
    EXPECT_NEAR(rotationB.y, rotationA.y, 1e-6);
    EXPECT_NEAR(rotationB.z, rotationA.z, 1e-6);
    EXPECT_NEAR(rotationB.w, rotationA.w, 1e-6);

    GameObject* arm = copy->FindChild("Arm");
    GameObject* leg = copy->FindChild("Leg");
    ASSERT_NE(leg, nullptr);
    EXPECT_EQ(b.object.Get(), arm);
    EXPECT_EQ(b.target.Get(), arm->GetComponent<Target>());
    ASSERT_EQ(b.targets.size(), 2U);
    EXPECT_FALSE(b.targets[0].WasSet());
    // Leg has two Targets, and the reference must still lead to the first, the disabled one, after
    // the round trip.
    EXPECT_EQ(b.targets[1].Get(), leg->ComponentAt(0));
    EXPECT_EQ(b.objects.at(0).Get(), leg);
    EXPECT_FALSE(leg->ActiveSelf());
    EXPECT_FALSE(leg->ComponentAt(0)->Enabled());
    // The second Target alone has hits 8, which shows that the two kept their order.
    EXPECT_EQ(dynamic_cast<Target&>(*leg->ComponentAt(1)).hits, 8);
}

TEST_F(ObjectTreeTest, WrittenReferenceToAnObjectOutsideTheTreeBecomesNull) {
    const LiveTree tree = MakeLiveTree();
    engine::test::LogCapture log;

    const std::string written = engine::WriteTemplate(*tree.root);

    // Only the two entries that point to Outside are reported, in the order of the fields;
    // references within the tree give no warning.
    EXPECT_THAT(log.Lines(engine::LogLevel::Warning),
                ElementsAre(HasSubstr("objects[0].components[0].fields.targets[1] refers to \"Outside\""),
                            HasSubstr("objects[0].components[0].fields.objects[0] refers to \"Outside\"")));
    auto reparsed = engine::Template::Parse(written, "Written.prefab");
    // The written text has to be acceptable to Parse, which refuses a document that refers to an
    // id it does not contain.
    ASSERT_TRUE(reparsed.IsOk()) << reparsed.Error();
    auto rebuilt = engine::Instantiate(*reparsed.Value());
    ASSERT_TRUE(rebuilt.IsOk()) << rebuilt.Error();
    const auto& fields = *rebuilt.Value()->GetComponent<Everything>();
    // The outside entry becomes null but keeps its place, so both lists keep their length and
    // objects[1] is still the root itself.
    ASSERT_EQ(fields.targets.size(), 2U);
    EXPECT_EQ(fields.targets[0].Get(), rebuilt.Value()->FindChild("Child")->GetComponent<Target>());
    EXPECT_FALSE(fields.targets[1].IsAlive());
    EXPECT_EQ(fields.objects.at(1).Get(), rebuilt.Value());
}

} // namespace
