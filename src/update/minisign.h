#pragma once
// minisign signatures over update packages, checked with libsodium's Ed25519 and
// BLAKE2b-512. Key and signature arrive as base64 of the whole minisign files.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace saklavar::update {

inline constexpr const char* kInvalidEncodingMessage = "Invalid encoding in minisign data";
inline constexpr const char* kDifferentKeyMessage =
    "The signature was created with a different key than the one provided";
inline constexpr const char* kUnsupportedAlgorithmMessage =
    "This signature algorithm is not supported by this implementation";
inline constexpr const char* kVerificationFailedMessage = "The signature verification failed";

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};

    // The text of a public-key file: an untrusted comment line and the key line.
    static Result<MinisignPublicKey> parse(std::string_view file_text);
};

struct MinisignSignature {
    bool prehashed = false; // "ED": signs the BLAKE2b-512 digest; "Ed": the bytes themselves
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};

    // The text of a signature file: untrusted comment, signature, trusted comment, global signature.
    static Result<MinisignSignature> parse(std::string_view file_text);
};

// Standard base64 (with padding) that must decode to UTF-8 text; the message
// quotes the encoded text when it does not.
Result<std::string> decode_base64_text(std::string_view encoded);

// Verifies `data` against base64 key and signature texts as configured and served.
Result<void> verify_minisign(std::span<const std::uint8_t> data, std::string_view pubkey_base64,
                             std::string_view signature_base64);

Result<void> verify_minisign(std::span<const std::uint8_t> data, const MinisignPublicKey& key,
                             const MinisignSignature& signature);

} // namespace saklavar::update
