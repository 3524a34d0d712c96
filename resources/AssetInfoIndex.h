#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

/// The index of the asset name table: payloads of 24 bits filed by a 64-bit hash, in open addressing
/// with linear probing. What a payload stands for, and whether it is the one sought, its user says
/// (`AssetInfoMap`); the index never sees a key's text. Built once (`Builder`), then read-only; main
/// thread only, like the table.
///
/// Two arrays: a control byte per slot (0 empty, else 0x80 | 7 bits of the hash), which probes walk
/// eight slots at a time, and an entry per slot: the payload under 8 more bits of the hash. A probe
/// offers its user a slot only where all 15 bits agree, which spares reading records (and missing
/// the cache) for payloads that merely share a control byte. The upper half of the hash gives the
/// home slot (its top bits) and the control bits (its lowest), so an index has at most 2^25 slots.
class AssetInfoIndex {
public:
    class Builder;

    /// The most slots an index has.
    static constexpr std::size_t kMaxCapacity = std::size_t{1} << 25;
    /// Payloads are below this.
    static constexpr std::uint32_t kPayloadLimit = std::uint32_t{1} << 24;

    /// An empty index.
    AssetInfoIndex() = default;

    /// Number of payloads.
    std::size_t Size() const { return _size; }

    /// The payload filed under `hash` that `isSought(payload)` accepts, or nothing.
    template <typename IsSought>
    std::optional<std::uint32_t> Find(std::uint64_t hash, const IsSought& isSought) const {
        if (_size == 0) {
            return std::nullopt;
        }
        const Slots slots = View();
        const Probe probe = slots.Walk(Key::Of(hash, 0), isSought);
        return probe.found ? std::optional<std::uint32_t>(PayloadOf(slots.entries[probe.slot])) : std::nullopt;
    }

private:
    static constexpr std::size_t kGroupWidth = 8;

    /// A control byte. Not a character type: a store of one then cannot alias anything else, and the
    /// compiler need not read every other value from memory again after each.
    enum class Control : std::uint8_t { Empty = 0 };

    /// A payload as the index holds it: the upper half of its hash, and its entry (payload and check
    /// bits).
    struct Key {
        std::uint32_t fragment;
        std::uint32_t entry;

        static Key Of(std::uint64_t hash, std::uint32_t payload) {
            return Key{static_cast<std::uint32_t>(hash >> 32), (static_cast<std::uint32_t>(hash >> 24) << 24) | payload};
        }
        Control Tag() const { return static_cast<Control>(0x80U | (fragment & 0x7FU)); }
    };

    static std::uint32_t PayloadOf(std::uint32_t entry) { return entry & (kPayloadLimit - 1); }

    struct Probe {
        std::size_t slot;
        bool found;
    };

    /// The arrays as plain values, which probes and inserts keep in registers.
    struct Slots {
        Control* control;
        std::uint32_t* entries;
        std::size_t mask;
        unsigned shift;

        std::size_t HomeOf(const Key& key) const { return key.fragment >> shift; }

        /// Walks the slots from the home of `key` up to the first empty one, offering the payload of
        /// each whose hash bits agree with the key's to `accepts`: the slot of the first it accepts,
        /// or the empty slot.
        template <typename Accepts>
        Probe Walk(const Key& key, const Accepts& accepts) const {
            constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
            constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
            constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7FULL;
            constexpr std::uint32_t kCheckBits = ~(kPayloadLimit - 1);
            // Slot k of a group is byte k of the word loaded from it, its lowest byte first.
            static_assert(std::endian::native == std::endian::little);
            const std::uint64_t tags = kOnes * static_cast<std::uint8_t>(key.Tag());
            for (std::size_t group = HomeOf(key);; group = (group + kGroupWidth) & mask) {
                // The array mirrors its first group past its end, so a group read near the end wraps.
                std::uint64_t word = 0;
                std::memcpy(&word, control + group, sizeof word);
                const std::uint64_t empty = ~word & kHighs;
                const std::uint64_t differences = word ^ tags;
                // The high bit of every byte that equals the key's control byte.
                std::uint64_t candidates = ~(((differences & kLows) + kLows) | differences) & kHighs;
                if (empty != 0) {
                    // Only the slots before the first empty one belong to the probe sequence.
                    candidates &= (empty & (0 - empty)) - 1;
                }
                for (; candidates != 0; candidates &= candidates - 1) {
                    const std::size_t slot = (group + std::countr_zero(candidates) / 8) & mask;
                    const std::uint32_t entry = entries[slot];
                    if (((entry ^ key.entry) & kCheckBits) == 0 && accepts(PayloadOf(entry))) {
                        return Probe{slot, true};
                    }
                }
                if (empty != 0) {
                    return Probe{(group + std::countr_zero(empty) / 8) & mask, false};
                }
            }
        }

