/*
 * Exercises the notification centre through its public calls: registering handlers, posting names,
 * removing records and the timed sweep. The fixture adds a centre to a host object, and most
 * handlers write a label into one shared call log, so a test proves order and skipping by
 * comparing that log. Whether a record is still registered is read from its shared_ptr use count.
 * Registration returns the record, and the tests set priority, key, once or binding on it before
 * the post that should honour them. Parameterised suites cover ordering, removal during a post,
 * handler errors and refused registrations, and the last tests check listener identity alone.
 */
#include "core/NotificationCentre.h"

#include "core/INotificationCentre.h"
#include "core/NC_Listener.h"
#include "core/NC_Observer.h"
#include "core/Notify.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "tests/support/CallRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Centre = ::NotificationCentre;
using engine::GameObject;
using engine::LogLevel;
using engine::test::CallLog;
using engine::test::LogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::string_view kEvent = "Evt";

// A log line reduced to level and text, so that expected lines can be compared whole and a failed
// match prints readable text.
struct Described {
    LogLevel level;
    std::string text;
    friend bool operator==(const Described&, const Described&) = default;
    friend void PrintTo(const Described& line, std::ostream* out) {
        *out << engine::LevelName(line.level) << ": " << line.text;
    }
};

std::vector<Described> LinesOf(const LogCapture& capture) {
    std::vector<Described> lines;
    for (const auto& record : capture.Records()) {
        lines.push_back(Described{record.level, record.text});
    }
    return lines;
}

// Has two bases so that a pointer to the interface part holds a different address from the
// component pointer, which the last listener test depends on. The overrides are inert:
// registrations return null and the rest do nothing.
class Implements : public engine::Component, public INotificationCentre {
public:
    std::shared_ptr<NC_Observer> Add(NC_Listener, std::string_view, std::function<void()>) override { return {}; }
    std::shared_ptr<NC_Observer> Add(NC_Listener, std::string_view, std::function<void(Notify&)>) override {
        return {};
    }
    std::shared_ptr<NC_Observer> AddForView(GameObject*, std::string_view, std::function<void()>) override {
        return {};
    }
    std::shared_ptr<NC_Observer> AddForView(GameObject*, std::string_view, std::function<void(Notify&)>) override {
        return {};
    }
    void RemoveAll(NC_Listener, std::string_view) override {}
    void Remove(NC_Listener, std::string_view, std::string_view) override {}
    void Post(std::string_view) override {}
    void Post(std::string_view, Notify&) override {}
    void Post(std::string_view, std::shared_ptr<Payload>) override {}
};

// Named like the unit, so tests read NotificationCentre.<Behaviour>; the component is `Centre` here.
class NotificationCentre : public engine::test::RuntimeFixture {
protected:
    // Console logging is turned off here and back on in the destructor, because several tests
    // provoke error lines on purpose. The setting is not a member of the fixture, so leaving it
    // off would affect tests that run later.
    NotificationCentre() {
        engine::Log::SetConsoleEnabled(false);
        _host = GameObject::Create("GameMgr");
        Nc = _host->AddComponent<Centre>();
    }
    ~NotificationCentre() override { engine::Log::SetConsoleEnabled(true); }

    /// A handler that writes `label` into the call log.
    std::function<void()> Records(std::string label) {
        // The lambda holds its own copy of Calls, and what it adds still shows up in the fixture's
        // Calls, so copies of a CallLog write to one log. The label is moved in and lives as long
        // as the handler.
        return [calls = Calls, label = std::move(label)]() mutable { calls.Add(label); };
    }
    /// Whether the record is still in a list: the centre holds the only other reference.
    static bool IsListed(const std::shared_ptr<NC_Observer>& record) { return record.use_count() > 1; }

    GameObject* Host() const { return _host.Get(); }

    // A Ref rather than a raw pointer, so a test can still ask IsAlive after the component was
    // destroyed.
    engine::Ref<Centre> Nc;
    CallLog Calls;
    // Identity listeners: plain objects that are not engine objects.
    int First = 0;
    int Second = 0;

private:
    engine::Ref<GameObject> _host;
};

// --- Ordering -----------------------------------------------------------------------------------------

TEST_F(NotificationCentre, ViewHandlerRunsFirstThenOthersInRegistrationOrder) {
    GameObject* view = GameObject::Create("view");
    Nc->Add(&First, kEvent, Records("add1"));
    Nc->Add(&Second, kEvent, Records("add2"));
    // Registered last yet called first: a view registration starts at priority 80 and a plain one
    // at 100, and lower numbers run earlier.
    Nc->AddForView(view, kEvent, Records("view"));

    Nc->Post(kEvent);

    EXPECT_THAT(Calls.Entries(), ElementsAre("view", "add1", "add2"));
}

struct PriorityRow {
    std::string name;
    std::vector<int> priorities; ///< one registration per entry, labelled by its position
    std::vector<std::string> expected;
    friend void PrintTo(const PriorityRow& row, std::ostream* out) { *out << row.name; }
};

class NotificationCentreOrder : public NotificationCentre, public ::testing::WithParamInterface<PriorityRow> {};

// Each priority is set on the returned record after Add but before the only post, so the first
// sort already sees it.
TEST_P(NotificationCentreOrder, RunsByPriorityThenRegistration) {
    for (std::size_t i = 0; i < GetParam().priorities.size(); ++i) {
        Nc->Add(&First, kEvent, Records("r" + std::to_string(i)))->SetPriority(GetParam().priorities[i]);
    }
    Nc->Post(kEvent);
    EXPECT_EQ(Calls.Entries(), GetParam().expected);
}

// The last row shows both rules at once: 5, -3, 5, -3 sorts to -3 (r1), -3 (r3), 5 (r0), 5 (r2),
// so equal priorities keep their registration order and negative values are ordinary ones.
INSTANTIATE_TEST_SUITE_P(Rows, NotificationCentreOrder,
                         ::testing::Values(PriorityRow{"EqualPriorities", {100, 100, 100}, {"r0", "r1", "r2"}},
                                           PriorityRow{"LowerFirst", {100, 1, 80}, {"r1", "r2", "r0"}},
                                           PriorityRow{"NegativeAndTies", {5, -3, 5, -3}, {"r1", "r3", "r0", "r2"}}),
                         [](const auto& rowInfo) { return rowInfo.param.name; });

