/*
 * Checks how objects, components and the references to them behave in a running engine: reference
 * lifetime, sibling order, placement, activity, lookup, scene membership and destruction.
 * RuntimeFixture supplies the engine, and the tests build small trees with GameObject::Create and
 * inspect them directly. DestroyImmediate takes effect at once, whereas Destroy is followed by a
 * Frame call before its result is checked.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "tests/support/RuntimeFixture.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;

// Two empty types that differ in nothing but their type, so a lookup for one can be seen to pass
// over the other.
class Marker : public Component {};
class OtherMarker : public Component {};

class ObjectModel : public RuntimeFixture {};

std::vector<std::string> ChildNames(const GameObject& parent) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < parent.ChildCount(); ++i) {
        names.push_back(parent.Child(i)->Name());
    }
    return names;
}

// Compares with a tolerance because a rotation by 90 degrees goes through floating-point
// arithmetic and does not give exact zeros and ones.
void ExpectNear(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4);
    EXPECT_NEAR(actual.y, expected.y, 1e-4);
    EXPECT_NEAR(actual.z, expected.z, 1e-4);
}

TEST_F(ObjectModel, RefsReadEmptyAfterDestructionAndNeverReachALaterObject) {
    GameObject* first = GameObject::Create("first");
    auto* marker = first->AddComponent<Marker>();
    const Ref<GameObject> objectRef(first);
    const Ref<Marker> componentRef(marker);
    // Converting a ref to the base type must keep it following the same component, so it goes
    // empty together with componentRef.
    const Ref<Component> widened = componentRef;
    DestroyImmediate(first);
    EXPECT_FALSE(objectRef);
    EXPECT_EQ(componentRef.Get(), nullptr);
    EXPECT_FALSE(widened.IsAlive());
    // WasSet stays true after the object's death, which tells a ref whose object is gone from one
    // that never had any.
    EXPECT_TRUE(objectRef.WasSet());

    // The freed slots are taken by new objects; the old refs must not see them.
    GameObject* second = GameObject::Create("second");
    second->AddComponent<Marker>();
    EXPECT_FALSE(objectRef.IsAlive());
    EXPECT_FALSE(componentRef.IsAlive());
    EXPECT_NE(Ref<GameObject>(second), objectRef);
}

TEST_F(ObjectModel, InterfaceRefFollowsItsObject) {
    struct Speaker {
        virtual ~Speaker() = default;
        virtual int Say() = 0;
    };
    struct Talker : Component, Speaker {
        int Say() override { return 7; }
    };
    GameObject* object = GameObject::Create("talker");
    auto* talker = object->AddComponent<Talker>();
    // Speaker is not a Component, so talker is passed twice: as the interface to call and as the
    // component whose life the ref follows.
    const auto ref = Ref<Speaker>::FromInterface(talker, talker);
    EXPECT_EQ(ref->Say(), 7);
    DestroyImmediate(object);
    EXPECT_EQ(ref.Get(), nullptr);
}

TEST_F(ObjectModel, InstanceIdsAreUnique) {
    EXPECT_NE(GameObject::Create("a")->InstanceId(), GameObject::Create("b")->InstanceId());
}

TEST_F(ObjectModel, SiblingOrderCanBeChanged) {
    GameObject* parent = GameObject::Create("parent");
    GameObject::Create("a", parent);
    GameObject::Create("b", parent);
    GameObject* c = GameObject::Create("c", parent);
    c->SetAsFirstSibling();
    EXPECT_THAT(ChildNames(*parent), ElementsAre("c", "a", "b"));
    // The index is the place c ends up in: taking c out of "c, a, b" leaves "a, b", and putting it
    // back at 1 gives "a, c, b".
    c->SetSiblingIndex(1);
    EXPECT_THAT(ChildNames(*parent), ElementsAre("a", "c", "b"));
    c->SetAsLastSibling();
    EXPECT_THAT(ChildNames(*parent), ElementsAre("a", "b", "c"));
    EXPECT_EQ(c->SiblingIndex(), 2U);
}

TEST_F(ObjectModel, ReparentingKeepsWorldPlacementOnlyWhenAsked) {
    GameObject* parent = GameObject::Create("parent");
    parent->SetLocalPosition({10, 0, 0});
    parent->SetLocalScale({2, 2, 2});
    parent->SetLocalRotation(Quaternion::Euler(0, 0, 90));

    GameObject* kept = GameObject::Create("kept");
    kept->SetLocalPosition({1, 2, 3});
    // Keeping the world position means a new local one: (1,2,3) less (10,0,0) is (-9,2,3), turned
    // back a quarter it is (2,9,3), and halved (1,4.5,1.5). The local scale becomes 0.5 in the
    // same way.
    kept->SetParent(parent, true);
    ExpectNear(kept->Position(), {1, 2, 3});
    ExpectNear(kept->LossyScale(), {1, 1, 1});

    GameObject* local = GameObject::Create("local");
    local->SetLocalPosition({1, 0, 0});
    local->SetParent(parent, false);
    ExpectNear(local->LocalPosition(), {1, 0, 0});
    // Scaled by 2 and turned a quarter about z: (1,0,0) becomes (0,2,0) from the parent's origin.
    ExpectNear(local->Position(), {10, 2, 0});

    // Without a parent, local and world placement are the same, so (10,2,0) has to become the
    // local position.
    local->SetParent(nullptr, true);
    EXPECT_EQ(local->Parent(), nullptr);
    ExpectNear(local->Position(), {10, 2, 0});
}

TEST_F(ObjectModel, ReparentingUnderADescendantIsRefused) {
    GameObject* parent = GameObject::Create("parent");
    GameObject* child = GameObject::Create("child", parent);
    // Accepting this would close a loop of parents. The call leaves both links as they were.
    parent->SetParent(child);
    EXPECT_EQ(parent->Parent(), nullptr);
    EXPECT_EQ(child->Parent(), parent);
}

TEST_F(ObjectModel, ActiveInHierarchyFollowsParents) {
    GameObject* root = GameObject::Create("root");
    GameObject* child = GameObject::Create("child", root);
    root->SetActive(false);
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_FALSE(child->ActiveInHierarchy());
    GameObject* other = GameObject::Create("other");
    // The child's own flag is not touched; moving below an active parent is enough to make it
    // active.
    child->SetParent(other);
    EXPECT_TRUE(child->ActiveInHierarchy());
}

TEST_F(ObjectModel, FindsComponentsInParentsAndChildren) {
    GameObject* root = GameObject::Create("root");
    auto* rootMarker = root->AddComponent<Marker>();
    GameObject* middle = GameObject::Create("middle", root);
    GameObject* leaf = GameObject::Create("leaf", middle);
    auto* leafMarker = leaf->AddComponent<Marker>();
    leaf->AddComponent<OtherMarker>();

    // The search starts at the object itself, so leaf finds its own Marker before root's, while
    // middle has none and goes on upwards.
    EXPECT_EQ(leaf->GetComponentInParent<Marker>(), leafMarker);
    EXPECT_EQ(middle->GetComponentInParent<Marker>(), rootMarker);
    EXPECT_EQ(middle->GetComponentInChildren<OtherMarker>(), leaf->GetComponent<OtherMarker>());
    EXPECT_EQ(root->GetComponentsInChildren<Marker>().size(), 2U);

    // From here on, searches pass over leaf unless they are given true. The upward search from
    // leaf then skips its own Marker and ends at root's.
    leaf->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<OtherMarker>(), nullptr);
    EXPECT_NE(root->GetComponentInChildren<OtherMarker>(true), nullptr);
    EXPECT_EQ(root->GetComponentsInChildren<Marker>().size(), 1U);
    EXPECT_EQ(root->GetComponentsInChildren<Marker>(true).size(), 2U);
    EXPECT_EQ(leaf->GetComponentInParent<Marker>(), rootMarker);
    EXPECT_EQ(leaf->GetComponentInParent<Marker>(true), leafMarker);
}

TEST_F(ObjectModel, FindsObjectsByNameAndPath) {
    GameObject* root = GameObject::Create("root");
    GameObject* panel = GameObject::Create("Panel", root);
    GameObject* button = GameObject::Create("Button", panel);
    // The path is relative to root, so root's own name is not part of it.
    EXPECT_EQ(root->FindChild("Panel/Button"), button);
    EXPECT_EQ(root->FindChild("Panel/Missing"), nullptr);
    EXPECT_EQ(GameObject::Find("Button"), button);
    panel->SetActive(false);
    EXPECT_EQ(GameObject::Find("Button"), nullptr) << "only active objects are found by name";
    EXPECT_EQ(root->FindChild("Panel/Button"), button) << "paths reach inactive children";
}

TEST_F(ObjectModel, ObjectsBelongToTheActiveSceneAndMoveWithTheirParent) {
    GameObject* root = GameObject::Create("root");
    EXPECT_EQ(root->GetScene(), &Engine().Scenes().ActiveScene());
    DontDestroyOnLoad(root);
    EXPECT_EQ(root->GetScene(), &Engine().Scenes().SurvivorScene());
    GameObject* child = GameObject::Create("child");
    // The child was created after root had moved, so it changes scene only through this call.
    child->SetParent(root);
    EXPECT_EQ(child->GetScene(), root->GetScene());
}

TEST_F(ObjectModel, ChildOfAnObjectBeingDestroyedGoesWithIt) {
    GameObject* root = GameObject::Create("root");
    Destroy(root);
    // The child is added after Destroy was called, so it must be caught when the destruction is
    // carried out. A Ref is used because a plain pointer would dangle after the frame.
    const Ref<GameObject> late(GameObject::Create("late", root));
    Frame();
    EXPECT_FALSE(late.IsAlive());
}

} // namespace
} // namespace engine::test
