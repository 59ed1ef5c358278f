// minisign public key and signature files as text, and a verification with them.
#include "fuzz_check.h"
#include "update/minisign.h"

#include <sodium.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = sodium_init() >= 0;
    FUZZ_CHECK(ready);
    using namespace saklavar::update;
    // The input holds the key file, then a NUL, then the signature file.
    const auto text = fuzz_text(data, size);
    const auto split = text.find('\0');
    const auto key_text = text.substr(0, split);
    const auto signature_text = split == std::string_view::npos ? text : text.substr(split + 1);
    (void)decode_base64_text(key_text);
    const auto key = MinisignPublicKey::parse(key_text);
    const auto signature = MinisignSignature::parse(signature_text);
    if (key && signature) {
        static const std::uint8_t payload[] = { 'n', 'r', 'v' };
        (void)verify_minisign(payload, *key, *signature);
    }
    return 0;
}
