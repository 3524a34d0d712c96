/*
 * Checks the conversion of text from logical order, as typed and stored, to visual order, as drawn
 * from left to right. Each row is built from hand-reversed words, so the expected values do not
 * depend on the code under test.
 */
#include "platform/l10n/RightToLeft.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::l10n {
namespace {

// "مرحبا" (hello) and "السعر" (the price), "دينار" (dinar) in logical order, and the same letters in
// visual order, reversed by hand.
const std::string kHello = "\u0645\u0631\u062D\u0628\u0627";
const std::string kHelloVisual = "\u0627\u0628\u062D\u0631\u0645";
const std::string kPrice = "\u0627\u0644\u0633\u0639\u0631";
const std::string kPriceVisual = "\u0631\u0639\u0633\u0644\u0627";
const std::string kDinar = "\u062F\u064A\u0646\u0627\u0631";
const std::string kDinarVisual = "\u0631\u0627\u0646\u064A\u062F";

struct BidiCase {
    std::string name;
    std::string logical;
    std::string visual;
};

class RightToLeftFix : public ::testing::TestWithParam<BidiCase> {};

TEST_P(RightToLeftFix, ReordersLogicalIntoVisualOrder) {
    EXPECT_EQ(RightToLeft::Fix(GetParam().logical), GetParam().visual);
}

// The first two rows give the same result because a line takes its direction from its start: one
// runs from the right, the other from the left. Reversal alone would turn "(" and ")" around, so
// brackets are mirrored, which also keeps "{0}" intact. Real line breaks and the two characters
// "\n" both split the text, and each line is reordered by itself, so lines never swap places.
INSTANTIATE_TEST_SUITE_P(
    RightToLeft, RightToLeftFix,
    ::testing::Values(BidiCase{"ArabicThenLatin", kHello + " abc", "abc " + kHelloVisual},
                      BidiCase{"LatinThenArabic", "abc " + kHello, "abc " + kHelloVisual},
                      BidiCase{"NumberKeepsItsDigitOrder", kPrice + " 100 " + kDinar,
                               kDinarVisual + " 100 " + kPriceVisual},
                      BidiCase{"BracketsAreMirrored", "(" + kHello + ")", "(" + kHelloVisual + ")"},
                      BidiCase{"EscapedLineBreakSplitsLines", kHello + "\\nabc " + kDinar,
                               kHelloVisual + "\\nabc " + kDinarVisual},
                      BidiCase{"RealLineBreakKeepsLineOrder", kHello + "\n" + kDinar,
                               kHelloVisual + "\n" + kDinarVisual},
                      BidiCase{"PlaceholderStaysReadable", kPrice + " {0}", "{0} " + kPriceVisual},
                      BidiCase{"LatinOnlyIsUnchanged", "Version 1.2", "Version 1.2"},
                      BidiCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<BidiCase>& row) { return row.param.name; });

// The byte 0xFF cannot occur in UTF-8. It is replaced alone, and the valid text before it
// survives.
TEST(RightToLeft, InvalidUtf8BecomesReplacementCharacter) {
    EXPECT_EQ(RightToLeft::Fix("a\xFF"), "a\uFFFD");
}

// Languages are given by their English names, the form the tables use for their columns.
TEST(RightToLeft, KnowsWhichLanguagesAreWrittenRightToLeft) {
    EXPECT_TRUE(RightToLeft::IsRightToLeftLanguage("Arabic"));
    EXPECT_TRUE(RightToLeft::IsRightToLeftLanguage("Hebrew"));
    EXPECT_FALSE(RightToLeft::IsRightToLeftLanguage("English"));
    EXPECT_FALSE(RightToLeft::IsRightToLeftLanguage("Chinese (Simplified)"));
}

} // namespace
} // namespace platform::l10n
