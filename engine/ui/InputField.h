#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/ui/CallbackList.h"

namespace engine {

/// What an input field accepts from typing and how a front end shows it. Text set from code is stored
/// as given (apart from the character limit).
enum class InputContentType {
    Standard,
    Autocorrected,
    IntegerNumber,
    DecimalNumber,
    Alphanumeric,
    Name,
    EmailAddress,
    Password,
    Pin,
    Custom,
};

/// A one-line text input. Text is UTF-8; the character limit counts code points.
class InputField : public Component {
public:
    using TextListener = std::function<void(const std::string& text)>;
    using ListenerId = CallbackList<const std::string&>::Id;

    const std::string& GetText() const { return _text; }
    /// Stores `text`, cut to the character limit at a code-point boundary. When the stored text
    /// changes, the value-changed listeners run inside this call; a listener may destroy the field,
    /// and the remaining listeners are then skipped.
    void SetText(std::string text);
    void SetTextWithoutNotify(std::string text);

    /// Shown while the text is empty.
    const std::string& Placeholder() const { return _placeholder; }
    void SetPlaceholder(std::string placeholder) { _placeholder = std::move(placeholder); }

    /// Most code points the text may hold; 0 means no limit, negative values are stored as 0. Lowering
    /// it cuts the current text, notifying as `SetText` does.
    int CharacterLimit() const { return _characterLimit; }
    void SetCharacterLimit(int limit);

    InputContentType ContentType() const { return _contentType; }
    void SetContentType(InputContentType contentType) { _contentType = contentType; }

    /// Whether the field is being edited; front ends focus it when the player taps it.
    bool IsFocused() const { return _focused; }
    void ActivateInputField() { _focused = true; }
    /// Ends editing: when the field was focused, the end-edit listeners run inside this call with the
    /// final text.
    void DeactivateInputField();

    ListenerId AddValueChangedListener(TextListener listener) { return _onValueChanged.Add(std::move(listener)); }
    bool RemoveValueChangedListener(ListenerId id) { return _onValueChanged.Remove(id); }
    ListenerId AddEndEditListener(TextListener listener) { return _onEndEdit.Add(std::move(listener)); }
    bool RemoveEndEditListener(ListenerId id) { return _onEndEdit.Remove(id); }

    void Fields(FieldVisitor& visitor) override;

private:
    /// True when the stored text changed.
    bool Store(std::string text);
    void Notify(CallbackList<const std::string&>& listeners);

    std::string _text;
    std::string _placeholder;
    std::int32_t _characterLimit = 0;
    InputContentType _contentType = InputContentType::Standard;
    bool _focused = false;
    CallbackList<const std::string&> _onValueChanged{"InputField.onValueChanged"};
    CallbackList<const std::string&> _onEndEdit{"InputField.onEndEdit"};
};

} // namespace engine
