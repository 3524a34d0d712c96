/*
 * Checks that a release description keeps its contents when it is written, signed and parsed back,
 * and that altered or malformed text is refused with an error that points at the fault. The tests
 * make fresh keys, produce text with the writer or seal a hand-written body, and pass it to the
 * parser. Body faults and envelope faults have separate tables: bad bodies are sealed with a
 * matching key so that the signature passes, while bad envelopes go straight to the opening step.
 * Besides the constant hash text, the tests share no data.
 */
#include "platform/contentformat/VersionFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/contentformat/Signing.h"

namespace pc = platform::content;
using nlohmann::json;

namespace {

// Each call gives a different pair, so a test that needs a mismatching key calls this twice.
pc::KeyPair NewKeys() { return pc::GenerateKeyPair().Value(); }

// The tampering test searches the written body for the digits of the release number, so a change
// of 42 here has to be made there too.
pc::VersionFile SampleVersionFile() {
    pc::VersionFile file;
    file.Release = 42;
    file.ExpiresAt = 1'900'000'000;
    file.ContentVersion = "1.4.2-rc1";
    file.Manifests.push_back({"manifest_main.json", 1313, pc::Sha256("manifest bytes")});
    file.Manifests.push_back({"manifest_extra.json", 7, pc::Sha256("other")});
    return file;
}

/// An envelope whose payload is `body` as given (for bodies the writer would never produce).
std::string Envelope(const std::string& body, const pc::PrivateKey& key) { return pc::SealEnvelope(body, key).Value(); }

} // namespace

TEST(VersionFile, RoundTripsThroughWriteAndVerifiedParse) {
    const pc::KeyPair keys = NewKeys();
    auto text = pc::WriteVersionFile(SampleVersionFile(), keys.Private);
    ASSERT_TRUE(text) << text.Error();
    auto parsed = pc::ParseVersionFile(text.Value(), "versions.json", keys.Public);
    ASSERT_TRUE(parsed) << parsed.Error();
    EXPECT_EQ(parsed.Value().File, SampleVersionFile());
    EXPECT_EQ(parsed.Value().Signature, pc::SignatureState::Verified);
}

TEST(VersionFile, WritingTwiceGivesTheSameBytes) {
    // One pair serves both writes because the signature is part of the compared text and depends
    // on the key.
    const pc::KeyPair keys = NewKeys();
    EXPECT_EQ(pc::WriteVersionFile(SampleVersionFile(), keys.Private).Value(),
              pc::WriteVersionFile(SampleVersionFile(), keys.Private).Value());
}

TEST(VersionFile, ReleaseNumbersUseTheFull64Bits) {
    const pc::KeyPair keys = NewKeys();
    pc::VersionFile file = SampleVersionFile();
    // 18446744073709551615 fits neither a signed 64-bit integer nor, exactly, a double, so a
    // reader or writer that went through either type would change it.
    file.Release = UINT64_MAX;
    auto parsed = pc::ParseVersionFile(pc::WriteVersionFile(file, keys.Private).Value(), "v.json", keys.Public);
    ASSERT_TRUE(parsed) << parsed.Error();
    EXPECT_EQ(parsed.Value().File.Release, UINT64_MAX);
}

TEST(VersionFile, TamperedPayloadIsASignatureError) {
    const pc::KeyPair keys = NewKeys();
    // The envelope is taken apart as ordinary JSON and only its payload is exchanged, so the
    // signature stays the one made over the old bytes.
    json envelope = json::parse(pc::WriteVersionFile(SampleVersionFile(), keys.Private).Value());
    std::string body = pc::Base64Decode(envelope["payload"].get<std::string>(), "payload").Value();
    // The replacement has the same length and is still digits, so the body remains well-formed and
    // only the signature can give the change away. If "42" were absent, find would return npos and
    // replace would throw.
    body.replace(body.find("42"), 2, "43");
    envelope["payload"] = pc::Base64Encode(body);

    auto parsed = pc::ParseVersionFile(envelope.dump(), "versions.json", keys.Public);
    ASSERT_FALSE(parsed);
    // The name passed to the parser is only a label for messages; no file of that name is opened
    // here.
    EXPECT_NE(parsed.Error().find("versions.json"), std::string::npos);
    EXPECT_NE(parsed.Error().find("signature"), std::string::npos);
    EXPECT_NE(parsed.Error().find("does not match"), std::string::npos);
}

