/*
 * Tests the encrypted vault file. Each VaultTest gets a new scratch folder, initialises libsodium
 * and creates the vault with the fast key-derivation setting; creating returns the vault and its
 * recovery code. Opening returns a result whose error marks a file that cannot be read or trusted.
 * A successful result holds an optional that is empty when the password or code is wrong. The
 * tests cover sections surviving a save, replacing the secrets, and refusing damaged, truncated,
 * tampered or foreign files, and end with the section encoding on its own.
 */
#include "core/vault.h"

#include "vault_test_support.h"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace saklavar::core {
namespace {

using testing::read_bytes;
using testing::ScratchFolder;
using testing::write_bytes;

// Copies the bytes into a plain string so a section can be compared with text.
std::string text_of(const SecureBytes& bytes)
{
    return { bytes.begin(), bytes.end() };
}

class VaultTest : public ::testing::Test {
protected:
    // sodium_init returns 1 when it is already initialised and -1 on failure, so any value of 0 or
    // more is accepted.
    void SetUp() override { ASSERT_GE(sodium_init(), 0); }

    CreatedVault create(std::string_view password = "kasa-sifresi")
    {
        // Uses EXPECT because gtest's ASSERT macros can only be used in functions returning void.
        auto created = Vault::create(file, password, KdfStrength::fast_for_tests);
        EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error());
        return std::move(created).value();
    }

    ScratchFolder folder;
    // Must be declared after folder, since members are initialised in declaration order and this
    // one reads folder.
    std::filesystem::path file = folder.path() / "kasa.nrv";
};

TEST_F(VaultTest, a_new_vault_opens_with_its_password_and_with_its_recovery_code)
{
    auto created = create("doğru şifre");
    // 29 is five groups of five characters joined by four dashes, the same shape as the code in
    // the next test.
    EXPECT_EQ(created.recovery_code.size(), 29u);

    auto by_password = Vault::open_with_password(file, "doğru şifre");
    ASSERT_TRUE(by_password.ok()) << by_password.error();
    EXPECT_TRUE(by_password->has_value());

    auto by_code = Vault::open_with_recovery_code(file, created.recovery_code);
    ASSERT_TRUE(by_code.ok()) << by_code.error();
    EXPECT_TRUE(by_code->has_value());
}

// Every wrong secret must give a successful result with an empty optional, not an error. This
// includes a malformed code and a password that differs only by a trailing space.
TEST_F(VaultTest, wrong_secrets_are_told_apart_from_a_damaged_file)
{
    auto created = create("doğru şifre");
    const struct {
        const char* name;
        bool use_password;
        std::string secret;
    } cases[] = {
        { "wrong password", true, "yanlış şifre" },
        { "empty password", true, "" },
        { "password with a trailing space", true, "doğru şifre " },
        { "well-formed but wrong code", false, "00000-00000-00000-00000-00000" },
        { "not a code at all", false, "merhaba" },
        { "the password given as code", false, "doğru şifre" },
    };
    for (const auto& c : cases) {
        auto opened = c.use_password ? Vault::open_with_password(file, c.secret)
                                     : Vault::open_with_recovery_code(file, c.secret);
        ASSERT_TRUE(opened.ok()) << c.name << ": " << opened.error();
        EXPECT_FALSE(opened->has_value()) << c.name;
    }
}

TEST_F(VaultTest, the_recovery_code_may_be_typed_loosely)
{
    auto created = create();
    std::string loose;
    // Changes each dash to a space and lowercases every letter; opening must still succeed.
    for (char c : created.recovery_code)
        loose.push_back(c == '-' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    auto opened = Vault::open_with_recovery_code(file, loose);
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened->has_value());
}

