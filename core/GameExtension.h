#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Result.h"

namespace engine {
class Image;
}

/// Small class-wide utilities for scene objects, images, strings, lists and maps. Main thread only.
///
/// Random draws come from one class-wide generator (uniform, upper bound exclusive), created on first
/// use with a seed from the device; tests seed it or replace it with a scripted source.
class GameExtension {
public:
    GameExtension() = delete;

    /// False when `go` is null or its own active flag already is `targetState`; else sets the flag.
    static bool SetActiveWhenNeeded(engine::GameObject* go, bool targetState);
    /// When the own active flag differs from `targetState`, sets it after `delay` seconds of unscaled
    /// time (a tween delayed call tied to `go`, so it is dropped when `go` is destroyed first) and
    /// returns true; otherwise (also for a null `go`) false.
    static bool SetActiveWhenNeeded(engine::GameObject* go, bool targetState, float delay);

    /// The image's rectangle becomes `size` wide and high, keeping its anchors and pivot. Nothing for
    /// a null image or one without a `RectTransform`, here and below.
    static void FormatSize(engine::Image* image, int size);
    /// The rectangle becomes `maxSize` by `maxSize`, but `minSize` by `minSize` when `maxSize` exceeds
    /// both the width and the height of the image's sprite (in texture pixels).
    static void FormatScaleToSize(engine::Image* image, int maxSize, int minSize);
    /// The rectangle becomes `rectX` wide and `rectY` high, keeping its anchors and pivot.
    static void SetSize(engine::Image* image, int rectX, int rectY);

    /// `str` cut at every occurrence of `split`, empty pieces dropped; empty when `split` is empty.
    static std::vector<std::string> SplitWith(std::string_view str, std::string_view split);
    /// As `SplitWith`, each piece read as a 32-bit integer (surrounding spaces and a sign allowed). A
    /// piece that is not one fails the whole call, naming the piece.
    static engine::Result<std::vector<std::int32_t>> ToListInt(std::string_view str, std::string_view split);
    /// Whether `str` is an optional minus sign followed by one or more ASCII digits, nothing else.
    static bool StrIsInt(std::string_view str);
    /// The value of `str` when `StrIsInt` and it fits in 32 bits, else 0.
    static std::int32_t ChangeToInt(std::string_view str);

    /// The existing component on `go` whose registered type name (full or short) is `typeName`, else a
    /// new component of the type registered under `typeName`; null when `go` is null or no such type.
    static engine::Component* GetOrAddComponent(engine::GameObject* go, std::string_view typeName);
    /// The existing `T` on `go`, or a newly added one; null when `go` is null.
    template <class T>
    static T* GetOrAddComponent(engine::GameObject* go) {
        if (go == nullptr) {
            return nullptr;
        }
        if (T* existing = go->GetComponent<T>()) {
            return existing;
        }
        return go->AddComponent<T>();
    }

    /// An element at a uniformly drawn index; a value-initialised `T` for an empty list.
    template <class T>
    static T Random(const std::vector<T>& list) {
        if (list.empty()) {
            return T{};
        }
        return list[static_cast<std::size_t>(RandomRange(0, static_cast<std::int32_t>(list.size())))];
    }
    /// `getCount` elements drawn by index: an empty list is returned as it is; a `getCount` above the
    /// length gives the whole list in order; otherwise each draw picks uniformly from a pool of the
    /// indices, which loses the picked index unless `allowRepeat`. Elements come in the order drawn.
    template <class T>
    static std::vector<T> RandomCount(const std::vector<T>& list, int getCount, bool allowRepeat) {
        if (list.empty() || static_cast<std::size_t>(std::max(getCount, 0)) > list.size()) {
            return list;
        }
        std::vector<std::size_t> pool(list.size());
        for (std::size_t index = 0; index < pool.size(); ++index) {
            pool[index] = index;
        }
        std::vector<T> chosen;
        chosen.reserve(static_cast<std::size_t>(std::max(getCount, 0)));
        for (int draw = 0; draw < getCount; ++draw) {
            const auto at = static_cast<std::size_t>(RandomRange(0, static_cast<std::int32_t>(pool.size())));
            chosen.push_back(list[pool[at]]);
            if (!allowRepeat) {
                pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
        return chosen;
    }

    /// Adds the pair; false, changing nothing, when the key is present or absent (a null pointer,
    /// an empty shared pointer or optional).
    template <class Map, class K, class V>
    static bool TryAddValue(Map& map, K&& key, V&& value) {
        if (IsAbsentKey(key)) {
            return false;
        }
        return map.try_emplace(std::forward<K>(key), std::forward<V>(value)).second;
    }
    /// Replaces the value of a present key, else adds the pair; false only for an absent key.
    template <class Map, class K, class V>
    static bool TryAddOrUpdateValue(Map& map, K&& key, V&& value) {
        if (IsAbsentKey(key)) {
            return false;
        }
        typename Map::key_type mapKey(std::forward<K>(key));
        if (auto found = map.find(mapKey); found != map.end()) {
            found->second = std::forward<V>(value);
            return true;
        }
        return TryAddValue(map, std::move(mapKey), std::forward<V>(value));
    }

    /// Opens a file in the development editor; does nothing at run time.
    static void OpenFileForEditor(std::string_view filePath);

    /// A uniformly drawn integer in [minInclusive, maxExclusive); `minInclusive` when the range is empty.
    static std::int32_t RandomRange(std::int32_t minInclusive, std::int32_t maxExclusive);
    /// Restarts the class-wide generator from `seed` (and drops a scripted source).
    static void SetRandomSeed(std::uint32_t seed);
    /// Draws (minInclusive, maxExclusive) → value; must stay inside the range.
    using RandomSource = std::function<std::int32_t(std::int32_t minInclusive, std::int32_t maxExclusive)>;
    /// Replaces the generator by `source` (tests); an empty source goes back to the generator.
    static void SetRandomSource(RandomSource source);

private:
    template <class K>
    static bool IsAbsentKey(const K& key) {
        using Key = std::remove_cvref_t<K>;
        if constexpr (std::is_pointer_v<Key> || std::is_same_v<Key, std::nullptr_t>) {
            return key == nullptr;
        } else if constexpr (IsNullable<Key>::value) {
            return !static_cast<bool>(key);
        } else {
            return false;
        }
    }
    template <class T>
    struct IsNullable : std::false_type {};
    template <class T>
    struct IsNullable<std::shared_ptr<T>> : std::true_type {};
    template <class T>
    struct IsNullable<std::unique_ptr<T>> : std::true_type {};
    template <class T>
    struct IsNullable<std::optional<T>> : std::true_type {};
};
