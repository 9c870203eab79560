/*
 * Tests verify_minisign against signatures made at test time by the minisign tool through
 * SigningKey. Both the prehashed and the plain form must pass. A wrong key, changed data, a
 * changed trusted comment, flipped signature bits, an altered algorithm tag or a malformed
 * encoding must each be refused with its own error text. Tampering decodes the base64 signature
 * file into lines, edits one line and encodes it again, so the result is still valid base64 and
 * reaches the verifier's later checks.
 */
#include <gtest/gtest.h>

#include "quelda/hosts.hpp"
#include "support.hpp"
#include "update/minisign.hpp"

namespace quelda::update {
namespace {

using testing::base64_decode;
using testing::base64_encode;
using testing::SigningKey;

// The view points into the string's own buffer, so it is valid only while that string lives; the
// fixture's static data and each test's local copies outlive every call.
std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The signature file's lines, changed by `edit` and encoded again.
std::string edited_signature(const std::string& signature_base64,
                             const std::function<void(std::vector<std::string>&)>& edit) {
    auto text = base64_decode(signature_base64);
    std::vector<std::string> lines;
    // Each line is cut at its '\n' and stored without it; the join below puts one newline back
    // after every line.
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    edit(lines);
    std::string joined;
    for (const auto& line : lines) joined += line + "\n";
    return base64_encode(joined);
}

// Flips one bit in the decoded bytes of a base64 line.
std::string flip_in_base64_line(const std::string& line, std::size_t at) {
    auto bytes = base64_decode(line);
    // Flips the lowest bit of the decoded byte at `at`, for example 0x61 becomes 0x60; `at` must
    // be inside the decoded bytes.
    bytes[at] ^= 0x01;
    return base64_encode(bytes);
}

// Each test gets a fresh SigningKey, so every test signs with its own key pair.
class Minisign : public ::testing::Test {
protected:
    static inline const std::string data = "MZ an installer of some kind";
    SigningKey key;
};

// SigningKey::sign omits "-l" for true and passes it for false, so both forms the verifier accepts
// are covered.
TEST_F(Minisign, AcceptsThePrehashedAndThePlainForm) {
    EXPECT_TRUE(verify_minisign(key.public_key_base64(), key.sign(data, true), bytes_of(data)));
    EXPECT_TRUE(verify_minisign(key.public_key_base64(), key.sign(data, false), bytes_of(data)));
}

// The key mismatch must be reported with its own message, before any signature check is attempted.
TEST_F(Minisign, RefusesASignatureOfAnotherKey) {
    SigningKey other;
    auto verified = verify_minisign(key.public_key_base64(), other.sign(data), bytes_of(data));
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), "The signature was created with a different key than the one provided");
}

TEST_F(Minisign, RefusesTamperedDataCommentOrSignatures) {
    const std::string signature = key.sign(data, true, "timestamp:1 file:quelda.exe");
    std::string changed_data = data;
    // data ends in 'd' (0x64), so the changed copy ends in 'e' (0x65).
    changed_data.back() ^= 0x01;
    // Every case must fail with the same generic message. Byte 40 of the decoded signature line
    // falls past the 2-byte algorithm tag and the 8-byte key id, so the key check still passes and
    // only the signature check can fail.
    const std::pair<std::string, std::string> cases[] = {
        {"data", signature},
        {"trusted comment", edited_signature(signature, [](auto& lines) { lines[2] += "x"; })},
        {"global signature", edited_signature(signature, [](auto& lines) { lines[3] = flip_in_base64_line(lines[3], 5); })},
        {"data signature", edited_signature(signature, [](auto& lines) { lines[1] = flip_in_base64_line(lines[1], 40); })},
    };
    for (const auto& [what, tampered] : cases) {
        auto verified = verify_minisign(key.public_key_base64(), tampered,
                                        bytes_of(what == "data" ? changed_data : data));
        ASSERT_FALSE(verified) << what;
        EXPECT_EQ(verified.error(), "The signature verification failed") << what;
    }
}

TEST_F(Minisign, RefusesAnUnknownAlgorithm) {
    auto signature = edited_signature(key.sign(data), [](auto& lines) {
        auto bytes = base64_decode(lines[1]);
        // The first two decoded bytes are the algorithm tag; setting the second to 'X' gives a tag
        // that matches neither minisign form.
        bytes[1] = 'X';
        lines[1] = base64_encode(bytes);
    });
    auto verified = verify_minisign(key.public_key_base64(), signature, bytes_of(data));
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), "Unexpected signature algorithm");
}

// Each case breaks a different layer: the signature is not base64, the key is not base64, the
// decoded text is not UTF-8, the file has only its comment line, the signature line loses its
// first 8 characters (6 bytes), or the key's payload is too short.
TEST_F(Minisign, RefusesMalformedEncodings) {
    const std::string signature = key.sign(data);
    const std::pair<std::string, std::string> cases[] = {
        {key.public_key_base64(), "not base64!"},
        {"not base64!", signature},
        {key.public_key_base64(), base64_encode("\xff\xfe not utf-8\n")},
        {key.public_key_base64(), base64_encode("untrusted comment: only one line\n")},
        {key.public_key_base64(), edited_signature(signature, [](auto& lines) { lines[1] = lines[1].substr(8); })},
        {base64_encode("untrusted comment: x\nRWQ=\n"), signature},
    };
    for (const auto& [public_key, tampered] : cases) {
        auto verified = verify_minisign(public_key, tampered, bytes_of(data));
        ASSERT_FALSE(verified) << tampered;
        EXPECT_EQ(verified.error(), "Invalid encoding in minisign data") << tampered;
    }
}

TEST_F(Minisign, TheBuiltInKeyReadsAsAMinisignPublicKey) {
    // The key must be exactly 152 characters and must parse: verification reaches the key
    // comparison and fails there, not with the encoding error.
    EXPECT_EQ(hosts::updater_pubkey.size(), 152u);
    auto verified = verify_minisign(hosts::updater_pubkey, key.sign(data), bytes_of(data));
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), "The signature was created with a different key than the one provided");
}

}  // namespace
}  // namespace quelda::update
