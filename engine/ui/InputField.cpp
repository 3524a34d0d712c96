#include "engine/ui/InputField.h"

#include <string_view>

#include "engine/Fields.h"
#include "engine/Ref.h"

namespace engine {
namespace {

/// Cuts `text` after `limit` code points (0: no limit). Bytes that continue a sequence stay with their
/// lead byte, so a multi-byte character is never split.
void TruncateToCodePoints(std::string& text, std::int32_t limit) {
    if (limit <= 0) {
        return;
    }
    std::int32_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool startsCodePoint = (static_cast<unsigned char>(text[at]) & 0xC0U) != 0x80U;
        if (startsCodePoint && ++count > limit) {
            text.resize(at);
            return;
        }
    }
}

} // namespace

bool InputField::Store(std::string text) {
    TruncateToCodePoints(text, _characterLimit);
    if (text == _text) {
        return false;
    }
    _text = std::move(text);
    return true;
}

void InputField::Notify(CallbackList<const std::string&>& listeners) {
    const Ref<InputField> self(this);
    // A copy: a listener may change the text, or destroy the field and its members with it.
    const std::string text = _text;
    listeners.Invoke([&self] { return self.IsAlive(); }, text);
}

void InputField::SetText(std::string text) {
    if (Store(std::move(text))) {
        Notify(_onValueChanged);
    }
}

void InputField::SetTextWithoutNotify(std::string text) { Store(std::move(text)); }

void InputField::SetCharacterLimit(int limit) {
    _characterLimit = limit > 0 ? limit : 0;
    if (Store(_text)) {
        Notify(_onValueChanged);
    }
}

void InputField::DeactivateInputField() {
    if (!_focused) {
        return;
    }
    _focused = false;
    Notify(_onEndEdit);
}

void InputField::Fields(FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("text", _text);
    visitor.Field("placeholder", _placeholder);
    visitor.Field("characterLimit", _characterLimit);
    visitor.Field("contentType", _contentType);
    if (_characterLimit < 0) {
        _characterLimit = 0;
    }
    TruncateToCodePoints(_text, _characterLimit);
}

} // namespace engine
