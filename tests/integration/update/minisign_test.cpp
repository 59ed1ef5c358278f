/*
 * Tests verify_minisign against key pairs and signatures made by the real minisign tool, so the
 * verifier is held to the format the tool actually writes. One suite-wide scratch folder holds two
 * key pairs and a 50,000-byte package. Each test signs that package afresh and passes
 * verify_minisign the package bytes, a base64 public-key file and a base64 signature file,
 * altering one of them to reach a particular refusal. Error texts are compared exactly, so
 * changing a message in the verifier means changing it here too.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include "test_support.h"
#include "update/minisign.h"

namespace saklavar::update {
namespace {

using namespace testing;

class MinisignSignatures : public ::testing::Test {
protected:
    // Built once per suite because each MinisignKeys runs the minisign tool; held by pointer so
    // they live from here until TearDownTestSuite.
    static void SetUpTestSuite()
    {
        dir_ = new TempDir();
        keys_ = new MinisignKeys(dir_->path(), "maker");
        other_keys_ = new MinisignKeys(dir_->path(), "stranger");
        package_ = dir_->path() / "package.bin";
        std::string content;
        // Byte i is i*31 mod 251, so the content varies; for example i=9 gives 279 mod 251 = 28.
        for (int i = 0; i < 50000; ++i)
            content += static_cast<char>(i * 31 % 251);
        write_file(package_, content);
    }
    static void TearDownTestSuite()
    {
        // Reverse order of creation, the directory last, because TempDir's destructor removes the
        // whole tree holding the key files.
        delete other_keys_;
        delete keys_;
        delete dir_;
    }

    // Read from disk on each call, so a test can flip bytes in its copy without touching the file
    // that others sign.
    static std::vector<std::uint8_t> package() { return read_bytes(package_); }

    static inline TempDir* dir_ = nullptr;
    static inline MinisignKeys* keys_ = nullptr;
    static inline MinisignKeys* other_keys_ = nullptr;
    static inline fs::path package_;
};

TEST_F(MinisignSignatures, accepts_prehashed_and_legacy_signatures_of_the_tool)
{
    for (bool legacy : {false, true}) {
        // With legacy set, sign_base64 adds -l to the tool's command line; otherwise the tool
        // writes its default prehashed form.
        auto result = verify_minisign(package(), keys_->pubkey_base64(), keys_->sign_base64(package_, legacy));
        EXPECT_TRUE(result.ok()) << (legacy ? "legacy: " : "prehashed: ") << result.error();
    }
}

TEST_F(MinisignSignatures, refuses_a_signature_made_with_another_key)
{
    auto result = verify_minisign(package(), keys_->pubkey_base64(), other_keys_->sign_base64(package_));
    ASSERT_FALSE(result.ok());
    // The expected text names a key mismatch rather than a failed verification, so the verifier
    // must tell these two cases apart.
    EXPECT_EQ(result.error(), "The signature was created with a different key than the one provided");
}

TEST_F(MinisignSignatures, refuses_a_package_with_a_flipped_byte)
{
    for (bool legacy : {false, true}) {
        auto signature = keys_->sign_base64(package_, legacy);
        auto bytes = package();
        // Flips the lowest bit of byte 25,000 (50,000 / 2), after the signature was made over the
        // unaltered file.
        bytes[bytes.size() / 2] ^= 0x01;
        auto result = verify_minisign(bytes, keys_->pubkey_base64(), signature);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "The signature verification failed");
    }
}

TEST_F(MinisignSignatures, refuses_an_edited_trusted_comment)
{
    auto text = decode_base64_text(keys_->sign_base64(package_, false, "timestamp:1 file:package")).value();
    auto at = text.find("timestamp:1");
    ASSERT_NE(at, std::string::npos);
    // 11 is the length of "timestamp:1", so only the trusted comment's content changes and the
    // package and signature lines stay as signed.
    text.replace(at, 11, "timestamp:2");
    auto result = verify_minisign(package(), keys_->pubkey_base64(), base64(text));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "The signature verification failed");
}

TEST_F(MinisignSignatures, names_malformed_keys_and_signatures)
{
    auto good_key = decode_base64_text(keys_->pubkey_base64()).value();
    auto good_signature = decode_base64_text(keys_->sign_base64(package_)).value();
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::size_t start = 0;
        // Only text ending in '\n' becomes a line; a final piece with no newline is dropped, which
        // is why join ends every part with "\n".
        for (auto end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
            out.push_back(text.substr(start, end - start));
        return out;
    };
    auto key_lines = lines(good_key);
    auto sig_lines = lines(good_signature);
    // The key file is an untrusted comment plus the key line; the signature file is untrusted
    // comment, signature line, trusted comment and global signature. The cases below index these
    // positions.
    ASSERT_EQ(key_lines.size(), 2u);
    ASSERT_EQ(sig_lines.size(), 4u);
    auto raw_sig_line = [&](const std::string& algorithm) {
        // 74 bytes is the decoded signature line: two algorithm bytes, an eight-byte key id and a
        // 64-byte signature. Only the first two bytes are overwritten before re-encoding.
        std::vector<unsigned char> decoded(74);
        size_t length = 0;
        sodium_base642bin(decoded.data(), decoded.size(), sig_lines[1].data(), sig_lines[1].size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL);
        decoded[0] = static_cast<unsigned char>(algorithm[0]);
        decoded[1] = static_cast<unsigned char>(algorithm[1]);
        return base64(std::string(decoded.begin(), decoded.end()));
    };
    auto join = [](std::vector<std::string> parts) {
        std::string out;
        for (auto& p : parts)
            out += p + "\n";
        return out;
    };

    struct Case {
        const char* what;
        std::string key;       // key file text
        std::string signature; // signature file text
        const char* message;
    } cases[] = {
        {"key without comment line", key_lines[1] + "\n", good_signature, "Invalid encoding in minisign data"},
        {"key line cut short", join({key_lines[0], key_lines[1].substr(0, 40)}), good_signature,
         "Invalid encoding in minisign data"},
        {"key line not base64", join({key_lines[0], "!!" + key_lines[1].substr(2)}), good_signature,
         "Invalid encoding in minisign data"},
        {"signature with three lines", good_key, join({sig_lines[0], sig_lines[1], sig_lines[2]}),
         "Invalid encoding in minisign data"},
        {"signature without trusted comment prefix", good_key,
         join({sig_lines[0], sig_lines[1], "comment: x", sig_lines[3]}), "Invalid encoding in minisign data"},
        {"global signature cut short", good_key,
         join({sig_lines[0], sig_lines[1], sig_lines[2], sig_lines[3].substr(0, 20)}),
         "Invalid encoding in minisign data"},
        {"unknown signature algorithm", good_key,
         join({sig_lines[0], raw_sig_line("XY"), sig_lines[2], sig_lines[3]}),
         "This signature algorithm is not supported by this implementation"},
    };
    // Key and signature are base64-encoded here, as a manifest carries them.
    for (const auto& c : cases) {
        auto result = verify_minisign(package(), base64(c.key), base64(c.signature));
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error(), c.message) << c.what;
    }
}

TEST_F(MinisignSignatures, explains_texts_that_are_not_base64_of_utf8)
{
    auto signature = keys_->sign_base64(package_);

    auto not_base64 = verify_minisign(package(), keys_->pubkey_base64(), "not base64!");
    ASSERT_FALSE(not_base64.ok());
    EXPECT_NE(not_base64.error().find("not standard base64"), std::string::npos) << not_base64.error();

    // Valid base64 of four bytes that cannot be UTF-8, since 0xFF never occurs in UTF-8. The error
    // must quote the base64 text back and say what the signature should contain.
    auto binary = base64(std::string("\xFF\xFE\x00\x01", 4));
    auto not_utf8 = verify_minisign(package(), keys_->pubkey_base64(), binary);
    ASSERT_FALSE(not_utf8.ok());
    EXPECT_NE(not_utf8.error().find("\"" + binary + "\""), std::string::npos) << not_utf8.error();
    EXPECT_NE(not_utf8.error().find("fails to decode as a base64 string"), std::string::npos);
    EXPECT_NE(not_utf8.error().find("signature must be the contents of the signature file"), std::string::npos);

    auto bad_key = verify_minisign(package(), binary, signature);
    ASSERT_FALSE(bad_key.ok());
    EXPECT_NE(bad_key.error().find("\"" + binary + "\""), std::string::npos);
}

TEST(MinisignConfiguration, reads_the_shipped_public_key)
{
    const char* shipped = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDk2NjI1NTc2OEQ3QjY5OUEKUldTYWFYdU5kbFZp"
                          "bG1KdXVSRmdKYlZwYW9WY3lUS1p1dnRHanh6NDhtRXAzeG9udmtkbi9jUTkK";
    auto text = decode_base64_text(shipped);
    ASSERT_TRUE(text.ok());
    auto key = MinisignPublicKey::parse(text.value());
    ASSERT_TRUE(key.ok()) << key.error();
    // The key id is written little-endian in the comment: 966255768D7B699A.
    EXPECT_EQ(key->key_id[0], 0x9A);
    EXPECT_EQ(key->key_id[7], 0x96);
}

} // namespace
} // namespace saklavar::update
