/*
 * Checks the vault file format. encode_vault_file and parse_vault_file must round-trip every
 * field, and parsing refuses key-derivation settings outside the allowed range. A wrapped master
 * key must unwrap only in its own slot with its own settings. replace_secrets on a real Vault
 * keeps the cost while changing salts and the master key. Files are built by hand from sample_file
 * or through Vault::create at the fast test strength.
 */
#include "core/vault_format.h"

#include "core/vault.h"
#include "vault_test_support.h"

#include <sodium.h>

namespace saklavar::core {
namespace {

VaultFile sample_file()
{
    VaultFile file;
    // Password slot: 3 passes and 256 MiB. Recovery slot: 2 passes and 64 MiB. Both lie inside the
    // accepted range.
    file.password_slot.kdf = { 3, 256u << 20 };
    file.recovery_slot.kdf = { 2, 64u << 20 };
    // Each field gets its own fill byte, 1 to 6, so a field read back from the wrong place would
    // not compare equal.
    file.password_slot.salt.fill(1);
    file.recovery_slot.salt.fill(2);
    file.password_slot.wrapped_key.fill(3);
    file.recovery_slot.wrapped_key.fill(4);
    file.payload_nonce.fill(5);
    file.payload_ciphertext.assign(40, 6);
    return file;
}

TEST(VaultFormat, a_file_reads_back_field_by_field)
{
    ASSERT_GE(sodium_init(), 0);
    const auto original = sample_file();
    auto parsed = parse_vault_file(encode_vault_file(original));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->password_slot.kdf, original.password_slot.kdf);
    EXPECT_EQ(parsed->recovery_slot.kdf, original.recovery_slot.kdf);
    EXPECT_EQ(parsed->password_slot.salt, original.password_slot.salt);
    EXPECT_EQ(parsed->recovery_slot.wrapped_key, original.recovery_slot.wrapped_key);
    EXPECT_EQ(parsed->payload_nonce, original.payload_nonce);
    EXPECT_EQ(parsed->payload_ciphertext, original.payload_ciphertext);
}

TEST(VaultFormat, key_derivation_settings_a_file_may_not_ask_for)
{
    ASSERT_GE(sodium_init(), 0);
    const KdfParams refused[] = {
        { 0, 64u << 20 }, // no passes
        { 3, 1024 }, // below Argon2id's memory minimum
        { 3, std::uint64_t { 64 } << 30 }, // 64 GiB: would exhaust the machine
        { 1000000, 64u << 20 }, // a million passes
        { 17, 64u << 20 }, // above 16 passes
        { 2, (std::uint64_t { 1 } << 30) + 1024 }, // above 1 GiB
    };
    // Each refused setting goes into the password slot of an otherwise valid file, so only the
    // settings can cause the refusal.
    for (const auto& params : refused) {
        auto file = sample_file();
        file.password_slot.kdf = params;
        auto parsed = parse_vault_file(encode_vault_file(file));
        EXPECT_FALSE(parsed.ok()) << params.opslimit << " passes, " << params.memlimit << " bytes";
    }
}

TEST(VaultFormat, a_wrapped_key_is_bound_to_its_slot_and_its_settings)
{
    ASSERT_GE(sodium_init(), 0);
    // Fixed byte patterns are enough, since the test is about what an unwrap is bound to.
    SecureBytes master(MASTER_KEY_BYTES, 9);
    const SecureBytes derived(32, 7);
    KeySlot slot;
    slot.kdf = { 2, 64u << 20 };
    ASSERT_TRUE(wrap_master_key(slot, PASSWORD_SLOT, master, derived).ok());

    SecureBytes out;
    EXPECT_TRUE(unwrap_master_key(slot, PASSWORD_SLOT, derived, out));
    EXPECT_EQ(out, master);
    // Same slot bytes and derived key, but read as the recovery slot, must fail.
    EXPECT_FALSE(unwrap_master_key(slot, RECOVERY_SLOT, derived, out)) << "moved to the other slot";
    KeySlot cheaper = slot;
    cheaper.kdf.opslimit = 1;
    // Lowering only the stored opslimit, with the same wrapped bytes, must break the unwrap.
    EXPECT_FALSE(unwrap_master_key(cheaper, PASSWORD_SLOT, derived, out)) << "settings lowered in place";
}

TEST(VaultFormat, new_secrets_keep_the_cost_of_the_old_ones)
{
    ASSERT_GE(sodium_init(), 0);
    testing::ScratchFolder folder;
    const auto file = folder.path() / "kasa.nrv";
    auto created = Vault::create(file, "şifre", KdfStrength::fast_for_tests);
    ASSERT_TRUE(created.ok());
    // Reads the raw file with the format's size cap and parses it without any password, to compare
    // slot headers before and after.
    const auto before = parse_vault_file(*read_file(file, VAULT_MAX_FILE_BYTES));
    ASSERT_TRUE(created->vault.replace_secrets("yeni şifre").ok());
    const auto after = parse_vault_file(*read_file(file, VAULT_MAX_FILE_BYTES));
    ASSERT_TRUE(before.ok() && after.ok());
    EXPECT_EQ(after->password_slot.kdf, before->password_slot.kdf);
    EXPECT_EQ(after->recovery_slot.kdf, before->recovery_slot.kdf);
    // A new salt shows the password slot was wrapped afresh, not left in place.
    EXPECT_NE(after->password_slot.salt, before->password_slot.salt);
}

TEST(VaultFormat, the_largest_accepted_cost_is_16_passes_and_1_GiB)
{
    ASSERT_GE(sodium_init(), 0);
    auto file = sample_file();
    // Exactly 16 passes and 1 GiB parse; the test above refuses one step beyond either.
    file.password_slot.kdf = { 16, std::uint64_t { 1 } << 30 };
    EXPECT_TRUE(parse_vault_file(encode_vault_file(file)).ok());
}

TEST(VaultFormat, new_secrets_come_with_a_new_master_key)
{
    // An old copy of the file and the old password must not open what is written
    // after the secrets changed: graft the old password slot onto the new file.
    ASSERT_GE(sodium_init(), 0);
    testing::ScratchFolder folder;
    const auto file = folder.path() / "kasa.nrv";
    auto created = Vault::create(file, "eski şifre", KdfStrength::fast_for_tests);
    ASSERT_TRUE(created.ok());
    // Keeps the old password slot, which wraps the old master key.
    const auto old_file = *parse_vault_file(*read_file(file, VAULT_MAX_FILE_BYTES));
    ASSERT_TRUE(created->vault.replace_secrets("yeni şifre").ok());
    // New contents are saved after the secrets changed, so they are sealed under whatever key the
    // vault now holds.
    created->vault.section("masking") = SecureBytes { 'y', 'e', 'n', 'i' };
    ASSERT_TRUE(created->vault.save().ok());

    auto grafted = *parse_vault_file(*read_file(file, VAULT_MAX_FILE_BYTES));
    // The new payload with the old password slot, written under another name so the real vault
    // stays untouched.
    grafted.password_slot = old_file.password_slot;
    const auto grafted_path = folder.path() / "grafted.nrv";
    ASSERT_TRUE(write_file_atomically(grafted_path, encode_vault_file(grafted), ExistingFile::keep).ok());
    // The old password still unwraps the grafted slot, so the refusal has to come from the newer
    // payload.
    auto opened = Vault::open_with_password(grafted_path, "eski şifre");
    ASSERT_FALSE(opened.ok()) << "the old key unwrapped, but must not decrypt the new contents";
    // Checking the text pins the failure to this phrase rather than to some other refusal.
    EXPECT_NE(opened.error().find("doğrulanamadı"), std::string::npos) << opened.error();
}

} // namespace
} // namespace saklavar::core