// Changing a priority does not by itself cause a sort. A name is sorted at a post only if its list
// was touched by a registration or removal since the last sort, so the second post still runs
// first, second.
TEST_F(NotificationCentre, PriorityChangedAfterAPostWaitsForTheNextRegistrationOrRemoval) {
    auto first = Nc->Add(&First, kEvent, Records("first"));
    auto second = Nc->Add(&Second, kEvent, Records("second"));
    Nc->Post(kEvent);
    second->PriTop();
    Nc->Post(kEvent);
    int nobody = 0;
    // The address of nobody matches no record, so nothing is removed, yet the call still makes the
    // next post sort the name again. That post is the one that runs second before first.
    Nc->RemoveAll(&nobody, kEvent);
    Nc->Post(kEvent);

    EXPECT_THAT(Calls.Entries(), ElementsAre("first", "second", "first", "second", "second", "first"));
}

TEST_F(NotificationCentre, PriorityChangedBeforeTheFirstPostCounts) {
    Nc->Add(&First, kEvent, Records("first"));
    // No post has put this name in order yet, so the sort at the first post picks up the new
    // priority.
    Nc->Add(&Second, kEvent, Records("second"))->PriUI();
    Nc->Post(kEvent);
    EXPECT_THAT(Calls.Entries(), ElementsAre("second", "first"));
}

// --- Re-entrant posts ---------------------------------------------------------------------------------

TEST_F(NotificationCentre, HandlerAddedDuringPostRunsInThatPostAfterTheOthers) {
    bool added = false;
    Nc->Add(&First, kEvent, [&] {
        Calls.Add("first");
        if (!added) {
            added = true;
            // PriTop would place this record in front, but the running post has already sorted its
            // list, so the record is met at the end of the walk. The added flag keeps later posts
            // from registering another one.
            Nc->Add(&Second, kEvent, Records("late"))->PriTop();
        }
    });
    Nc->Add(&First, kEvent, Records("second"));

    Nc->Post(kEvent);
    EXPECT_THAT(Calls.Take(), ElementsAre("first", "second", "late"));
    // The next post sorts the new record into place.
    Nc->Post(kEvent);
    EXPECT_THAT(Calls.Take(), ElementsAre("late", "first", "second"));
}

TEST_F(NotificationCentre, ManyHandlersAddedDuringOnePostAllRunInRegistrationOrder) {
    // Enough appends to move the list's storage several times while it is walked.
    constexpr int kAdded = 40;
    bool added = false;
    Nc->Add(&First, kEvent, [&] {
        Calls.Add("first");
        if (!added) {
            added = true;
            // These calls run while Post is still inside its walk and inside this very handler. A
            // walk that kept an iterator or a reference into the list's storage would be left
            // dangling once the storage moves, so the walk has to find its place again after each
            // handler.
            for (int i = 0; i < kAdded; ++i) {
                Nc->Add(&Second, kEvent, Records("late" + std::to_string(i)));
            }
        }
    });
    Nc->Add(&First, kEvent, Records("second"));

    Nc->Post(kEvent);

    std::vector<std::string> expected{"first", "second"};
    for (int i = 0; i < kAdded; ++i) {
        expected.push_back("late" + std::to_string(i));
    }
    EXPECT_THAT(Calls.Take(), ::testing::ElementsAreArray(expected));
}

TEST_F(NotificationCentre, HandlersAddedInANestedPostOfAnOrderedNameRunInTheNestedAndTheOuterPost) {
    // The name is in order, so the nested post walks the same list as the outer one while the list's
    // storage moves under both.
    constexpr int kAdded = 40;
    // Armed keeps both handlers passive during the first, sorting post. Depth lets A start a
    // nested post only from the outer level, without which it would post itself without end, and
    // lets B add its handlers only inside the nested post.
    bool armed = false;
    int depth = 0;
    Nc->Add(&First, kEvent, [&] {
        Calls.Add("A");
        if (armed && depth == 0) {
            ++depth;
            Nc->Post(kEvent);
            --depth;
        }
    });
    Nc->Add(&First, kEvent, [&] {
        Calls.Add("B");
        if (armed && depth == 1) {
            armed = false;
            for (int i = 0; i < kAdded; ++i) {
                Nc->Add(&Second, kEvent, Records("late" + std::to_string(i)));
            }
        }
    });
    Nc->Post(kEvent); // puts the name in order
    ASSERT_THAT(Calls.Take(), ElementsAre("A", "B"));
    armed = true;

    Nc->Post(kEvent);

    std::vector<std::string> late;
    for (int i = 0; i < kAdded; ++i) {
        late.push_back("late" + std::to_string(i));
    }
    // Outer A starts the nested post, which runs A, B and the 40 new handlers. The outer walk then
    // goes on with B and meets the same 40 at the end of the shared list, giving 3 + 40 + 1 + 40 =
    // 84 calls.
    std::vector<std::string> expected{"A", "A", "B"};
    expected.insert(expected.end(), late.begin(), late.end());
    expected.push_back("B");
    expected.insert(expected.end(), late.begin(), late.end());
    EXPECT_THAT(Calls.Take(), ::testing::ElementsAreArray(expected));
}