TEST(VersionFile, SignatureOfAnotherKeyIsRefused) {
    const pc::KeyPair keys = NewKeys();
    // The signature is well formed and fits the payload, but it belongs to a key the parser was
    // not given.
    const pc::KeyPair other = NewKeys();
    auto parsed = pc::ParseVersionFile(pc::WriteVersionFile(SampleVersionFile(), other.Private).Value(), "versions.json",
                                       keys.Public);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.Error().find("signature"), std::string::npos);
}

TEST(VersionFile, UnsignedIsAnErrorUnlessAllowedAndThenReportedAsUnsigned) {
    const pc::KeyPair keys = NewKeys();
    const std::string unsignedText = pc::SealUnsignedEnvelope(pc::WriteVersionFileBody(SampleVersionFile()));

    // The policy argument is left out, which shows that requiring a signature is the default.
    auto required = pc::ParseVersionFile(unsignedText, "versions.json", keys.Public);
    ASSERT_FALSE(required);
    EXPECT_NE(required.Error().find("not signed"), std::string::npos);

    // With no signature to check, a missing public key is no obstacle under this policy.
    auto allowed = pc::ParseVersionFile(unsignedText, "versions.json", std::nullopt, pc::SignaturePolicy::AllowUnsigned);
    ASSERT_TRUE(allowed) << allowed.Error();
    EXPECT_EQ(allowed.Value().Signature, pc::SignatureState::Unsigned);
    EXPECT_EQ(allowed.Value().File, SampleVersionFile());
}

TEST(VersionFile, AllowingUnsignedContentNeverAcceptsABadSignature) {
    const pc::KeyPair keys = NewKeys();
    const pc::KeyPair other = NewKeys();
    // The policy forgives only an absent signature. One that is present still has to match the
    // key.
    auto parsed = pc::ParseVersionFile(pc::WriteVersionFile(SampleVersionFile(), other.Private).Value(), "versions.json",
                                       keys.Public, pc::SignaturePolicy::AllowUnsigned);
    EXPECT_FALSE(parsed);
}

TEST(VersionFile, SignedFileWithoutConfiguredKeyIsAnError) {
    const pc::KeyPair keys = NewKeys();
    // A signed file that cannot be checked is an error; it is not downgraded to unsigned, even
    // though the policy would accept an unsigned one.
    auto parsed = pc::ParseVersionFile(pc::WriteVersionFile(SampleVersionFile(), keys.Private).Value(), "versions.json",
                                       std::nullopt, pc::SignaturePolicy::AllowUnsigned);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.Error().find("no public key"), std::string::npos);
}

// Name becomes the suffix of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct BadVersionFileRow {
    const char* Name;
    std::string Body;
    // Only a part of the message, so the rest of the wording can change without breaking the row.
    std::string ExpectedInError;
};

class VersionFileBadBody : public testing::TestWithParam<BadVersionFileRow> {};

TEST_P(VersionFileBadBody, IsRefusedWithFileAndFieldNamed) {
    const pc::KeyPair keys = NewKeys();
    // Sealed with the key the parser gets, so a refusal comes from the body and not from the
    // signature.
    auto parsed = pc::ParseVersionFile(Envelope(GetParam().Body, keys.Private), "versions.json", keys.Public);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.Error().find("versions.json"), std::string::npos) << parsed.Error();
    EXPECT_NE(parsed.Error().find(GetParam().ExpectedInError), std::string::npos) << parsed.Error();
}

// As long as the hexadecimal form of a SHA-256 hash, so that rows about names are not refused for
// their hash.
const std::string kHash = std::string(64, 'a');