        void Fill(std::size_t slot, const Key& key) const {
            const Control tag = key.Tag();
            control[slot] = tag;
            // The mirror of a slot of the first group; for any other slot, the slot itself once more.
            control[((slot - kGroupWidth) & mask) + kGroupWidth] = tag;
            entries[slot] = key.entry;
        }
    };

    /// Empty, with room for `payloads` payloads (at most two thirds of `kMaxCapacity`): probes stay
    /// short while at most two thirds of the slots are full.
    explicit AssetInfoIndex(std::size_t payloads);

    Slots View() const { return Slots{_control.get(), _entries.get(), _mask, _shift}; }

    std::unique_ptr<Control[]> _control;
    std::unique_ptr<std::uint32_t[]> _entries;
    std::size_t _mask = 0;
    unsigned _shift = 32;
    std::size_t _size = 0;
};

/// Collects payloads with their hashes while their records are read, then builds the index in one
/// go. They are queued in buckets by the top bits of their hashes, which are also the top bits of
/// their home slots: each bucket's inserts stay within its own range of slots, fetched from memory
/// while the bucket before it is inserted, so that inserting hardly ever waits for memory.
class AssetInfoIndex::Builder {
public:
    /// Ready for about `expectedPayloads` payloads (more are fine).
    explicit Builder(std::size_t expectedPayloads);

    /// Adds `payload` (below `kPayloadLimit`) under `hash`.
    void Add(std::uint64_t hash, std::uint32_t payload) {
        const Key key = Key::Of(hash, payload);
        _buckets[BucketOf(key)].push_back(key);
        ++_count;
    }

    /// Builds the index of the payloads added and empties the builder. Before a payload goes in,
    /// `meet(inserted, payload)` is called for each payload inserted already whose hash agrees with
    /// its own in the 15 bits that `Find` compares: the user's chance to find keys that are equal.
    /// Payloads under equal hashes share a bucket and go in in the order they were added.
    template <typename Meet>
    AssetInfoIndex Build(const Meet& meet) {
        AssetInfoIndex index(_count);
        const Slots slots = index.View();
        for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
            if (bucket + 1 < kBuckets) {
                PrefetchRange(slots, bucket + 1);
            }
            for (const Key key : _buckets[bucket]) {
                const std::uint32_t payload = PayloadOf(key.entry);
                const auto offer = [&meet, payload](std::uint32_t inserted) {
                    meet(inserted, payload);
                    return false;
                };
                slots.Fill(slots.Walk(key, offer).slot, key);
            }
        }
        index._size = _count;
        _buckets = {};
        _count = 0;
        return index;
    }

private:
    static constexpr unsigned kBucketBits = 8;
    static constexpr std::size_t kBuckets = std::size_t{1} << kBucketBits;

    static std::size_t BucketOf(const Key& key) { return key.fragment >> (32 - kBucketBits); }

    /// Starts fetching the slots that the payloads of `bucket` go to.
    static void PrefetchRange(const Slots& slots, std::size_t bucket);

    std::array<std::vector<Key>, kBuckets> _buckets;
    std::size_t _count = 0;
};