TEST_F(VaultTest, sections_survive_a_save_and_a_reopen)
{
    auto created = create();
    auto& masking = created.vault.section("masking");
    const std::string mapping = "{\"KİŞİ_1\":\"Ayşe Yılmaz\"}";
    masking.assign(mapping.begin(), mapping.end());
    created.vault.section("empty one");
    ASSERT_TRUE(created.vault.save().ok());

    auto reopened = Vault::open_with_password(file, "kasa-sifresi");
    ASSERT_TRUE(reopened.ok() && reopened->has_value());
    // The first dereference opens the result and the second opens the optional.
    Vault& vault = **reopened;
    EXPECT_EQ(text_of(vault.section("masking")), mapping);
    EXPECT_TRUE(vault.has_section("empty one"));
    EXPECT_FALSE(vault.has_section("never written"));
}

TEST_F(VaultTest, replacing_the_secrets_retires_the_old_ones_and_keeps_the_contents)
{
    auto created = create("eski şifre");
    created.vault.section("masking") = SecureBytes { 1, 2, 3 };
    ASSERT_TRUE(created.vault.save().ok());

    auto new_code = created.vault.replace_secrets("yeni şifre");
    ASSERT_TRUE(new_code.ok()) << new_code.error();
    EXPECT_NE(*new_code, created.recovery_code);

    // These lines dereference the result without checking ok() and expect the old secrets to open
    // nothing.
    EXPECT_FALSE(Vault::open_with_password(file, "eski şifre")->has_value());
    EXPECT_FALSE(Vault::open_with_recovery_code(file, created.recovery_code)->has_value());
    auto by_new_code = Vault::open_with_recovery_code(file, *new_code);
    ASSERT_TRUE(by_new_code.ok() && by_new_code->has_value());
    auto by_new_password = Vault::open_with_password(file, "yeni şifre");
    ASSERT_TRUE(by_new_password.ok() && by_new_password->has_value());
    EXPECT_EQ((**by_new_password).section("masking"), (SecureBytes { 1, 2, 3 }));
}

TEST_F(VaultTest, creating_never_replaces_an_existing_file)
{
    const std::vector<std::uint8_t> someone_elses = { 'n', 'o', 't', ' ', 'o', 'u', 'r', 's' };
    write_bytes(file, someone_elses);
    auto created = Vault::create(file, "şifre", KdfStrength::fast_for_tests);
    EXPECT_FALSE(created.ok());
    // A failed create must leave the existing bytes exactly as they were.
    EXPECT_EQ(read_bytes(file), someone_elses);
}

#ifndef _WIN32
TEST_F(VaultTest, the_file_holds_nothing_in_the_clear)
{
    auto created = create("açık-olmayan-şifre");
    const std::string client = "Ayşe Yılmaz, TCKN 10000000146";
    created.vault.section("masking").assign(client.begin(), client.end());
    ASSERT_TRUE(created.vault.save().ok());
    const auto bytes = read_bytes(file);
    const std::string file_text(bytes.begin(), bytes.end());
    std::string code = created.recovery_code;
    // The code is searched for both with and without dashes.
    std::erase(code, '-');
    for (const std::string& secret :
        { std::string("açık-olmayan-şifre"), client, std::string("masking"), created.recovery_code, code })
        EXPECT_EQ(file_text.find(secret), std::string::npos) << secret;
}

TEST_F(VaultTest, the_file_is_readable_by_its_owner_only)
{
    create();
    struct stat info { };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Owner read and write only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}
#endif

TEST_F(VaultTest, every_flipped_byte_is_detected_before_anything_opens)
{
    create();
    const auto good = read_bytes(file);
    // Flips the low bit of each byte in turn. Every position must make opening fail with an error,
    // not with a wrong-password result.
    for (std::size_t at = 0; at < good.size(); ++at) {
        auto damaged = good;
        damaged[at] ^= 0x01;
        write_bytes(file, damaged);
        auto opened = Vault::open_with_password(file, "kasa-sifresi");
        EXPECT_FALSE(opened.ok()) << "flipped byte at offset " << at << " went unnoticed";
    }
}

