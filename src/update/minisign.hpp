#pragma once
// Verification of minisign signatures (the published format) with libsodium.
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace quelda::update {

// The public key and the signature are each the Base64 text of a whole minisign file: a public-key
// file (comment line, key line) and a signature file (comment line, signature line, trusted
// comment line, global signature line). Both the plain ("Ed") and the prehashed ("ED", BLAKE2b-512)
// signature forms are accepted.
std::expected<void, std::string> verify_minisign(std::string_view public_key_base64, std::string_view signature_base64,
                                                 std::span<const unsigned char> data);

}  // namespace quelda::update
