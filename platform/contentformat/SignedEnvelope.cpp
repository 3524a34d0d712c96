/*
 * Wraps a payload as Base64 in a small JSON envelope with an optional Ed25519 signature, and
 * unwraps it again. Opening goes from the JSON syntax through the format number and the payload to
 * the signature and stops at the first failure, so a payload is handed out only once its signature
 * matched or the policy accepted that there is none. The signature covers the decoded payload
 * bytes, not the envelope text, and sealing signs those same bytes before it encodes them.
 */
#include "platform/contentformat/SignedEnvelope.h"

#include "platform/contentformat/JsonAccess.h"

namespace platform::content {

using nlohmann::json;

engine::Result<OpenedEnvelope> OpenEnvelope(std::string_view text, std::string_view fileName,
                                            const std::optional<PublicKey>& publicKey, SignaturePolicy policy) {
    using R = engine::Result<OpenedEnvelope>;
    const detail::JsonPath root(fileName);
    auto document = detail::ParseJson(text, root);
    if (!document) {
        return R::Fail(document.Error());
    }
    const json& envelope = document.Value();
    if (auto isObject = detail::ExpectObject(envelope, root); !isObject) {
        return R::Fail(isObject.Error());
    }
    auto format = detail::UnsignedMember(envelope, "format", root);
    if (!format) {
        return R::Fail(format.Error());
    }
    // The format is checked before the other members are read, so an envelope of another format is
    // reported as such and not as one with a missing or odd field.
    if (format.Value() != static_cast<std::uint64_t>(kEnvelopeFormat)) {
        return R::Fail(root.Member("format").Error("unsupported envelope format " + std::to_string(format.Value()) +
                                                   " (this client reads " + std::to_string(kEnvelopeFormat) + ")"));
    }
    auto payloadText = detail::StringMember(envelope, "payload", root);
    if (!payloadText) {
        return R::Fail(payloadText.Error());
    }
    auto payload = Base64Decode(payloadText.Value(), "payload");
    if (!payload) {
        return R::Fail(root.Error(payload.Error()));
    }

    const auto signatureMember = envelope.find("signature");
    // An explicit null counts as a missing signature. The unsigned case returns before `publicKey`
    // is looked at, so it needs no key.
    if (signatureMember == envelope.end() || signatureMember->is_null()) {
        if (policy == SignaturePolicy::AllowUnsigned) {
            return R::Ok(OpenedEnvelope{std::move(payload).Value(), SignatureState::Unsigned});
        }
        return R::Fail(root.Error("not signed (no \"signature\"), and unsigned content is not allowed"));
    }
    if (!signatureMember->is_string()) {
        return R::Fail(root.Member("signature").Error("expected a string"));
    }
    auto signature = Base64Decode(signatureMember->get<std::string>(), "signature");
    if (!signature) {
        return R::Fail(root.Error(signature.Error()));
    }
    // `AllowUnsigned` does not help here: a signature that is present but cannot be checked is an
    // error, never a fall back to `Unsigned`.
    if (!publicKey) {
        return R::Fail(root.Member("signature").Error("cannot be checked: no public key is configured"));
    }
    if (!VerifySignature(*publicKey, payload.Value(), signature.Value())) {
        return R::Fail(root.Member("signature").Error(
            "does not match: the payload was changed or was signed with another key"));
    }
    return R::Ok(OpenedEnvelope{std::move(payload).Value(), SignatureState::Verified});
}

// The JSON is joined by hand, which works without escaping because the Base64 alphabet has no
// quotes, backslashes or control characters.
engine::Result<std::string> SealEnvelope(std::string_view payload, const PrivateKey& key) {
    using R = engine::Result<std::string>;
    auto signature = Sign(key, payload);
    if (!signature) {
        return R::Fail(signature.Error());
    }
    // Fixed member order keeps the output byte-identical for the same input.
    std::string text = "{\"format\":" + std::to_string(kEnvelopeFormat) + ",\"payload\":\"" + Base64Encode(payload) +
                       "\",\"signature\":\"" + Base64Encode(signature.Value()) + "\"}\n";
    return R::Ok(std::move(text));
}

// `OpenEnvelope` accepts this result only under `SignaturePolicy::AllowUnsigned`.
std::string SealUnsignedEnvelope(std::string_view payload) {
    return "{\"format\":" + std::to_string(kEnvelopeFormat) + ",\"payload\":\"" + Base64Encode(payload) + "\"}\n";
}

} // namespace platform::content
