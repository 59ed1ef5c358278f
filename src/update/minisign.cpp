/*
 * Reads minisign public-key and signature files and checks a package against them with libsodium.
 * Both files arrive as standard base64 of the whole file text, which decode_base64_text turns back
 * into UTF-8 text. Each parse then splits that text into lines, checks the comment prefixes and
 * decodes each base64 line into fixed-size fields. verify_minisign compares the key ids, checks
 * the Ed25519 signature over the data or over its BLAKE2b-512 digest, and then checks the global
 * signature over the signature and the trusted comment.
 */
#include "update/minisign.h"

#include <algorithm>
#include <vector>

#include <sodium.h>

#include "update/utf8_text.h"

namespace saklavar::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

Result<void> ensure_sodium()
{
    // sodium_init may be called repeatedly and returns a negative value only when it fails.
    if (sodium_init() < 0)
        return make_error("the cryptographic library could not be initialised");
    return {};
}

// Lines ended by "\n" (a "\r" before it tolerated); a last line may lack its end.
std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    // "a\r\nb" gives "a" and "b"; "x\n" gives only "x" because the loop stops when nothing is
    // left, but "x\n\n" gives "x" and an empty line.
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

Result<std::vector<std::uint8_t>> decode_base64(std::string_view encoded)
{
    TRY_VOID(ensure_sodium());
    // Room for every full group of four characters plus one more group: the 56-character key line
    // gets 45 bytes and decodes to 42.
    std::vector<std::uint8_t> bytes(encoded.size() / 4 * 3 + 3);
    size_t length = 0;
    const char* end = nullptr;
    // No characters are ignored, and end must reach the end of the input, so whitespace or a line
    // end inside the text is rejected.
    if (sodium_base642bin(bytes.data(), bytes.size(), encoded.data(), encoded.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != encoded.data() + encoded.size())
        return make_error("invalid base64 text");
    bytes.resize(length);
    return bytes;
}

// The fixed-size payload of one base64 line of a minisign file.
Result<std::vector<std::uint8_t>> decode_line(std::string_view line, std::size_t expected_size)
{
    auto bytes = decode_base64(line);
    if (!bytes.ok() || bytes->size() != expected_size)
        return make_error(kInvalidEncodingMessage);
    return bytes;
}

} // namespace

Result<std::string> decode_base64_text(std::string_view encoded)
{
    auto bytes = decode_base64(encoded);
    if (!bytes.ok())
        return make_error("the text \"" + std::string(encoded) + "\" is not standard base64");
    std::string text(bytes->begin(), bytes->end());
    if (!is_valid_utf8(text))
        return make_error("the text \"" + std::string(encoded)
                          + "\" fails to decode as a base64 string to UTF-8 text; the signature must be the "
                            "contents of the signature file made when the package was signed");
    return text;
}

Result<MinisignPublicKey> MinisignPublicKey::parse(std::string_view file_text)
{
    auto lines = split_lines(file_text);
    // Exactly two lines are required, so a trailing newline is fine but a blank line after it is
    // not; rfind with position 0 tests only the start of the line.
    if (lines.size() != 2 || lines[0].rfind(kUntrustedPrefix, 0) != 0)
        return make_error(kInvalidEncodingMessage);
    // The 42 bytes are the algorithm "Ed", the 8-byte key id and the 32-byte Ed25519 public key.
    auto bytes = TRY(decode_line(lines[1], 2 + 8 + 32));
    if (bytes[0] != 'E' || bytes[1] != 'd')
        return make_error(kUnsupportedAlgorithmMessage);
    MinisignPublicKey key;
    std::copy_n(bytes.begin() + 2, 8, key.key_id.begin());
    std::copy_n(bytes.begin() + 10, 32, key.key.begin());
    return key;
}

Result<MinisignSignature> MinisignSignature::parse(std::string_view file_text)
{
    auto lines = split_lines(file_text);
    if (lines.size() != 4 || lines[0].rfind(kUntrustedPrefix, 0) != 0 || lines[2].rfind(kTrustedPrefix, 0) != 0)
        return make_error(kInvalidEncodingMessage);
    auto bytes = TRY(decode_line(lines[1], 2 + 8 + 64));
    auto global = TRY(decode_line(lines[3], 64));
    MinisignSignature signature;
    // "ED" marks a signature over the digest and "Ed" one over the bytes themselves; any other
    // pair is refused before any field is copied.
    if (bytes[0] == 'E' && bytes[1] == 'D')
        signature.prehashed = true;
    else if (bytes[0] == 'E' && bytes[1] == 'd')
        signature.prehashed = false;
    else
        return make_error(kUnsupportedAlgorithmMessage);
    std::copy_n(bytes.begin() + 2, 8, signature.key_id.begin());
    std::copy_n(bytes.begin() + 10, 64, signature.signature.begin());
    signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    std::copy(global.begin(), global.end(), signature.global_signature.begin());
    return signature;
}

Result<void> verify_minisign(std::span<const std::uint8_t> data, const MinisignPublicKey& key,
                             const MinisignSignature& signature)
{
    TRY_VOID(ensure_sodium());
    // sodium_memcmp compares in constant time, and a different key id stops here, before any
    // signature is checked.
    if (sodium_memcmp(key.key_id.data(), signature.key_id.data(), key.key_id.size()) != 0)
        return make_error(kDifferentKeyMessage);

    int verified = -1;
    if (signature.prehashed) {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
        // Unkeyed BLAKE2b with crypto_generichash_BYTES_MAX, 64 bytes, over the whole data; the
        // signature covers those 64 bytes.
        crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
        verified = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data());
    } else {
        verified = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data());
    }
    if (verified != 0)
        return make_error(kVerificationFailedMessage);

    // The global signature binds the trusted comment to the signature.
    std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
    // The message is the 64 signature bytes followed by the trusted comment's bytes, without its
    // prefix.
    global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(), global_message.size(),
                                    key.key.data())
        != 0)
        return make_error(kVerificationFailedMessage);
    return {};
}

Result<void> verify_minisign(std::span<const std::uint8_t> data, std::string_view pubkey_base64,
                             std::string_view signature_base64)
{
    // Each text is decoded from base64 into file text before it is parsed, and the first failure
    // is returned.
    auto key = TRY(MinisignPublicKey::parse(TRY(decode_base64_text(pubkey_base64))));
    auto signature = TRY(MinisignSignature::parse(TRY(decode_base64_text(signature_base64))));
    return verify_minisign(data, key, signature);
}

} // namespace saklavar::update
