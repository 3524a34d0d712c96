/*
 * Holds helpers for scene objects, image sizes, text and random draws. The image sizing methods
 * all end in SetRectSize, which works out the parent's size and resizes both axes. ToListInt
 * builds on SplitWith and shares the strict ParseInt32 with ChangeToInt. RandomRange is the one
 * place where a number is drawn, so a seed or scripted source set beforehand also steers the
 * random templates in the header.
 */
#include "core/GameExtension.h"

#include <charconv>
#include <random>

#include "engine/Runtime.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace {

// A source that is set takes precedence over the generator. The generator keeps its position
// meanwhile, so clearing the source resumes the old sequence.
struct RandomState {
    std::mt19937 generator{std::random_device{}()};
    GameExtension::RandomSource source;
};

RandomState& SharedRandom() {
    // Built on the first call, so the device seed is read only once a draw, a seed or a source
    // needs the state.
    static RandomState state;
    return state;
}

// The size of the rectangle that `go`'s rectangle is laid out in: its parent's rectangle, or the
// screen for a widget tree's root.
engine::Vector2 ParentRectSize(const engine::GameObject& go) {
    // Recurses upwards until a parent is missing or has no RectTransform; there the screen size is
    // the base, or zero without a runtime. On the way back each rectangle is worked out from the
    // size of the one above it.
    const engine::GameObject* parent = go.Parent();
    if (parent != nullptr) {
        if (const auto* rect = parent->GetComponent<engine::RectTransform>()) {
            return rect->RectSize(ParentRectSize(*parent));
        }
    }
    if (!engine::Runtime::Exists()) {
        return {};
    }
    const auto& screen = engine::Runtime::Current().GetScreen();
    return {static_cast<float>(screen.Width()), static_cast<float>(screen.Height())};
}

void SetRectSize(engine::Image* image, float width, float height) {
    if (image == nullptr) {
        return;
    }
    auto* rect = image->GetComponent<engine::RectTransform>();
    if (rect == nullptr) {
        return;
    }
    const engine::Vector2 parentSize = ParentRectSize(*image->GetGameObject());
    rect->SetSizeWithCurrentAnchors(engine::RectAxis::Horizontal, width, parentSize);
    rect->SetSizeWithCurrentAnchors(engine::RectAxis::Vertical, height, parentSize);
}