// From UnknownFormat on, each body is a JSON object with one deliberate fault, and the expected
// text names the field at fault. Indexes count from zero: in DuplicateName the second entry is
// blamed, hence manifests[1], not the first one that already used the name.
INSTANTIATE_TEST_SUITE_P(
    Rows, VersionFileBadBody,
    testing::Values(
        BadVersionFileRow{"NotJson", "{", "not valid JSON"}, BadVersionFileRow{"NotAnObject", "[1]", "expected a JSON object"},
        BadVersionFileRow{"UnknownFormat", R"({"format":2,"release":1,"expiresAt":1,"contentVersion":"","manifests":[]})",
                          "format"},
        BadVersionFileRow{"MissingRelease", R"({"format":1,"expiresAt":1,"contentVersion":"","manifests":[]})",
                          "release: missing"},
        BadVersionFileRow{"NegativeRelease",
                          R"({"format":1,"release":-1,"expiresAt":1,"contentVersion":"","manifests":[]})",
                          "release: must not be negative"},
        BadVersionFileRow{"TextExpiry", R"({"format":1,"release":1,"expiresAt":"soon","contentVersion":"","manifests":[]})",
                          "expiresAt"},
        BadVersionFileRow{"ManifestsNotArray",
                          R"({"format":1,"release":1,"expiresAt":1,"contentVersion":"","manifests":{}})",
                          "manifests: expected an array"},
        BadVersionFileRow{"ShortHash",
                          R"({"format":1,"release":1,"expiresAt":1,"contentVersion":"","manifests":[{"name":"m.json","size":1,"sha256":"ab"}]})",
                          "manifests[0]: sha256"},
        BadVersionFileRow{"EscapingName",
                          R"({"format":1,"release":1,"expiresAt":1,"contentVersion":"","manifests":[{"name":"../m.json","size":1,"sha256":")" +
                              kHash + R"("}]})",
                          "manifests[0].name: manifest name \"../m.json\""},
        BadVersionFileRow{"DuplicateName",
                          R"({"format":1,"release":1,"expiresAt":1,"contentVersion":"","manifests":[{"name":"m.json","size":1,"sha256":")" +
                              kHash + R"("},{"name":"m.json","size":1,"sha256":")" + kHash + R"("}]})",
                          "manifests[1].name"}),
    [](const testing::TestParamInfo<BadVersionFileRow>& row) { return row.param.Name; });

struct BadEnvelopeRow {
    const char* Name;
    // Passed on as it stands, without sealing, because the envelope itself is what is wrong.
    std::string Text;
    std::string ExpectedInError;
};

class SignedEnvelopeBad : public testing::TestWithParam<BadEnvelopeRow> {};

TEST_P(SignedEnvelopeBad, IsRefusedBeforeThePayloadIsRead) {
    const pc::KeyPair keys = NewKeys();
    // Unsigned text is allowed here, so the rows without a signature are not refused for lacking
    // one and reach the fault they are about.
    auto opened = pc::OpenEnvelope(GetParam().Text, "versions.json", keys.Public, pc::SignaturePolicy::AllowUnsigned);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.Error().find(GetParam().ExpectedInError), std::string::npos) << opened.Error();
}

// PayloadNotBase64 drops the padding and leaves three characters, where padded Base64 comes in
// groups of four. SignatureTooShort is readable Base64 of the wrong length, and is reported as a
// mismatch like any other bad signature.
INSTANTIATE_TEST_SUITE_P(
    Rows, SignedEnvelopeBad,
    testing::Values(BadEnvelopeRow{"MissingFormat", R"({"payload":"e30="})", "format: missing"},
                    BadEnvelopeRow{"LaterFormat", R"({"format":2,"payload":"e30="})", "unsupported envelope format 2"},
                    BadEnvelopeRow{"MissingPayload", R"({"format":1})", "payload: missing"},
                    BadEnvelopeRow{"PayloadNotBase64", R"({"format":1,"payload":"e30"})", "payload: not Base64"},
                    BadEnvelopeRow{"SignatureNotText", R"({"format":1,"payload":"e30=","signature":5})",
                                   "signature: expected a string"},
                    BadEnvelopeRow{"SignatureTooShort", R"({"format":1,"payload":"e30=","signature":"AAAA"})",
                                   "signature: does not match"}),
    [](const testing::TestParamInfo<BadEnvelopeRow>& row) { return row.param.Name; });

TEST(VersionFile, ExpiresAtItsExpiryTime) {
    pc::VersionFile file = SampleVersionFile();
    // The expiry second itself counts as expired: with 1'900'000'000, a clock at 1'899'999'999 is
    // still in time and one at 1'900'000'000 is not.
    EXPECT_FALSE(pc::IsExpired(file, file.ExpiresAt - 1));
    EXPECT_TRUE(pc::IsExpired(file, file.ExpiresAt));
}

TEST(VersionFile, WriterRefusesNamesTheReaderWouldRefuse) {
    const pc::KeyPair keys = NewKeys();
    pc::VersionFile file = SampleVersionFile();
    // An absolute path must fail at writing time, so that the mistake shows up before a file is
    // published and not when it is read.
    file.Manifests[0].Name = "/etc/passwd";
    auto text = pc::WriteVersionFile(file, keys.Private);
    ASSERT_FALSE(text);
    EXPECT_NE(text.Error().find("/etc/passwd"), std::string::npos);
}
