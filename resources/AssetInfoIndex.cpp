#include "resources/AssetInfoIndex.h"

#include <algorithm>
#include <cassert>

AssetInfoIndex::AssetInfoIndex(std::size_t payloads) {
    const std::size_t capacity =
        std::bit_ceil(std::max<std::size_t>(4 * kGroupWidth, payloads + (payloads + 1) / 2));
    assert(capacity <= kMaxCapacity);
    _control = std::make_unique<Control[]>(capacity + kGroupWidth);
    // Read only where the control byte says the slot is full.
    _entries = std::make_unique_for_overwrite<std::uint32_t[]>(capacity);
    _mask = capacity - 1;
    _shift = 32U - static_cast<unsigned>(std::countr_zero(capacity));
}

AssetInfoIndex::Builder::Builder(std::size_t expectedPayloads) {
    // A bucket gets its share of the payloads give or take a few per cent; a quarter more spares
    // regrowth.
    for (auto& bucket : _buckets) {
        bucket.reserve(expectedPayloads * 5 / 4 / kBuckets + 8);
    }
}

void AssetInfoIndex::Builder::PrefetchRange(const Slots& slots, std::size_t bucket) {
    constexpr std::size_t kLine = 64;
    const std::size_t first = (bucket << (32 - kBucketBits)) >> slots.shift;
    const std::size_t end = ((bucket + 1) << (32 - kBucketBits)) >> slots.shift;
    for (std::size_t slot = first; slot < end; slot += kLine) {
        __builtin_prefetch(slots.control + slot, 1);
    }
    for (std::size_t slot = first; slot < end; slot += kLine / sizeof(std::uint32_t)) {
        __builtin_prefetch(slots.entries + slot, 1);
    }
}