// Cuts ASCII white space from both ends. The result is a view into `text`, so it must not outlive
// the characters behind it.
std::string_view Trim(std::string_view text) {
    constexpr std::string_view kSpaces = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kSpaces);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::int32_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    // The parse has to consume the whole text: "12x" reads 12 but stops before the end and is
    // refused, while 3000000000 is out of range and sets `error`.
    if (error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace

bool GameExtension::SetActiveWhenNeeded(engine::GameObject* go, bool targetState) {
    if (go == nullptr || go->ActiveSelf() == targetState) {
        return false;
    }
    go->SetActive(targetState);
    return true;
}

bool GameExtension::SetActiveWhenNeeded(engine::GameObject* go, bool targetState, float delay) {
    if (go == nullptr || go->ActiveSelf() == targetState) {
        return false;
    }
    // The callback holds a Ref, not the raw pointer, because `go` may be destroyed during the
    // delay. It does not compare the flag again, so it overrides changes made in the meantime. The
    // returned true means scheduled, not yet applied.
    engine::Ref<engine::GameObject> target(go);
    engine::Runtime::Current().GetTweens().DelayedCall(
        delay,
        [target, targetState] {
            if (auto* object = target.Get()) {
                object->SetActive(targetState);
            }
        },
        engine::Ref<engine::Object>(target), engine::TimeKind::Unscaled);
    return true;
}

void GameExtension::FormatSize(engine::Image* image, int size) {
    SetRectSize(image, static_cast<float>(size), static_cast<float>(size));
}

void GameExtension::FormatScaleToSize(engine::Image* image, int maxSize, int minSize) {
    if (image == nullptr) {
        return;
    }
    int size = maxSize;
    if (const auto& sprite = image->GetSprite()) {
        const engine::Rect pixels = sprite->GetRect();
        // Both comparisons are strict. With maxSize 100 and minSize 60, an 80 by 90 sprite gives
        // 60, but an 80 by 100 sprite gives 100. An image without a sprite keeps maxSize.
        if (static_cast<float>(maxSize) > pixels.width && static_cast<float>(maxSize) > pixels.height) {
            size = minSize;
        }
    }
    SetRectSize(image, static_cast<float>(size), static_cast<float>(size));
}

void GameExtension::SetSize(engine::Image* image, int rectX, int rectY) {
    SetRectSize(image, static_cast<float>(rectX), static_cast<float>(rectY));
}

std::vector<std::string> GameExtension::SplitWith(std::string_view str, std::string_view split) {
    std::vector<std::string> pieces;
    if (split.empty()) {
        return pieces;
    }
    std::size_t start = 0;
    // For "a,,b" cut at ",", the piece at 0 is "a", the one at 2 has no length and is dropped, and
    // the one at 3 is "b". After a trailing separator `start` equals the length, which `find`
    // accepts, and the loop ends without adding a piece.
    while (start <= str.size()) {
        const std::size_t found = str.find(split, start);
        const std::size_t stop = found == std::string_view::npos ? str.size() : found;
        if (stop > start) {
            pieces.emplace_back(str.substr(start, stop - start));
        }
        if (found == std::string_view::npos) {
            break;
        }
        start = found + split.size();
    }
    return pieces;
}

engine::Result<std::vector<std::int32_t>> GameExtension::ToListInt(std::string_view str, std::string_view split) {
    std::vector<std::int32_t> values;
    for (const auto& piece : SplitWith(str, split)) {
        // Trimming comes before the sign check, so " +7 " reads as 7. In "+-7" the plus is kept,
        // which makes the parse fail. A piece of spaces alone becomes empty and fails too.
        std::string_view digits = Trim(piece);
        // from_chars takes a minus sign only; a plus sign is as valid in an integer list.
        if (!digits.empty() && digits.front() == '+' && digits.size() > 1 && digits[1] != '-') {
            digits.remove_prefix(1);
        }
        const auto value = ParseInt32(digits);
        if (!value) {
            return engine::Result<std::vector<std::int32_t>>::Fail("ToListInt: \"" + piece +
                                                                   "\" is not a 32-bit integer");
        }
        values.push_back(*value);
    }
    return engine::Result<std::vector<std::int32_t>>::Ok(std::move(values));
}

bool GameExtension::StrIsInt(std::string_view str) {
    if (!str.empty() && str.front() == '-') {
        str.remove_prefix(1);
    }
    // Checked after the sign is removed, so a lone "-" is refused as well as empty text.
    if (str.empty()) {
        return false;
    }
    for (const char c : str) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::int32_t GameExtension::ChangeToInt(std::string_view str) {
    // Stricter than ToListInt: "+5" or " 5" gives 0 here, where ToListInt reads 5.
    if (!StrIsInt(str)) {
        return 0;
    }
    // Digits beyond the 32-bit range read as 0, like any other text that is not a 32-bit integer.
    return ParseInt32(str).value_or(0);
}

engine::Component* GameExtension::GetOrAddComponent(engine::GameObject* go, std::string_view typeName) {
    if (go == nullptr) {
        return nullptr;
    }
    const auto& types = engine::Runtime::Current().Types();
    for (std::size_t index = 0; index < go->ComponentCount(); ++index) {
        engine::Component* component = go->ComponentAt(index);
        const std::string_view name = types.NameOf(*component);
        // Components are compared by registered name, in their order on the object, and the first
        // match wins. One whose registered name is empty is skipped, so it cannot match an empty
        // `typeName`.
        if (!name.empty() && (name == typeName || engine::TypeRegistry::ShortName(name) == typeName)) {
            return component;
        }
    }
    return go->AddComponent(typeName);
}

void GameExtension::OpenFileForEditor(std::string_view /*filePath*/) {}

std::int32_t GameExtension::RandomRange(std::int32_t minInclusive, std::int32_t maxExclusive) {
    // An empty range returns before the generator or the source is asked, so it uses up no draw.
    if (maxExclusive <= minInclusive) {
        return minInclusive;
    }
    auto& state = SharedRandom();
    if (state.source) {
        // Random and RandomCount use this value as a vector index, which is why a source has to
        // stay inside the range.
        return state.source(minInclusive, maxExclusive);
    }
    // The distribution includes both ends, hence the minus one: 0 and 3 draw from 0, 1 and 2. The
    // subtraction cannot overflow, since maxExclusive is greater than minInclusive here.
    std::uniform_int_distribution<std::int32_t> distribution(minInclusive, maxExclusive - 1);
    return distribution(state.generator);
}

void GameExtension::SetRandomSeed(std::uint32_t seed) {
    auto& state = SharedRandom();
    state.generator.seed(seed);
    // Without this a scripted source would still win over the freshly seeded generator.
    state.source = nullptr;
}

void GameExtension::SetRandomSource(RandomSource source) { SharedRandom().source = std::move(source); }
