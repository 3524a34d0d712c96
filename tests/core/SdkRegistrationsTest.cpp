/*
 * Checks that a registration table runs a single time and that its results land in the kind lists
 * of GameMgr. Both classes keep static state shared by the whole process, so the fixture resets
 * them before and after a test. The callbacks register one SDK apiece.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/GameMgr.h"
#include "core/SdkRegistrations.h"

namespace {

class Marker : public engine::Component {};

void RegisterAnalytics() { GameMgr::Register(GameSDKType::Statistic, SDKType::Of<Marker>("Analytics")); }
void RegisterPublisher() { GameMgr::Register(GameSDKType::Login, SDKType::Of<Marker>("Publisher")); }
void RegisterToast() { GameMgr::Register(GameSDKType::WhatTheFuck, SDKType::Of<Marker>("Toast")); }

class SdkRegistrationsTest : public ::testing::Test {
protected:
    SdkRegistrationsTest() {
        GameMgr::ResetClassState();
        SdkRegistrations::ResetClassState();
    }
    ~SdkRegistrationsTest() override {
        GameMgr::ResetClassState();
        SdkRegistrations::ResetClassState();
    }
};

TEST_F(SdkRegistrationsTest, RunOnceInTableOrderAndAppendNewKindsLast) {
    const std::vector<SdkRegistrations::Registration> table = {
        {"Analytics.Main", RegisterAnalytics}, {"Publisher.Main", RegisterPublisher}, {"Toast.Register", RegisterToast}};
    EXPECT_TRUE(SdkRegistrations::RunOnce(table));
    EXPECT_FALSE(SdkRegistrations::RunOnce(table));
    const SDKDictionary& dic = GameMgr::SDKDic();
    ASSERT_EQ(dic.size(), 5U) << "four kinds from class initialisation, the miscellaneous kind added on first use";
    // Statistic sits at 2 and Login at 1 although Analytics registers first: kinds already present
    // keep their place, and a kind not yet there is appended, here at index 4.
    EXPECT_EQ(dic[2].first, GameSDKType::Statistic);
    ASSERT_EQ(dic[2].second.size(), 1U) << "a second run registered nothing";
    EXPECT_EQ(dic[1].second[0].Name, "Publisher");
    EXPECT_EQ(dic[4].first, GameSDKType::WhatTheFuck);
    EXPECT_EQ(dic[4].second[0].ShortName(), "Toast");
}

} // namespace
