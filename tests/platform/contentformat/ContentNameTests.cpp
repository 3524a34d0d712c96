/*
 * Checks the rule for names of bundles and assets: a relative path of limited length from a
 * restricted character set, with no empty, "." or ".." segment. One table of names runs through a
 * parameterized test, and a refusal has to begin with the label the caller passed, which tells
 * what kind of name failed.
 */
#include "platform/contentformat/ContentName.h"

#include <gtest/gtest.h>

namespace pc = platform::content;

struct NameRow {
    const char* Name;
    std::string Text;
    bool Valid;
};

class ContentNameCheck : public testing::TestWithParam<NameRow> {};

TEST_P(ContentNameCheck, AcceptsOnlySafeRelativeNames) {
    auto checked = pc::CheckContentName(GetParam().Text, "bundle name");
    EXPECT_EQ(checked.IsOk(), GetParam().Valid) << checked.Error();
    if (!GetParam().Valid) {
        EXPECT_EQ(checked.Error().rfind("bundle name", 0), 0u) << checked.Error();
    }
}

// The NUL row passes its length, because a plain literal would end at the NUL and become just "a".
// The last two rows fix the limit at 255 characters for the name.
INSTANTIATE_TEST_SUITE_P(
    Rows, ContentNameCheck,
    testing::Values(NameRow{"PlainBundle", "zpak_ui", true}, NameRow{"ProjectPath", "Assets/zPak/UI/Login.prefab", true},
                    NameRow{"DotsInFileName", "a.b.c-d_e", true}, NameRow{"LeadingDotFile", "dir/.hidden", true},
                    NameRow{"Empty", "", false}, NameRow{"Absolute", "/etc/passwd", false},
                    NameRow{"ParentSegment", "a/../b", false}, NameRow{"OnlyParent", "..", false},
                    NameRow{"CurrentSegment", "a/./b", false}, NameRow{"Backslash", "a\\b", false},
                    NameRow{"DoubleSlash", "a//b", false}, NameRow{"TrailingSlash", "a/", false},
                    NameRow{"Space", "a b", false}, NameRow{"Colon", "C:x", false}, NameRow{"Percent", "a%2e", false},
                    NameRow{"NonAscii", "d\xc3\xa9j\xc3\xa0", false}, NameRow{"NulByte", std::string("a\0b", 3), false},
                    NameRow{"LongestAllowed", std::string(255, 'a'), true},
                    NameRow{"TooLong", std::string(256, 'a'), false}),
    [](const testing::TestParamInfo<NameRow>& row) { return row.param.Name; });

TEST(ContentNameCheck, ErrorQuotesTheNameWithUnprintableBytesEscaped) {
    auto checked = pc::CheckContentName(std::string("a\nb"), "asset path");
    ASSERT_FALSE(checked);
    // The newline is shown as \x0a; the b after it is the name's own last letter.
    EXPECT_NE(checked.Error().find("asset path \"a\\x0ab\""), std::string::npos) << checked.Error();
}
