/*
 * Checks a minisign signature over a byte buffer with libsodium. Both inputs arrive as Base64 of
 * whole minisign files. Each is decoded, required to be UTF-8 and split into lines, and its second
 * line (and for signatures also its fourth) is itself Base64 of a fixed-size binary record.
 * verify_minisign parses the key, then the signature, and matches their key ids. It then checks
 * the data signature and finally the global signature over the trusted comment, and the first step
 * that fails ends the check with its message.
 */
#include "update/minisign.hpp"

#include <array>
#include <cstring>
#include <vector>

#include <sodium.h>
#include <utf8.h>

namespace quelda::update {
namespace {

// Most malformed-input cases share invalid_encoding; an unknown algorithm has its own message.
constexpr std::string_view invalid_encoding = "Invalid encoding in minisign data";
constexpr std::string_view verification_failed = "The signature verification failed";
constexpr std::string_view trusted_prefix = "trusted comment: ";

using KeyId = std::array<unsigned char, 8>;

// The decoded key line: the 8 bytes after the two algorithm bytes are the id, and the rest is the
// Ed25519 key.
struct PublicKey {
    KeyId key_id;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
};

// prehashed is set for the "ED" form, whose data is hashed before verification; global_signature
// comes from the fourth line and covers signature plus trusted_comment.
struct Signature {
    bool prehashed;
    KeyId key_id;
    std::array<unsigned char, crypto_sign_BYTES> signature;
    std::string trusted_comment;
    std::array<unsigned char, crypto_sign_BYTES> global_signature;
};

std::expected<std::vector<unsigned char>, std::string> decode_base64(std::string_view text) {
    // Four Base64 characters give at most three bytes, so this bounds the output; e.g. 56
    // characters need at most 42 bytes and get a 45-byte buffer, trimmed afterwards to the decoded
    // length.
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    // With no characters to ignore, embedded whitespace fails the decode, which is why callers
    // trim each line first.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::unexpected(std::string(invalid_encoding));
    }
    bytes.resize(length);
    return bytes;
}

// The file behind a Base64 text must itself be UTF-8 text.
std::expected<std::string, std::string> decode_text_file(std::string_view base64) {
    auto bytes = decode_base64(base64);
    if (!bytes) return std::unexpected(bytes.error());
    std::string text(bytes->begin(), bytes->end());
    if (!utf8::is_valid(text)) return std::unexpected(std::string(invalid_encoding));
    return text;
}

// Splits on \n and drops one trailing \r, so CRLF files read the same; "a\n" gives just "a", while
// blank middle lines stay as empty views. The views point into text, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Strips spaces and tabs at both ends; an all-blank line becomes empty.
std::string_view trim(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

template <std::size_t N>
void copy_bytes(std::array<unsigned char, N>& out, const std::vector<unsigned char>& in, std::size_t offset) {
    // Copies exactly N bytes from offset; every caller checks the vector's size first, so offset
    // plus N never passes its end.
    std::memcpy(out.data(), in.data() + offset, N);
}

std::expected<PublicKey, std::string> read_public_key(std::string_view base64) {
    auto text = decode_text_file(base64);
    if (!text) return std::unexpected(text.error());
    auto lines = lines_of(*text);
    // The first line is the untrusted comment and is ignored.
    if (lines.size() < 2) return std::unexpected(std::string(invalid_encoding));
    auto bytes = decode_base64(trim(lines[1]));
    if (!bytes) return std::unexpected(bytes.error());
    // Two algorithm bytes, eight id bytes and the key: 42 bytes for libsodium's 32-byte keys.
    if (bytes->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES) return std::unexpected(std::string(invalid_encoding));
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::unexpected("Unsupported public key algorithm");
    PublicKey key;
    copy_bytes(key.key_id, *bytes, 2);
    copy_bytes(key.key, *bytes, 10);
    return key;
}

std::expected<Signature, std::string> read_signature(std::string_view base64) {
    auto text = decode_text_file(base64);
    if (!text) return std::unexpected(text.error());
    auto lines = lines_of(*text);
    // Four lines are needed, the third starting with the trusted-comment prefix; anything after
    // the fourth is ignored.
    if (lines.size() < 4 || !lines[2].starts_with(trusted_prefix)) return std::unexpected(std::string(invalid_encoding));
    auto bytes = decode_base64(trim(lines[1]));
    if (!bytes) return std::unexpected(bytes.error());
    auto global = decode_base64(trim(lines[3]));
    if (!global) return std::unexpected(global.error());
    // The signature line must decode to 2 + 8 + 64 = 74 bytes and the global line to 64.
    if (bytes->size() != 2 + 8 + crypto_sign_BYTES || global->size() != crypto_sign_BYTES) {
        return std::unexpected(std::string(invalid_encoding));
    }
    // "Ed" signs the data itself, "ED" signs its hash.
    bool plain = (*bytes)[0] == 'E' && (*bytes)[1] == 'd';
    bool prehashed = (*bytes)[0] == 'E' && (*bytes)[1] == 'D';
    if (!plain && !prehashed) return std::unexpected("Unexpected signature algorithm");
    // The comment is kept exactly as written after the prefix, untrimmed, because the global
    // signature covers those bytes.
    Signature signature{.prehashed = prehashed, .trusted_comment = std::string(lines[2].substr(trusted_prefix.size()))};
    copy_bytes(signature.key_id, *bytes, 2);
    copy_bytes(signature.signature, *bytes, 10);
    copy_bytes(signature.global_signature, *global, 0);
    return signature;
}

bool verify_data(const PublicKey& key, const Signature& signature, std::span<const unsigned char> data) {
    if (!signature.prehashed) {
        return crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data()) == 0;
    }
    // An unkeyed 64-byte BLAKE2b hash of the whole buffer, the input that "ED" signatures sign.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    return crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data()) == 0;
}

// The global signature covers the data signature followed by the trusted comment.
bool verify_trusted_comment(const PublicKey& key, const Signature& signature) {
    // The 64 signature bytes followed by the comment; the algorithm and key-id bytes are not part
    // of it.
    std::vector<unsigned char> message(signature.signature.begin(), signature.signature.end());
    message.insert(message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    return crypto_sign_verify_detached(signature.global_signature.data(), message.data(), message.size(),
                                       key.key.data()) == 0;
}

}  // namespace

std::expected<void, std::string> verify_minisign(std::string_view public_key_base64, std::string_view signature_base64,
                                                 std::span<const unsigned char> data) {
    // sodium_init may be called repeatedly; only a negative result is a failure.
    if (sodium_init() < 0) return std::unexpected("the signature library could not be initialised");
    auto key = read_public_key(public_key_base64);
    if (!key) return std::unexpected(key.error());
    auto signature = read_signature(signature_base64);
    if (!signature) return std::unexpected(signature.error());
    // Ids are compared before any cryptography, so a wrong key gets its own message.
    if (signature->key_id != key->key_id) {
        return std::unexpected("The signature was created with a different key than the one provided");
    }
    // By short-circuit the trusted comment is checked only after the data signature holds.
    if (!verify_data(*key, *signature, data) || !verify_trusted_comment(*key, *signature)) {
        return std::unexpected(std::string(verification_failed));
    }
    return {};
}

}  // namespace quelda::update
