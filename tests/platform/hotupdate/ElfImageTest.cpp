/*
 * Checks that a compiled shared object can be parsed from memory, that its exported symbols and
 * their bytes can be found, and that damaged input is refused. The tests read the module named by
 * the GS_MODULE_GOOD macro, parse it, and look symbols up through the resulting image.
 */
#include "platform/hotupdate/ElfImage.h"

#include "platform/hotupdate/ModuleAbi.h"
#include "platform/hotupdate/ModuleLoader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::hotupdate::ElfImage;
using Bytes = std::vector<std::uint8_t>;

// A path that cannot be opened gives an empty vector, not an error.
Bytes ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ElfImage, ReadsTheAbiTagAModuleWasBuiltWith) {
    const Bytes bytes = ReadFile(GS_MODULE_GOOD);
    const auto image = ElfImage::Parse(bytes);
    ASSERT_TRUE(image) << image.Error();

    const auto symbol = image->FindDynamicSymbol(platform::hotupdate::kModuleAbiSymbol);
    ASSERT_TRUE(symbol.has_value());
    EXPECT_TRUE(symbol->isData);
    const auto tag = image->SymbolBytes(*symbol);
    ASSERT_TRUE(tag) << tag.Error();
    const std::string_view text(reinterpret_cast<const char*>(tag.Value().data()), tag.Value().size());
    // The symbol covers the text's terminating zero as well, so one is added to the expected
    // value.
    EXPECT_EQ(text, std::string(platform::hotupdate::ModuleLoader::ShellAbiTag()) + '\0');
}

TEST(ElfImage, FindsOnlyWhatTheModuleDefines) {
    const Bytes bytes = ReadFile(GS_MODULE_GOOD);
    const auto image = ElfImage::Parse(bytes);
    ASSERT_TRUE(image) << image.Error();

    const auto entry = image->FindDynamicSymbol(platform::hotupdate::kModuleEntrySymbol);
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(entry->isFunction);
    // Imported from the C library, so present in the table but not defined here.
    EXPECT_FALSE(image->FindDynamicSymbol("__cxa_finalize").has_value());
    // This is the beginning of real exported names such as gameshell_module_abi, so a lookup that
    // compared only prefixes would find it.
    EXPECT_FALSE(image->FindDynamicSymbol("gameshell_module").has_value());
}

TEST(ElfImage, SymbolBytesStayInsideTheirSection) {
    const Bytes bytes = ReadFile(GS_MODULE_GOOD);
    const auto image = ElfImage::Parse(bytes);
    ASSERT_TRUE(image) << image.Error();
    auto symbol = image->FindDynamicSymbol(platform::hotupdate::kModuleAbiSymbol).value();

    // The start stays valid while the length becomes that of the whole file, more than one section
    // can hold.
    symbol.size = bytes.size();

    const auto read = image->SymbolBytes(symbol);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.Error(), "symbol gameshell_module_abi lies outside the section that holds it");
}

// Section headers sit at the end of the file, so every cut loses some of them.
TEST(ElfImage, EveryTruncationIsRefused) {
    const Bytes bytes = ReadFile(GS_MODULE_GOOD);
    // The whole file has to parse, or the loop below would pass without proving anything.
    ASSERT_TRUE(ElfImage::Parse(bytes));

    std::vector<std::size_t> accepted;
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        if (ElfImage::Parse(std::span(bytes).first(size))) {
            accepted.push_back(size);
        }
    }
    // The message is evaluated only on failure, so front() is not called on an empty vector.
    EXPECT_TRUE(accepted.empty()) << "accepted a cut to " << accepted.front() << " bytes";
}

} // namespace
