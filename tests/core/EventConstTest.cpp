#include "core/EventConst.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct NameRow {
    std::string_view member;
    std::string_view value;
};

class EventConstNames : public ::testing::TestWithParam<NameRow> {};

// The downloaded code posts and observes these names by their text; each must read as its member name.
TEST_P(EventConstNames, ValueIsTheMemberName) {
    EXPECT_EQ(GetParam().value, GetParam().member);
}

#define GS_EVENT_ROW(name)                                                                                             \
    NameRow {                                                                                                          \
#name, EventConst::name                                                                                        \
    }

INSTANTIATE_TEST_SUITE_P(Rows, EventConstNames,
                         ::testing::Values(GS_EVENT_ROW(TapDownBlank), GS_EVENT_ROW(TapUpBlank), GS_EVENT_ROW(ChangLa),
                                           GS_EVENT_ROW(OnMapSelectViewFadeOut), GS_EVENT_ROW(FinishLogin),
                                           GS_EVENT_ROW(PlayerLvup), GS_EVENT_ROW(FightEnd), GS_EVENT_ROW(AdventureWin),
                                           GS_EVENT_ROW(GameQuit), GS_EVENT_ROW(GameStop), GS_EVENT_ROW(GameResume),
                                           GS_EVENT_ROW(MainSceneDestroy)),
                         [](const auto& rowInfo) { return std::string(rowInfo.param.member); });

#undef GS_EVENT_ROW

// The constants serve where a constant expression is needed (a `case` label, a template argument).
static_assert(EventConst::TapDownBlank == "TapDownBlank");
static_assert(EventConst::PlayerLvup == "PlayerLvup");

} // namespace