// Adding D leaves the name unsorted, so the nested post has to sort. It does so in a fresh list
// and leaves the one under the outer walk alone, since reordering that one in place could make the
// outer walk repeat or skip handlers.
TEST_F(NotificationCentre, NestedPostOfTheSameNameSortsANewListTheOuterPostDoesNotSee) {
    int depth = 0;
    bool nested = false;
    // Depth is captured by reference and read when the handler runs, so one record logs outer or
    // nested depending on the post that calls it. The name is copied, because the parameter is
    // gone by then.
    auto label = [&](std::string name) { return [&, name] { Calls.Add((depth > 1 ? "nested:" : "outer:") + name); }; };
    Nc->Add(&First, kEvent, [&] {
        Calls.Add(depth > 1 ? "nested:A" : "outer:A");
        if (!nested) {
            // Set before the nested post, which calls this handler again; otherwise each level
            // would add a record and post once more.
            nested = true;
            Nc->Add(&Second, kEvent, label("D"))->PriTop();
            ++depth;
            Nc->Post(kEvent);
            --depth;
        }
    });
    Nc->Add(&First, kEvent, label("B"));

    ++depth;
    Nc->Post(kEvent);
    --depth;

    // The nested post re-sorted (D first); the outer walk went on over its own list, where D was appended.
    EXPECT_THAT(Calls.Take(), ElementsAre("outer:A", "nested:D", "nested:A", "nested:B", "outer:B", "outer:D"));
    // No registration happens in this post, and it walks the list sorted by the nested one, so D
    // now leads.
    ++depth;
    Nc->Post(kEvent);
    --depth;
    EXPECT_THAT(Calls.Take(), ElementsAre("outer:D", "outer:A", "outer:B"));
}

TEST_F(NotificationCentre, NestedPostOfAnotherNameRunsInsideTheHandler) {
    Nc->Add(&First, "Outer", [&] {
        Calls.Add("outer.begin");
        // Post is synchronous: the handlers of the inner name have finished when it returns, which
        // puts inner between the two outer labels.
        Nc->Post("Inner");
        Calls.Add("outer.end");
    });
    Nc->Add(&First, "Inner", Records("inner"));
    Nc->Post("Outer");
    EXPECT_THAT(Calls.Entries(), ElementsAre("outer.begin", "inner", "outer.end"));
}

// A once record must be spent before its handler starts, not after it returns. Otherwise the
// nested post would call it again and recurse without end. The three always entries come from the
// nested post, the rest of the outer post and the second post.
TEST_F(NotificationCentre, OnceRecordThatPostsItsOwnNameRunsOnce) {
    Nc->Add(&First, kEvent, [&] {
          Calls.Add("once");
          Nc->Post(kEvent);
      })->SetOnce();
    Nc->Add(&Second, kEvent, Records("always"));

    Nc->Post(kEvent);
    Nc->Post(kEvent);

    EXPECT_THAT(Calls.Entries(), ElementsAre("once", "always", "always", "always"));
}

// --- Removal during a post ----------------------------------------------------------------------------

struct RemovalRow {
    std::string name;
    int removed; ///< index of the record the first handler (index 1) removes
    std::vector<std::string> firstPost;
    std::vector<std::string> secondPost;
    friend void PrintTo(const RemovalRow& row, std::ostream* out) { *out << row.name; }
};

class NotificationCentreRemoval : public NotificationCentre, public ::testing::WithParamInterface<RemovalRow> {};

// The owner is shared by the four records, so only the observer key tells them apart when one is
// removed. It is a local captured by reference, which is sound because both posts happen before
// the test returns.
TEST_P(NotificationCentreRemoval, TakesEffectAtOnceAndSkipsNobodyElse) {
    // Four records with their own observer keys; record 1 removes one of them when it runs.
    int owner = 0;
    for (int i = 0; i < 4; ++i) {
        std::function<void()> handler = Records("r" + std::to_string(i));
        if (i == 1) {
            // Logs r1 before removing, so the label is written even in the row where the handler
            // removes its own record.
            handler = [this, &owner, removed = GetParam().removed, record = Records("r1")]() mutable {
                record();
                Nc->Remove(&owner, kEvent, "k" + std::to_string(removed));
            };
        }
        Nc->Add(&owner, kEvent, handler)->SetKey("k" + std::to_string(i));
    }

    Nc->Post(kEvent);
    EXPECT_EQ(Calls.Take(), GetParam().firstPost);
    Nc->Post(kEvent);
    EXPECT_EQ(Calls.Take(), GetParam().secondPost);
}

// Earlier removes r0 after it has run; the walk must not shift and miss r2. Itself removes the
// record whose handler is executing. Later removes r2 before its turn, so even the first post
// leaves it out. In the second post, wherever r1 still runs, its Remove finds no match and changes
// nothing.
INSTANTIATE_TEST_SUITE_P(Rows, NotificationCentreRemoval,
                         ::testing::Values(RemovalRow{"Earlier", 0, {"r0", "r1", "r2", "r3"}, {"r1", "r2", "r3"}},
                                           RemovalRow{"Itself", 1, {"r0", "r1", "r2", "r3"}, {"r0", "r2", "r3"}},
                                           RemovalRow{"Later", 2, {"r0", "r1", "r3"}, {"r0", "r1", "r3"}}),
                         [](const auto& rowInfo) { return rowInfo.param.name; });

// The nested post calls first, second and added from a newly sorted list. The outer walk then
// resumes on the old list, which still contains second, so a removal has to be visible on the
// record itself and not just in the current list. Added was appended to the old list before the
// sort, so the outer post calls it too.
TEST_F(NotificationCentre, RecordRemovedByANestedPostIsNotCalledByTheOuterPost) {
    bool nested = false;
    Nc->Add(&First, kEvent, [&] {
        Calls.Add("first");
        if (!nested) {
            nested = true;
            Nc->Add(&First, kEvent, Records("added"));
            Nc->Post(kEvent); // re-sorts: the outer walk keeps the old list
            Nc->RemoveAll(&Second, kEvent);
        }
    });
    Nc->Add(&Second, kEvent, Records("second"));

    Nc->Post(kEvent);

    EXPECT_THAT(Calls.Entries(), ElementsAre("first", "first", "second", "added", "added"));
}

