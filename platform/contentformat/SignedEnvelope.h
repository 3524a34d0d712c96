#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/Result.h"
#include "platform/contentformat/Signing.h"

namespace platform::content {

/// How a parsed document was authenticated.
enum class SignatureState {
    /// The signature matched the public key.
    Verified,
    /// The envelope carried no signature and the caller allowed that (development content).
    Unsigned,
};

/// Whether a document without a signature is acceptable. A present but wrong signature is an error
/// either way; only the absence of one can be tolerated.
enum class SignaturePolicy { Required, AllowUnsigned };

/// The envelope's format number this code writes and reads.
inline constexpr int kEnvelopeFormat = 1;

/// An opened envelope: the exact payload bytes (UTF-8 JSON text) and how they were authenticated.
struct OpenedEnvelope {
    std::string Payload;
    SignatureState Signature = SignatureState::Verified;
};

/// Reads {"format":1,"payload":"<base64>","signature":"<base64>"} and checks the Ed25519 signature
/// over the decoded payload bytes. `fileName` names the document in every error. With
/// `SignaturePolicy::Required` a missing signature is an error ("...: not signed"); with
/// `AllowUnsigned` it yields `SignatureState::Unsigned`. A signed envelope needs `publicKey`; without
/// one it is an error (the signature cannot be checked). Any thread.
engine::Result<OpenedEnvelope> OpenEnvelope(std::string_view text, std::string_view fileName,
                                            const std::optional<PublicKey>& publicKey, SignaturePolicy policy);

/// The envelope of `payload`, signed with `key`, as compact JSON with a final line break.
engine::Result<std::string> SealEnvelope(std::string_view payload, const PrivateKey& key);
/// An envelope without a signature member (development content only).
std::string SealUnsignedEnvelope(std::string_view payload);

} // namespace platform::content
