#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

/// The hash by which the asset name table files a key: the hash of the key's last path segment (what
/// follows its last "/"). A record's name and short path end in the same segment, and its full path in
/// that segment with the extension after it (`Concatenated`), so a record's keys are hashed from one
/// reading of its name.
///
/// Segments of up to 32 bytes (nearly all) are mixed as four words of 8 bytes, the bytes past their
/// end zeroed, without a branch that depends on their size: names of every size then cost the same,
/// and the processor never mispredicts one. The words are plain scalars, never an array: the compiler
/// would keep an array in memory and copy it in pieces that the processor cannot forward to the loads
/// after them. Inline, as a table's load runs this for every record.
class AssetInfoKeyHash {
public:
    /// The bytes a segment of up to `kWordsSize` is mixed as, its size, and whether a byte of it is "/".
    struct Words {
        std::uint64_t first;
        std::uint64_t second;
        std::uint64_t third;
        std::uint64_t fourth;
        std::size_t size;
        bool hasSlash;
    };

    /// Sizes up to this are mixed as `Words`.
    static constexpr std::size_t kWordsSize = 32;
    /// The most bytes `Concatenated` appends.
    static constexpr std::size_t kMaxAppended = 8;
    /// Bytes that `LoadPadded` reads, whatever the size.
    static constexpr std::size_t kPaddedRead = 32;

    /// The words of the `size` bytes at `text` (at most `kWordsSize`), read as `kPaddedRead` bytes: at
    /// least so many must be readable there, such as in a text with the JSON reader's padding after it.
    static Words LoadPadded(const char* text, std::size_t size) {
        return WordsOf(WordOf(text, size, 0), WordOf(text, size, 1), WordOf(text, size, 2), WordOf(text, size, 3), size);
    }

    /// The words of `text` (at most `kWordsSize` bytes), reading only its own bytes: for a text that
    /// is not known to have readable bytes after it, such as a key looked up.
    static Words Load(std::string_view text) {
        const char* at = text.data();
        const std::size_t size = text.size();
        if (size < 8) {
            std::uint64_t word = 0;
            if (size > 0) {
                std::memcpy(&word, at, size);
            }
            return WordsOf(word, 0, 0, 0, size);
        }
        // Whole words where they fit; the part of a word at the end taken from the text's last 8
        // bytes, moved down.
        const std::uint64_t last = Load64(at + size - 8);
        const auto wordAt = [at, size, last](std::size_t index) -> std::uint64_t {
            const std::size_t before = 8 * index;
            if (before + 8 <= size) {
                return Load64(at + before);
            }
            return before < size ? last >> (8 * (before + 8 - size)) : 0;
        };
        return WordsOf(wordAt(0), wordAt(1), wordAt(2), wordAt(3), size);
    }

    /// The words of `head` followed by a `tail` of at most `kMaxAppended` bytes (an extension after a
    /// name), whose sizes add up to at most `kWordsSize`.
    static Words Concatenated(const Words& head, const Words& tail) {
        const std::size_t at = head.size / 8;
        const auto bits = static_cast<unsigned>(8 * (head.size % 8));
        // The tail's low bytes go into the word the head ends in, its other bytes into the next;
        // shifting by 64 - bits in two steps keeps each shift under 64 when bits is 0 (and nothing
        // carries then).
        const std::uint64_t low = tail.first << bits;
        const std::uint64_t high = (tail.first >> 1) >> (63 - bits);
        const auto part = [at, low, high](std::size_t index) {
            return (at == index ? low : 0) | (at + 1 == index ? high : 0);
        };
        return Words{head.first | part(0), head.second | part(1), head.third | part(2), head.fourth | part(3),
                     head.size + tail.size, head.hasSlash || tail.hasSlash};
    }

    /// The hash of a segment of up to `kWordsSize` bytes.
    static std::uint64_t Segment(const Words& words) {
        return Mix(words.first, words.second, words.third, words.fourth, words.size);
    }

    /// The hash of a segment of any size.
    static std::uint64_t Segment(std::string_view segment) {
        if (segment.size() <= kWordsSize) {
            return Segment(Load(segment));
        }
        // Longer ones 32 bytes at a time; the last 32 overlap the bytes before them.
        std::uint64_t seed = segment.size();
        std::size_t at = 0;
        for (; segment.size() - at > kWordsSize; at += kWordsSize) {
            seed = MixAt(segment.data() + at, seed);
        }
        return MixAt(segment.data() + segment.size() - kWordsSize, seed);
    }

    /// The hash of `key`: that of its last segment.
    static std::uint64_t OfKey(std::string_view key) { return Segment(LastSegment(key)); }

    /// The part of `text` after its last "/" (all of it without one).
    static std::string_view LastSegment(std::string_view text) {
        const std::size_t slash = text.rfind('/');
        return slash == std::string_view::npos ? text : text.substr(slash + 1);
    }

private:
    /// The words given, with the bytes past `size` zero (which are not "/").
    static Words WordsOf(std::uint64_t first, std::uint64_t second, std::uint64_t third, std::uint64_t fourth,
                         std::size_t size) {
        constexpr std::uint64_t kSlashes = 0x2F2F2F2F2F2F2F2FULL;
        const std::uint64_t slashes = ZeroBytes(first ^ kSlashes) | ZeroBytes(second ^ kSlashes) |
                                      ZeroBytes(third ^ kSlashes) | ZeroBytes(fourth ^ kSlashes);
        return Words{first, second, third, fourth, size, slashes != 0};
    }

    static std::uint64_t Load64(const char* at) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        return word;
    }

    /// Word `index` of the `size` bytes at `text`, its bytes past the text zeroed.
    static std::uint64_t WordOf(const char* text, std::size_t size, std::size_t index) {
        const std::size_t before = 8 * index;
        const std::size_t kept = size <= before ? 0 : size - before >= 8 ? 8 : size - before;
        const std::uint64_t mask = kept == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * kept)) - 1;
        return Load64(text + before) & mask;
    }

    /// The high bit of every zero byte of `word`.
    static std::uint64_t ZeroBytes(std::uint64_t word) {
        constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7FULL;
        return ~(((word & kLows) + kLows) | word) & ~kLows;
    }

    /// Multiplies to 128 bits and folds the halves.
    static std::uint64_t Fold(std::uint64_t left, std::uint64_t right) {
        __extension__ using Wide = unsigned __int128;
        const Wide product = static_cast<Wide>(left) * right;
        return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
    }

    /// Four words and a seed: two products that do not wait for each other.
    static std::uint64_t Mix(std::uint64_t first, std::uint64_t second, std::uint64_t third, std::uint64_t fourth,
                             std::uint64_t seed) {
        return Fold(first ^ 0xA0761D6478BD642FULL ^ seed, second ^ 0xE7037ED1A0B428DBULL) ^
               Fold(third ^ 0x8EBC6AF09C88C6E3ULL ^ seed, fourth ^ 0x589965CC75374CC3ULL);
    }

    static std::uint64_t MixAt(const char* at, std::uint64_t seed) {
        return Mix(Load64(at), Load64(at + 8), Load64(at + 16), Load64(at + 24), seed);
    }
};