// Destroying the host takes the centre down while its Post is still on the stack. The walk is
// expected to carry on to the remaining handler, so what it needs must outlive the component's
// destruction.
TEST_F(NotificationCentre, HandlerMayDestroyTheCentreDuringAPost) {
    Nc->Add(&First, kEvent, [&] {
        Calls.Add("destroys");
        engine::DestroyImmediate(Host());
    });
    Nc->Add(&First, kEvent, Records("after"));

    // The raw pointer is fetched before the post and not used after it; the Ref answers whether
    // the component still exists.
    Centre* centre = Nc.Get();
    centre->Post(kEvent);

    EXPECT_FALSE(Nc.IsAlive());
    EXPECT_THAT(Calls.Entries(), ElementsAre("destroys", "after"));
}

// --- Once, enable, scene binding ----------------------------------------------------------------------

TEST_F(NotificationCentre, OnceRecordRunsAtTheFirstPostAndIsRemoved) {
    auto record = Nc->Add(&First, kEvent, Records("once"))->SetOnce();
    Nc->Post(kEvent);
    Nc->Post(kEvent);

    EXPECT_THAT(Calls.Entries(), ElementsAre("once"));
    // Removal does more than drop the list's reference: it marks the record and empties its
    // listener, which the test can still read through its own pointer.
    EXPECT_FALSE(IsListed(record));
    EXPECT_TRUE(record->WaitRemove);
    EXPECT_TRUE(record->Listener.IsEmpty());
}

// Being disabled does not postpone a once record. The first post uses it up without calling it, so
// enabling it afterwards has no effect.
TEST_F(NotificationCentre, DisabledOnceRecordIsRemovedAtTheFirstPostWithoutBeingCalled) {
    auto record = Nc->Add(&First, kEvent, Records("once"))->SetOnce()->SetEnable(false);
    Nc->Post(kEvent);
    record->SetEnable(true);
    Nc->Post(kEvent);

    EXPECT_THAT(Calls.Entries(), IsEmpty());
    EXPECT_FALSE(IsListed(record));
}

// Without SetOnce a disabled record stays listed, so it answers again from the first post after it
// is enabled.
TEST_F(NotificationCentre, DisabledRecordIsNotCalledUntilEnabledAgain) {
    auto record = Nc->Add(&First, kEvent, Records("handler"))->SetEnable(false);
    Nc->Post(kEvent);
    record->SetEnable(true);
    Nc->Post(kEvent);
    EXPECT_THAT(Calls.Entries(), ElementsAre("handler"));
}

TEST_F(NotificationCentre, InactiveViewHandlerIsSkippedButSurvives) {
    GameObject* view = GameObject::Create("view");
    auto record = Nc->AddForView(view, kEvent, Records("view"));
    view->SetActive(false);
    Nc->Post(kEvent);
    EXPECT_THAT(Calls.Take(), IsEmpty());
    // Inactive differs from destroyed: the record is passed over for this post but stays in the
    // list.
    EXPECT_TRUE(IsListed(record));

    view->SetActive(true);
    Nc->Post(kEvent);
    EXPECT_THAT(Calls.Take(), ElementsAre("view"));
}

TEST_F(NotificationCentre, ViewHandlerUnderAnInactiveParentIsSkipped) {
    GameObject* parent = GameObject::Create("parent");
    GameObject* view = GameObject::Create("view", parent);
    Nc->AddForView(view, kEvent, Records("view"));
    // The view's own flag is untouched; its activity is judged together with its parents, so
    // deactivating the parent is enough to skip the handler.
    parent->SetActive(false);
    Nc->Post(kEvent);
    EXPECT_THAT(Calls.Entries(), IsEmpty());
}

TEST_F(NotificationCentre, InactiveViewHandlerWithIgnoreDisableIsCalled) {
    GameObject* view = GameObject::Create("view");
    // Lifts the activity check for this record, which is called although its object is inactive.
    Nc->AddForView(view, kEvent, Records("view"))->SetIgnoreDisable();
    view->SetActive(false);
    Nc->Post(kEvent);
    EXPECT_THAT(Calls.Entries(), ElementsAre("view"));
}

// Unlike a disabled once record, one whose object is inactive is not used up by the post that
// skips it. The first post passes it over, the second calls and removes it, and the third finds
// nothing.
TEST_F(NotificationCentre, InactiveOnceViewRecordWaitsForItsObject) {
    GameObject* view = GameObject::Create("view");
    auto record = Nc->AddForView(view, kEvent, Records("view"))->SetOnce();
    view->SetActive(false);
    Nc->Post(kEvent);
    view->SetActive(true);
    Nc->Post(kEvent);
    Nc->Post(kEvent);
    EXPECT_THAT(Calls.Entries(), ElementsAre("view"));
    EXPECT_FALSE(IsListed(record));
}

TEST_F(NotificationCentre, RecordOfADestroyedBoundObjectIsRemovedByThePost) {
    GameObject* view = GameObject::Create("view");
    // The listener is a plain int that outlives the post, so the bound object alone decides here.
    // The other record has the same listener and no binding, and it stays.
    auto bound = Nc->Add(&First, kEvent, Records("bound"))->BindSceneObject(view);
    auto plain = Nc->Add(&First, kEvent, Records("plain"));
    engine::DestroyImmediate(view);

    Nc->Post(kEvent);

    EXPECT_THAT(Calls.Entries(), ElementsAre("plain"));
    EXPECT_FALSE(IsListed(bound));
    EXPECT_TRUE(IsListed(plain));
}

TEST_F(NotificationCentre, RecordOfADestroyedListenerIsRemovedByThePost) {
    GameObject* owner = GameObject::Create("owner");
    // No binding is needed when the listener is itself an engine object: its destruction alone
    // ends the record.
    auto record = Nc->Add(owner, kEvent, Records("owned"));
    engine::DestroyImmediate(owner);

    Nc->Post(kEvent);

    EXPECT_THAT(Calls.Entries(), IsEmpty());
    EXPECT_FALSE(IsListed(record));
}

// The centre remembers that an engine listener was alive until some object is destroyed; a listener
// destroyed after it was seen alive must still stop its record.
enum class ListenerDestroyed { BetweenPosts, ByAnEarlierHandler };

