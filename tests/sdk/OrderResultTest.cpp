/*
 * Checks that an order result survives JSON in both directions and that bad input comes back as an
 * error value.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "sdk/OrderResult.h"

namespace sdktest {
namespace {

using ::testing::HasSubstr;

TEST(OrderResult, JsonUsesTheFieldNamesBothWays) {
    // The unknown member "extra" is ignored, even though it is a number among strings.
    const auto parsed = OrderResult::FromJson(R"({"transid":"t-1","code":"0","errmsg":"","extra":5})");
    ASSERT_TRUE(parsed) << parsed.Error();
    EXPECT_EQ(parsed->transid, "t-1");
    EXPECT_EQ(parsed->code, "0");

    const auto again = OrderResult::FromJson(parsed->ToJson());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->transid, "t-1");
    EXPECT_EQ(again->code, "0");
    EXPECT_EQ(again->errmsg, "");
}

TEST(OrderResult, MemberOfAnotherTypeIsAnErrorNamingIt) {
    // Here code is the number 0 instead of the string "0"; it is rejected, not converted.
    const auto parsed = OrderResult::FromJson(R"({"transid":"t-1","code":0})");

    ASSERT_FALSE(parsed);
    EXPECT_THAT(parsed.Error(), HasSubstr("\"code\""));
}

TEST(OrderResult, MalformedTextIsAnError) { EXPECT_FALSE(OrderResult::FromJson("{transid")); }

} // namespace
} // namespace sdktest
