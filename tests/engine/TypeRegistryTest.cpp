/*
 * Checks the registry that links names to component types in both directions: a name creates a
 * component, and a component gives back its name. Registration tests build their own registry, so
 * nothing carries over between them, and they look at both directions after a refusal or removal
 * to show that the two stay in step.
 */
#include "engine/TypeRegistry.h"

#include "engine/Component.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using ::testing::HasSubstr;

// Two types without members, told apart only by dynamic_cast and by the registry.
class Launcher : public engine::Component {};
class Updater : public engine::Component {};

TEST(TypeRegistry, RegisteringTheSamePairAgainSucceedsAndChangesNothing) {
    engine::TypeRegistry types;
    ASSERT_TRUE(types.Register<Launcher>("Game.Launcher").IsOk());

    EXPECT_TRUE(types.Register<Launcher>("Game.Launcher").IsOk());

    const std::unique_ptr<engine::Component> created = types.Create("Game.Launcher");
    ASSERT_NE(created, nullptr);
    EXPECT_NE(dynamic_cast<Launcher*>(created.get()), nullptr);
    EXPECT_EQ(types.NameOf(*created), "Game.Launcher");
}

// A refused registration must leave no trace: the name still creates a Launcher, and Updater stays
// without a name.
TEST(TypeRegistry, NameTakenByAnotherTypeIsRefusedAndKeepsTheFirstType) {
    engine::TypeRegistry types;
    ASSERT_TRUE(types.Register<Launcher>("Game.Launcher").IsOk());

    const engine::Status clash = types.Register<Updater>("Game.Launcher");

    ASSERT_FALSE(clash.IsOk());
    EXPECT_THAT(clash.Error(), HasSubstr("\"Game.Launcher\" is already taken"));
    EXPECT_NE(dynamic_cast<Launcher*>(types.Create("Game.Launcher").get()), nullptr);
    const Updater updater;
    EXPECT_EQ(types.NameOf(updater), "");
}

// A type has one name at a time. Otherwise NameOf would have two possible answers.
TEST(TypeRegistry, TypeRegisteredUnderAnotherNameIsRefused) {
    engine::TypeRegistry types;
    ASSERT_TRUE(types.Register<Launcher>("Game.Launcher").IsOk());

    const engine::Status second = types.Register<Launcher>("Game.Other");

    ASSERT_FALSE(second.IsOk());
    EXPECT_THAT(second.Error(), HasSubstr("already registered as \"Game.Launcher\""));
    EXPECT_FALSE(types.Contains("Game.Other"));
}

TEST(TypeRegistry, UnknownNameCreatesNothingAndUnregisteredTypeHasNoName) {
    engine::TypeRegistry types;
    ASSERT_TRUE(types.Register<Launcher>("Game.Launcher").IsOk());

    EXPECT_EQ(types.Create("Game.Updater"), nullptr);
    EXPECT_FALSE(types.Contains("Game.Updater"));
    const Updater updater;
    EXPECT_EQ(types.NameOf(updater), "");
}

// Removal has to clear the type's side as well as the name's. If the type still counted as
// registered, the second Register would be refused as in the test above.
TEST(TypeRegistry, UnregisteredTypeCanComeBackUnderANewName) {
    engine::TypeRegistry types;
    ASSERT_TRUE(types.Register<Launcher>("Game.Launcher").IsOk());

    types.Unregister("Game.Launcher");

    EXPECT_FALSE(types.Contains("Game.Launcher"));
    EXPECT_EQ(types.Create("Game.Launcher"), nullptr);
    ASSERT_TRUE(types.Register<Launcher>("Game.Hotfix.Launcher").IsOk());
    const Launcher launcher;
    EXPECT_EQ(types.NameOf(launcher), "Game.Hotfix.Launcher");
}

// NameOf returns an empty string for an unregistered type, so an empty name could not be told
// apart from no registration.
TEST(TypeRegistry, EmptyNameIsRefused) {
    engine::TypeRegistry types;
    EXPECT_FALSE(types.Register<Launcher>("").IsOk());
    const Launcher launcher;
    EXPECT_EQ(types.NameOf(launcher), "");
}

struct ShortNameRow {
    const char* label;
    const char* full;
    const char* expected;
};

class TypeRegistryShortName : public ::testing::TestWithParam<ShortNameRow> {};

TEST_P(TypeRegistryShortName, IsThePartAfterTheLastDot) {
    EXPECT_EQ(engine::TypeRegistry::ShortName(GetParam().full), GetParam().expected);
}

// Without a dot the whole name is returned. "Game." has nothing after its last dot and gives an
// empty string. The labels become test names, so they must be unique.
INSTANTIATE_TEST_SUITE_P(Names, TypeRegistryShortName,
                         ::testing::Values(ShortNameRow{"Nested", "Game.Hotfix.HotfixGameStart", "HotfixGameStart"},
                                           ShortNameRow{"NoNamespace", "GameMgr", "GameMgr"},
                                           ShortNameRow{"TrailingDot", "Game.", ""}, ShortNameRow{"Empty", "", ""}),
                         [](const auto& row) { return std::string(row.param.label); });

} // namespace