class NotificationCentreSeenListener : public NotificationCentre,
                                       public ::testing::WithParamInterface<ListenerDestroyed> {};

// Both rows first let the centre see the owner alive in two posts, then destroy it at different
// moments. The last post must not rely on that earlier finding, whether the owner died before the
// post or during it.
TEST_P(NotificationCentreSeenListener, IsNotCalledOnceDestroyed) {
    GameObject* owner = GameObject::Create("owner");
    GameObject* other = GameObject::Create("other");
    bool destroyInPost = false;
    Nc->Add(&First, kEvent, [&] {
        Calls.Add("first");
        if (destroyInPost) {
            // This handler was registered before the owner's record and has the same priority, so
            // the owner dies just ahead of its own record's turn within the same post.
            engine::DestroyImmediate(owner);
        }
    });
    auto owned = Nc->Add(owner, kEvent, Records("owned"));
    Nc->Post(kEvent);
    ASSERT_THAT(Calls.Take(), ElementsAre("first", "owned"));
    // Another object leaving changes nothing for a live listener.
    engine::DestroyImmediate(other);
    Nc->Post(kEvent);
    ASSERT_THAT(Calls.Take(), ElementsAre("first", "owned"));

    if (GetParam() == ListenerDestroyed::BetweenPosts) {
        engine::DestroyImmediate(owner);
    } else {
        destroyInPost = true;
    }
    Nc->Post(kEvent);

    EXPECT_THAT(Calls.Take(), ElementsAre("first"));
    EXPECT_FALSE(IsListed(owned));
}

INSTANTIATE_TEST_SUITE_P(Rows, NotificationCentreSeenListener,
                         ::testing::Values(ListenerDestroyed::BetweenPosts, ListenerDestroyed::ByAnEarlierHandler),
                         [](const auto& row) {
                             return row.param == ListenerDestroyed::BetweenPosts ? "BetweenPosts" : "ByAnEarlierHandler";
                         });

// --- Handler errors -----------------------------------------------------------------------------------

TEST_F(NotificationCentre, ThrowingHandlerDoesNotStopTheFollowingHandlers) {
    Nc->Add(&First, kEvent, [&] {
        Calls.Add("throws");
        throw std::runtime_error("boom");
    });
    Nc->Add(&Second, kEvent, Records("next"));
    // Created after the registrations and just before the post, so the captured lines are those of
    // the post.
    const LogCapture log;

    Nc->Post(kEvent);

    EXPECT_THAT(Calls.Entries(), ElementsAre("throws", "next"));
    // The logged text is the exception's message, then on a new line the place: which of the two
    // handler forms threw, the registration number of the record within its name, and the event
    // name.
    EXPECT_THAT(LinesOf(log),
                ElementsAre(Described{LogLevel::Error,
                                      "boom\nat NotificationCentre::Post, Action of registration 1 event Evt"}));
}

// One handler failure: which form throws, whether the thrown value is a standard exception, and
// the calls and error lines expected. Both flags may not be read alone, as throwsNonStandard
// matters just when a handler throws.
struct ErrorRow {
    std::string name;
    bool actionThrows;
    bool action2Throws;
    bool throwsNonStandard;
    std::vector<std::string> calls;
    std::vector<std::string> lines;
    friend void PrintTo(const ErrorRow& row, std::ostream* out) { *out << row.name; }
};

class NotificationCentreErrors : public NotificationCentre, public ::testing::WithParamInterface<ErrorRow> {};

TEST_P(NotificationCentreErrors, AreLoggedWithTheEventNameAndSkipOnlyWhatFollowsInTheRecord) {
    const ErrorRow& row = GetParam();
    auto raise = [&row] {
        if (row.throwsNonStandard) {
            // An int does not derive from std::exception, so there is no message to read and the
            // log is expected to say "unknown error" instead.
            throw 42;
        }
        throw std::logic_error("bad state");
    };
    auto record = Nc->Add(&First, "Game.Event", [&] {
        Calls.Add("Action");
        if (row.actionThrows) {
            raise();
        }
    });
    // Add fills one handler form, so the second is assigned on the returned record. With both set,
    // a throw in Action skips Action2 of the same record, while the next record still runs.
    record->Action2 = [&](Notify&) {
        Calls.Add("Action2");
        if (row.action2Throws) {
            raise();
        }
    };
    Nc->Add(&Second, "Game.Event", Records("next"));
    const LogCapture log;

    Nc->Post("Game.Event");

    EXPECT_EQ(Calls.Entries(), row.calls);
    EXPECT_EQ(log.Lines(LogLevel::Error), row.lines);
}

// The three flags in each row are actionThrows, action2Throws and throwsNonStandard, in that
// order. In the second row Action completes before Action2 throws, so both labels appear.
INSTANTIATE_TEST_SUITE_P(
    Rows, NotificationCentreErrors,
    ::testing::Values(ErrorRow{"InAction",
                               true,
                               false,
                               false,
                               {"Action", "next"},
                               {"bad state\nat NotificationCentre::Post, Action of registration 1 event Game.Event"}},
                      ErrorRow{"InAction2",
                               false,
                               true,
                               false,
                               {"Action", "Action2", "next"},
                               {"bad state\nat NotificationCentre::Post, Action2 of registration 1 event Game.Event"}},
                      ErrorRow{
                          "NotAStandardError",
                          true,
                          false,
                          true,
                          {"Action", "next"},
                          {"unknown error\nat NotificationCentre::Post, Action of registration 1 event Game.Event"}}),
    [](const auto& rowInfo) { return rowInfo.param.name; });

// --- Refused calls, unknown names ---------------------------------------------------------------------

TEST_F(NotificationCentre, PostOfANameNobodyRegisteredDoesNothingAndLogsNothing) {
    // A different name is registered so that the lookup fails in a centre that is not empty.
    Nc->Add(&First, "Other", Records("other"));
    const LogCapture log;
    Nc->Post("Nobody");
    Nc->Post("Nobody", std::make_shared<Payload>());
    Notify notify("x");
    Nc->Post("Nobody", notify);
    EXPECT_THAT(log.Lines(), IsEmpty());
    EXPECT_THAT(Calls.Entries(), IsEmpty());
}