TEST_F(VaultTest, tampering_that_fixes_up_the_checksum_is_still_caught_by_the_tags)
{
    create();
    const auto good = read_bytes(file);
    // The payload ciphertext sits between the header and the trailing checksum.
    for (std::size_t from_end : { VAULT_CHECKSUM_BYTES + 1, VAULT_CHECKSUM_BYTES + AEAD_TAG_BYTES + 1 }) {
        auto tampered = good;
        tampered[tampered.size() - from_end] ^= 0x80;
        // Recomputes the unkeyed hash over everything but the checksum and writes it back, so only
        // the authentication tags can catch the change.
        crypto_generichash(tampered.data() + tampered.size() - VAULT_CHECKSUM_BYTES, VAULT_CHECKSUM_BYTES,
            tampered.data(), tampered.size() - VAULT_CHECKSUM_BYTES, nullptr, 0);
        write_bytes(file, tampered);
        auto opened = Vault::open_with_password(file, "kasa-sifresi");
        ASSERT_FALSE(opened.ok());
        // The error must contain the expected word, not just fail.
        EXPECT_NE(opened.error().find("doğrulanamadı"), std::string::npos) << opened.error();
    }
}

TEST_F(VaultTest, files_that_are_not_vaults_get_a_clear_error)
{
    // The rows expect one word for an empty file and for plain text, another for the magic bytes
    // alone, and a third for the "newer version" row, which carries a version byte of 9.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* expected_words;
    } cases[] = {
        { "empty file", {}, "tanınmıyor" },
        { "text file", { 'h', 'e', 'l', 'l', 'o', '\n' }, "tanınmıyor" },
        { "magic only", { 'N', 'R', 'V', 'K', 'A', 'S', 'A', 0 }, "bozuk" },
        { "newer version", { 'N', 'R', 'V', 'K', 'A', 'S', 'A', 0, 9, 0 }, "sürüm" },
    };
    for (const auto& c : cases) {
        write_bytes(file, c.bytes);
        auto opened = Vault::open_with_password(file, "şifre");
        ASSERT_FALSE(opened.ok()) << c.name;
        EXPECT_NE(opened.error().find(c.expected_words), std::string::npos)
            << c.name << ": " << opened.error();
    }
}

TEST_F(VaultTest, a_truncated_file_is_damaged_at_every_length)
{
    create();
    const auto good = read_bytes(file);
    // Cuts the file to 0, 7, 14 and so on bytes, always shorter than the whole file; every length
    // must fail.
    for (std::size_t length = 0; length < good.size(); length += 7) {
        write_bytes(file, { good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length) });
        EXPECT_FALSE(Vault::open_with_password(file, "kasa-sifresi").ok()) << "length " << length;
    }
}

TEST_F(VaultTest, a_missing_file_is_an_error_not_a_wrong_password)
{
    // A missing file must be an error, not a successful result with an empty optional.
    auto opened = Vault::open_with_password(file, "şifre");
    EXPECT_FALSE(opened.ok());
}

TEST(VaultSections, encoding_round_trips_and_garbage_is_refused)
{
    std::map<std::string, SecureBytes, std::less<>> sections;
    sections["masking"] = SecureBytes { 0, 1, 2, 255 };
    // An empty name and empty data are both valid and must round-trip.
    sections[""] = SecureBytes {};
    sections["ünicode"] = SecureBytes(1000, 7);
    const auto encoded = encode_sections(sections);
    auto decoded = decode_sections(encoded);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, sections);

    // The rows imply the layout: a 4-byte little-endian section count, then for each section a
    // 2-byte name length, the name, a 4-byte data length and the data. For example,
    // {1,0,0,0,5,0,'a'} declares a 5-byte name but holds 1 byte.
    const std::vector<std::vector<std::uint8_t>> garbage = {
        {}, { 1, 0, 0 }, { 1, 0, 0, 0, 5, 0, 'a' }, // name longer than what follows
        { 1, 0, 0, 0, 1, 0, 'a', 9, 0, 0, 0 }, // data longer than what follows
        { 0, 0, 0, 0, 42 }, // trailing bytes
        { 2, 0, 0, 0, 1, 0, 'a', 0, 0, 0, 0, 1, 0, 'a', 0, 0, 0, 0 }, // the same name twice
    };
    for (const auto& bytes : garbage)
        EXPECT_FALSE(decode_sections(bytes).ok()) << "garbage of " << bytes.size() << " bytes";
}

} // namespace
} // namespace saklavar::core
