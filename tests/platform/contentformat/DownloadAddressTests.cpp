/*
 * Pins how a file name becomes a download address below a base address. A name without an
 * extension is treated as having the extension ".empty"; its last underscore then turns into a
 * folder break and ".empty" is appended, while a name with a real extension passes unchanged. The
 * second table covers the extension lookup by itself.
 */
#include "platform/contentformat/DownloadAddress.h"

#include <gtest/gtest.h>

namespace pc = platform::content;

struct AddressRow {
    const char* Name;
    std::string FileName;
    std::string Expected;
};

class DownloadAddressRule : public testing::TestWithParam<AddressRow> {};

TEST_P(DownloadAddressRule, FormsTheAddressBelowTheBase) {
    EXPECT_EQ(pc::DownloadAddress("http://cdn.example/data/dev/bundles-windows", GetParam().FileName),
              "http://cdn.example/data/dev/bundles-windows/" + GetParam().Expected);
}

// The part from the last underscore on is replaced wherever it occurs in the name: in "x_ab_ab" it
// is "_ab", and both copies become "/ab.empty". Without an underscore nothing is replaced and
// nothing appended. A name that already ends in ".empty" gets a second one, since that extension
// equals the marker for none.
INSTANTIATE_TEST_SUITE_P(
    Rows, DownloadAddressRule,
    testing::Values(AddressRow{"StemAndLastPartGoIntoAFolder", "zpak_ui", "zpak/ui.empty"},
                    AddressRow{"SameNameWithExtensionIsUnchanged", "zpak_ui.bundle", "zpak_ui.bundle"},
                    AddressRow{"VersionFileIsUnchanged", "versions_dev_windows.json", "versions_dev_windows.json"},
                    AddressRow{"OnlyTheLastPartMoves", "ui_common_atlas", "ui_common/atlas.empty"},
                    AddressRow{"EveryOccurrenceIsReplaced", "x_ab_ab", "x/ab.empty/ab.empty"},
                    AddressRow{"NoUnderscoreStaysAsIs", "GameMain", "GameMain"},
                    AddressRow{"TrailingDotCountsAsNoExtension", "a_b.", "a/b..empty"},
                    AddressRow{"LiteralEmptyExtensionCountsAsNone", "p_q.empty", "p/q.empty.empty"},
                    AddressRow{"EmptyExtensionComparedWithoutCase", "a_b.EMPTY", "a/b.EMPTY.empty"},
                    AddressRow{"DotInAnEarlierSegmentIsNoExtension", "v1.2/pak_ui", "v1.2/pak/ui.empty"}),
    [](const testing::TestParamInfo<AddressRow>& row) { return row.param.Name; });

struct ExtensionRow {
    const char* Name;
    std::string FileName;
    std::string Expected;
};

class ExtensionOrEmpty : public testing::TestWithParam<ExtensionRow> {};

TEST_P(ExtensionOrEmpty, IsTheLastSegmentsExtensionWithItsDot) {
    EXPECT_EQ(pc::GetExtensionOrEmpty(GetParam().FileName), GetParam().Expected);
}

// The marker ".empty" also stands for a trailing dot. A leading dot does start an extension here,
// unlike in AssetInfoFromPath, and dots in folder names don't count.
INSTANTIATE_TEST_SUITE_P(Rows, ExtensionOrEmpty,
                         testing::Values(ExtensionRow{"NoDot", "zpak_ui", ".empty"},
                                         ExtensionRow{"DotAndLetters", "versions.json", ".json"},
                                         ExtensionRow{"LastDotWins", "a.tar.gz", ".gz"},
                                         ExtensionRow{"TrailingDot", "name.", ".empty"},
                                         ExtensionRow{"LeadingDot", ".txt", ".txt"},
                                         ExtensionRow{"DotInFolderOnly", "dir.v2/name", ".empty"}),
                         [](const testing::TestParamInfo<ExtensionRow>& row) { return row.param.Name; });