struct RefusedRow {
    std::string name;
    // Takes the interface, so each row goes through the virtual calls. The handler's parameter
    // list picks the overload: a lambda without parameters converts to one std::function type, and
    // one taking Notify& to the other.
    std::function<std::shared_ptr<NC_Observer>(INotificationCentre&)> add;
    Described line;
    friend void PrintTo(const RefusedRow& row, std::ostream* out) { *out << row.name; }
};

class NotificationCentreRefused : public NotificationCentre, public ::testing::WithParamInterface<RefusedRow> {};

// A refused registration gives back null, so chaining a setter onto it would dereference a null
// pointer. Exactly one log line is expected for each refusal.
TEST_P(NotificationCentreRefused, RegistrationIsLoggedAndReturnsNull) {
    const LogCapture log;
    EXPECT_EQ(GetParam().add(*Nc), nullptr);
    EXPECT_THAT(LinesOf(log), ElementsAre(GetParam().line));
}

// Lives at namespace scope because the rows' lambdas capture nothing and cannot reach the
// fixture's own identity objects. Only its address matters.
int gIdentity = 0;
// Compared character by character with the log, spelling included. An empty name is logged as Info
// and an empty observer as Error.
const Described kNullName{LogLevel::Info, "Null name specificed for notify in Add_Internal."};
const Described kNullObserver{LogLevel::Error, "注册监听不能传空 : Evt"};

INSTANTIATE_TEST_SUITE_P(
    Rows, NotificationCentreRefused,
    ::testing::Values(
        RefusedRow{"EmptyName", [](INotificationCentre& nc) { return nc.Add(&gIdentity, "", [] {}); }, kNullName},
        RefusedRow{"EmptyNamePayloadForm",
                   [](INotificationCentre& nc) { return nc.Add(&gIdentity, "", [](Notify&) {}); }, kNullName},
        RefusedRow{"EmptyNameForView",
                   [](INotificationCentre& nc) { return nc.AddForView(GameObject::Create("v"), "", [] {}); },
                   kNullName},
        RefusedRow{"NullObserver", [](INotificationCentre& nc) { return nc.Add(nullptr, "Evt", [] {}); },
                   kNullObserver},
        RefusedRow{"NullViewPayloadForm",
                   [](INotificationCentre& nc) { return nc.AddForView(nullptr, "Evt", [](Notify&) {}); },
                   kNullObserver},
        RefusedRow{"DestroyedObserver",
                   [](INotificationCentre& nc) {
                       GameObject* gone = GameObject::Create("gone");
                       const engine::Ref<GameObject> ref(gone);
                       engine::DestroyImmediate(gone);
                       // The Ref still exists but its object is gone. The listener made from it
                       // counts as empty, so the call is refused with the same line as a null
                       // observer.
                       return nc.Add(ref, "Evt", [] {});
                   },
                   kNullObserver}),
    [](const auto& rowInfo) { return rowInfo.param.name; });

TEST_F(NotificationCentre, PostWithAnEmptyNameIsLoggedForEveryForm) {
    Nc->Add(&First, kEvent, Records("handler"));
    const LogCapture log;
    Nc->Post("");
    Nc->Post("", std::make_shared<Payload>());
    // The record already carries the name of a registered handler, yet the post is refused: the
    // name argument decides, and the record's key does not stand in for it.
    Notify notify("Evt");
    Nc->Post("", notify);
    const Described line{LogLevel::Info, "Null name sent to Post."};
    EXPECT_THAT(LinesOf(log), ElementsAre(line, line, line));
    EXPECT_THAT(Calls.Entries(), IsEmpty());
}

// --- Payloads -----------------------------------------------------------------------------------------

TEST_F(NotificationCentre, PostWithATableHandsTheTableToPayloadHandlers) {
    std::vector<std::string> seen;
    Nc->Add(&First, kEvent, [&](Notify& notify) {
        seen.push_back(notify.Key);
        // Find gives a pointer, which other tests check against null. It is dereferenced directly
        // here because the table posted below holds this key.
        seen.push_back(PayloadText(*notify.Find("msg")));
        // Posting a table involves no sender, so the Notify built for the handlers has its sender
        // unset.
        seen.push_back(notify.Sender.WasSet() ? "sender" : "no sender");
    });
    auto table = std::make_shared<Payload>();
    (*table)["msg"] = std::string("hello");

    Nc->Post(kEvent, table);

    EXPECT_THAT(seen, ElementsAre("Evt", "hello", "no sender"));
}

// A post by name alone still hands payload handlers a Notify, with the name as key and no data.
// They all get the same object, so what one handler changes is seen by the next. After the post
// only the addresses are compared, never what they point to.
TEST_F(NotificationCentre, PayloadHandlersOfOnePostShareOneRecord) {
    std::vector<const Notify*> seen;
    Nc->Add(&First, kEvent, [&](Notify& notify) { seen.push_back(&notify); });
    Nc->Add(&Second, kEvent, [&](Notify& notify) {
        seen.push_back(&notify);
        EXPECT_EQ(notify.Key, "Evt");
        EXPECT_EQ(notify.data, nullptr);
    });
    Nc->Post(kEvent);
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0], seen[1]);
}

// The caller's Notify reaches the handler by reference, not as a copy. Its key is overwritten with
// the posted name before the handler runs, and the data set by the handler is still there when
// Post returns.
TEST_F(NotificationCentre, PostedRecordGetsTheNameAndCarriesHandlerChangesBack) {
    GameObject* sender = GameObject::Create("sender");
    Nc->Add(&First, kEvent, [&](Notify& notify) {
        Calls.Add(notify.Key + " from " + notify.Sender->Name());
        notify.data = std::make_shared<Payload>();
        (*notify.data)["answer"] = 42;
    });
    Notify notify(sender, "stale key");

    Nc->Post(kEvent, notify);

    EXPECT_THAT(Calls.Entries(), ElementsAre("Evt from sender"));
    EXPECT_EQ(notify.Key, "Evt");
    ASSERT_NE(notify.Find("answer"), nullptr);
    EXPECT_EQ(PayloadText(*notify.Find("answer")), "42");
}

