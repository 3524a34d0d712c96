/*
 * Checks the textual form of generated GUIDs and that a thousand of them hold no repeat.
 */
#include "launcher/Guid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The fixed 4 is the UUID version digit, and [89ab] holds the two variant bits.
TEST(Guid, NewGuidIsAHyphenatedLowercaseVersionFourUuid) {
    for (int i = 0; i < 64; ++i) {
        const std::string guid = Game::Guid::NewGuid();
        EXPECT_THAT(guid,
                    ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    }
}

TEST(Guid, NewGuidsDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        seen.insert(Game::Guid::NewGuid());
    }
    EXPECT_EQ(seen.size(), 1000U);
}

} // namespace