// Within one record the plain form runs before the payload form, although both belong to the same
// registration.
TEST_F(NotificationCentre, RecordWithBothFormsCallsActionThenAction2) {
    auto record = Nc->Add(&First, kEvent, Records("Action"));
    record->Action2 = [&](Notify&) { Calls.Add("Action2"); };
    Nc->Post(kEvent);
    EXPECT_THAT(Calls.Entries(), ElementsAre("Action", "Action2"));
}

// --- Removal ------------------------------------------------------------------------------------------

TEST_F(NotificationCentre, RemoveAllRemovesTheObserversRecordsAndOrphansOnly) {
    GameObject* gone = GameObject::Create("gone");
    auto mine1 = Nc->Add(&First, kEvent, Records("mine1"));
    auto mine2 = Nc->Add(&First, kEvent, [](Notify&) {});
    auto theirs = Nc->Add(&Second, kEvent, Records("theirs"));
    auto orphan = Nc->Add(gone, kEvent, Records("orphan"));
    auto otherName = Nc->Add(&First, "Other", Records("other"));
    engine::DestroyImmediate(gone);

    // Removal is limited to one name, so First's record under Other stays. A record whose listener
    // was destroyed goes as well, whoever registered it, while a live listener that does not match
    // is kept.
    Nc->RemoveAll(&First, kEvent);

    EXPECT_FALSE(IsListed(mine1));
    EXPECT_FALSE(IsListed(mine2));
    EXPECT_FALSE(IsListed(orphan));
    EXPECT_TRUE(IsListed(theirs));
    EXPECT_TRUE(IsListed(otherName));
}

// Both the observer and the key must match for a live record: First's records with another key or
// none stay, and so does Second's record with the same key. The record of the destroyed listener
// goes although its key is different.
TEST_F(NotificationCentre, RemoveWithAnObserverKeyRemovesOnlyRecordsWithThatKey) {
    GameObject* gone = GameObject::Create("gone");
    auto keyed = Nc->Add(&First, kEvent, Records("keyed"))->SetKey("mine");
    auto otherKey = Nc->Add(&First, kEvent, Records("otherKey"))->SetKey("yours");
    auto unkeyed = Nc->Add(&First, kEvent, Records("unkeyed"));
    auto sameKeyOtherObserver = Nc->Add(&Second, kEvent, Records("second"))->SetKey("mine");
    auto orphan = Nc->Add(gone, kEvent, Records("orphan"))->SetKey("any");
    engine::DestroyImmediate(gone);

    Nc->Remove(&First, kEvent, "mine");
    Nc->Post(kEvent);

    EXPECT_FALSE(IsListed(keyed));
    EXPECT_FALSE(IsListed(orphan));
    EXPECT_THAT(Calls.Entries(), ElementsAre("otherKey", "unkeyed", "second"));
}

TEST_F(NotificationCentre, RemoveWithAnEmptyObserverKeyRemovesAllOfTheObserver) {
    Nc->Add(&First, kEvent, Records("keyed"))->SetKey("mine");
    Nc->Add(&First, kEvent, Records("unkeyed"));
    Nc->Add(&Second, kEvent, Records("second"));
    // An empty key is not matched literally. It drops the key condition, so the keyed record goes
    // along with the unkeyed one.
    Nc->Remove(&First, kEvent, "");
    Nc->Post(kEvent);
    EXPECT_THAT(Calls.Entries(), ElementsAre("second"));
}

// Neither form treats an unknown name as an error: nothing is logged, and the observer's record
// under a known name is untouched.
TEST_F(NotificationCentre, RemoveOfAnUnknownNameDoesNothing) {
    auto record = Nc->Add(&First, kEvent, Records("handler"));
    const LogCapture log;
    Nc->RemoveAll(&First, "Unknown");
    Nc->Remove(&First, "Unknown", "key");
    EXPECT_TRUE(IsListed(record));
    EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST_F(NotificationCentre, RemoveToNakedRemovesTheObserverFromEveryName) {
    auto a = Nc->Add(&First, "A", Records("a"));
    auto b = Nc->AddForView(GameObject::Create("view"), "B", Records("b"));
    auto c = Nc->Add(&First, "C", Records("c"))->SetKey("keyed");
    auto kept = Nc->Add(&Second, "A", Records("kept"));

    // Takes no name and ignores observer keys, so First loses its records under both A and C. The
    // record under B stays because its listener is the view object, not First.
    Nc->RemoveToNaked(&First);

    EXPECT_FALSE(IsListed(a));
    EXPECT_TRUE(IsListed(b));
    EXPECT_FALSE(IsListed(c));
    EXPECT_TRUE(IsListed(kept));
}

TEST_F(NotificationCentre, RegistrationNumbersCountPerNameAndAreNeverReused) {
    auto a1 = Nc->Add(&First, "A", Records("a1"));
    auto b1 = Nc->Add(&First, "B", Records("b1"));
    // Leaves A without records. The next registration there still gets number 2, so the numbering
    // must not be derived from the list's size. B counts separately and starts at 1.
    Nc->RemoveAll(&First, "A");
    auto a2 = Nc->Add(&First, "A", Records("a2"));
    EXPECT_EQ(a1->CreateIndex, 1);
    EXPECT_EQ(b1->CreateIndex, 1);
    EXPECT_EQ(a2->CreateIndex, 2);
    EXPECT_EQ(a2->Key, "A");
    EXPECT_EQ(a2->Priority, 100);
}

// AddForView uses the object twice, as listener and as bound object, and switches on scene
// control. Only the handler form that was passed is set, so Action stays empty here.
TEST_F(NotificationCentre, ViewRegistrationIsBoundToItsObject) {
    GameObject* view = GameObject::Create("view");
    auto record = Nc->AddForView(view, kEvent, [](Notify&) {});
    EXPECT_EQ(record->Priority, 80);
    EXPECT_TRUE(record->ControlByScene);
    EXPECT_EQ(record->BoundObject.Get(), view);
    EXPECT_EQ(record->Listener, NC_Listener(view));
    EXPECT_FALSE(record->Action);
    EXPECT_TRUE(record->Action2);
}

// --- Sweep --------------------------------------------------------------------------------------------

TEST_F(NotificationCentre, SweepRunsEveryFiveSecondsOfUnscaledTimeAndRemovesDeadRecords) {
    Frame(); // first sweep, at time 0
    EXPECT_FLOAT_EQ(Nc->CleanUpTime, 5.0F);
    // Scaled time stands still from here on, so the next sweep can come due only by the unscaled
    // clock.
    Engine().GetTime().SetTimeScale(0);

    GameObject* view = GameObject::Create("view");
    GameObject* owner = GameObject::Create("owner");
    GameObject* sleeping = GameObject::Create("sleeping");
    auto bound = Nc->AddForView(view, kEvent, Records("bound"));
    auto owned = Nc->Add(owner, "Other", Records("owned"));
    auto asleep = Nc->AddForView(sleeping, kEvent, Records("asleep"));
    auto identity = Nc->Add(&First, kEvent, Records("identity"));
    sleeping->SetActive(false);
    engine::DestroyImmediate(view);
    engine::DestroyImmediate(owner);

    // One frame short of five seconds: the dead records are still listed. The following frame
    // brings the clock to exactly 5.0, which meets the due time, and the next due time becomes 5 +
    // 5 = 10.
    Frame(kFramesPerSecond * 5 - 1);
    EXPECT_LT(Engine().GetTime().UnscaledTime(), 5.0);
    EXPECT_TRUE(IsListed(bound));
    EXPECT_TRUE(IsListed(owned));

    Frame();
    EXPECT_DOUBLE_EQ(Engine().GetTime().UnscaledTime(), 5.0);
    EXPECT_FALSE(IsListed(bound));
    EXPECT_FALSE(IsListed(owned));
    // Inactive objects and plain identity listeners are not dead, so their records survive the
    // sweep.
    EXPECT_TRUE(IsListed(asleep));
    EXPECT_TRUE(IsListed(identity));
    EXPECT_FLOAT_EQ(Nc->CleanUpTime, 10.0F);
    EXPECT_THAT(Calls.Entries(), IsEmpty());
}

TEST_F(NotificationCentre, SweepRemovesARecordBoundToADestroyedObjectWhoseListenerLives) {
    // Uses up the sweep at time 0, so the record must wait for the next one, five seconds later.
    Frame();
    GameObject* view = GameObject::Create("view");
    // The listener stays alive, so the sweep has to check the bound object as well as the
    // listener.
    auto record = Nc->Add(&First, kEvent, Records("bound"))->BindSceneObject(view);
    engine::DestroyImmediate(view);
    Frame(kFramesPerSecond * 5);
    EXPECT_FALSE(IsListed(record));
}

// The sweep differs from RemoveAll, which makes the next post sort again. Here second gets top
// priority after the name was put in order, and a sweep that really removes a record still leaves
// that change without effect.
TEST_F(NotificationCentre, SweepKeepsTheOrderAsItWas) {
    GameObject* owner = GameObject::Create("owner");
    Nc->Add(&First, kEvent, Records("first"));
    auto second = Nc->Add(&Second, kEvent, Records("second"));
    auto dead = Nc->Add(owner, kEvent, Records("dead"));
    Nc->Post(kEvent);
    Calls.Take();
    second->PriTop();
    engine::DestroyImmediate(owner);

    Frame(); // sweeps, removing the dead record
    // Confirms that the sweep did remove something; without that, the unchanged order below would
    // prove nothing.
    ASSERT_FALSE(IsListed(dead));
    Nc->Post(kEvent);
    EXPECT_THAT(Calls.Take(), ElementsAre("first", "second"));
}

// --- Listeners ----------------------------------------------------------------------------------------

TEST(NC_Listener, ComparesByIdentity) {
    int a = 0;
    int b = 0;
    EXPECT_EQ(NC_Listener(&a), NC_Listener(&a));
    EXPECT_NE(NC_Listener(&a), NC_Listener(&b));
    EXPECT_TRUE(NC_Listener().IsEmpty());
    // A typed null pointer gives an empty listener, the same as one built from nothing.
    EXPECT_TRUE(NC_Listener(static_cast<int*>(nullptr)).IsEmpty());
    EXPECT_NE(NC_Listener(&a), NC_Listener());
    NC_Listener cleared(&a);
    cleared.Clear();
    EXPECT_EQ(cleared, NC_Listener());
}

class NC_ListenerEngine : public engine::test::RuntimeFixture {};

// Equality follows the object, not the raw address: the component and its interface part match
// although their pointers differ. The component and the GameObject that holds it remain two
// separate listeners.
TEST_F(NC_ListenerEngine, EngineObjectReadsEmptyOnceDestroyedAndMatchesThroughItsInterfaces) {
    GameObject* object = GameObject::Create("object");
    auto* component = object->AddComponent<Implements>();
    const INotificationCentre* asInterface = component;
    EXPECT_EQ(NC_Listener(asInterface), NC_Listener(component));
    EXPECT_NE(NC_Listener(component), NC_Listener(object));

    // The listener is const and nothing clears it, yet it turns empty once the object is
    // destroyed. Emptiness is therefore worked out at each read from whether the object still
    // lives.
    const NC_Listener listener(component);
    EXPECT_EQ(listener.Object(), component);
    EXPECT_FALSE(listener.IsEmpty());
    engine::DestroyImmediate(object);
    EXPECT_TRUE(listener.IsEmpty());
    EXPECT_EQ(listener.Object(), nullptr);
}

} // namespace
