#include <gtest/gtest.h>

#include "masker.h"
#include "placeholder_store.h"

using namespace saklavar::mask;

namespace {
std::string placeholder_for(PlaceholderStore& store, EntityType type, const std::string& value)
{
    return placeholder_text(type, store.assign(type, normalise(type, value), value));
}
} // namespace

TEST(PlaceholderStore, gives_one_placeholder_to_every_writing_of_a_value)
{
    PlaceholderStore store;
    const struct {
        EntityType type;
        const char* first;
        const char* same;
    } cases[] = {
        { EntityType::IBAN, "TR33 0006 1005 1978 6457 8413 26", "TR330006100519786457841326" },
        { EntityType::TELEFON, "0532 123 45 67", "+90 (532) 123-45-67" },
        { EntityType::KISI, "AHMET YILMAZ", "Ahmet  Yılmaz" },
        { EntityType::KISI, "İSMAİL IŞIK", "İsmail Işık" },
        { EntityType::EPOSTA, "Ali@Ornek.com", "ali@ornek.com" },
        { EntityType::DOGUM_TARIHI, "01.03.1985", "1 Mart 1985" },
        { EntityType::KART, "4111 1111 1111 1111", "4111-1111-1111-1111" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(placeholder_for(store, c.type, c.first), placeholder_for(store, c.type, c.same)) << c.first;
    }
}

TEST(PlaceholderStore, numbers_each_type_separately_in_order_of_first_sight)
{
    PlaceholderStore store;
    EXPECT_EQ(placeholder_for(store, EntityType::KISI, "Ahmet Yılmaz"), "[KISI_1]");
    EXPECT_EQ(placeholder_for(store, EntityType::TCKN, "12345678950"), "[TCKN_1]");
    EXPECT_EQ(placeholder_for(store, EntityType::KISI, "Ayşe Kaya"), "[KISI_2]");
    EXPECT_EQ(placeholder_for(store, EntityType::KISI, "ahmet yılmaz"), "[KISI_1]");
    EXPECT_EQ(store.original(EntityType::KISI, 2), "Ayşe Kaya");
    EXPECT_FALSE(store.original(EntityType::KISI, 3).has_value());
    EXPECT_FALSE(store.original(EntityType::KISI, 0).has_value());
}

TEST(PlaceholderStore, survives_a_save_and_load_unchanged)
{
    PlaceholderStore store;
    placeholder_for(store, EntityType::KISI, "Ahmet Yılmaz");
    placeholder_for(store, EntityType::ADRES, "Atatürk Mah. No: 5 Kadıköy/İSTANBUL");
    placeholder_for(store, EntityType::KISI, "Zeynep Kaya");
    auto loaded = PlaceholderStore::deserialise(store.serialise());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded->size(), 3u);
    EXPECT_EQ(loaded->original(EntityType::KISI, 2), "Zeynep Kaya");
    // New values continue the numbering instead of reusing a number.
    EXPECT_EQ(placeholder_for(*loaded, EntityType::KISI, "Mehmet Öz"), "[KISI_3]");
    EXPECT_EQ(placeholder_for(*loaded, EntityType::KISI, "AHMET YILMAZ"), "[KISI_1]");
}

TEST(PlaceholderStore, rejects_damaged_bytes_instead_of_losing_entries)
{
    PlaceholderStore store;
    placeholder_for(store, EntityType::KISI, "Ahmet Yılmaz");
    const std::string good = store.serialise();
    std::string unknown_type = good;
    unknown_type[9] = '\x40'; // the first record's type byte
    const std::string damaged[] = {
        "XXXXXXXX", // unknown format
        good.substr(0, good.size() - 1), // cut short
        good + "x", // trailing bytes
        unknown_type,
    };
    for (const auto& bytes : damaged)
        EXPECT_FALSE(PlaceholderStore::deserialise(bytes).ok());
    EXPECT_TRUE(PlaceholderStore::deserialise("").ok()); // a new vault has no section yet
}

TEST(PlaceholderStore, rolls_back_to_a_checkpoint)
{
    PlaceholderStore store;
    placeholder_for(store, EntityType::KISI, "Ahmet Yılmaz");
    const auto mark = store.checkpoint();
    placeholder_for(store, EntityType::KISI, "Ayşe Kaya");
    placeholder_for(store, EntityType::TCKN, "12345678950");
    store.rollback(mark);
    EXPECT_EQ(store.size(), 1u);
    EXPECT_FALSE(store.original(EntityType::TCKN, 1).has_value());
    EXPECT_EQ(placeholder_for(store, EntityType::KISI, "Mehmet Öz"), "[KISI_2]");
}

TEST(PlaceholderStore, appended_changes_read_back_like_the_whole_table)
{
    PlaceholderStore store;
    placeholder_for(store, EntityType::KISI, "Ahmet Yılmaz");
    std::string saved = store.serialise();
    const auto mark = store.checkpoint();
    placeholder_for(store, EntityType::KISI, "AHMET YILMAZ"); // a further writing of a known value
    placeholder_for(store, EntityType::TCKN, "12345678950");
    placeholder_for(store, EntityType::KISI, "Ayşe Kaya");
    placeholder_for(store, EntityType::KISI, "AYŞE KAYA");
    saved += store.serialise_changes(mark);
    ASSERT_TRUE(PlaceholderStore::appendable(saved));

    auto loaded = PlaceholderStore::deserialise(saved);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded->serialise(), store.serialise());
    EXPECT_EQ(loaded->writing(EntityType::KISI, 2, Surroundings::upper_case_line), "AYŞE KAYA");
    EXPECT_EQ(loaded->writing(EntityType::KISI, 1, Surroundings::other), "Ahmet Yılmaz");
}

TEST(PlaceholderStore, reads_the_older_form_that_kept_one_writing)
{
    // NRVMASK1, u32 count, then type, normalised and writing per value.
    std::string older = "NRVMASK1";
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            older += static_cast<char>(v >> (8 * i));
    };
    u32(1);
    older += static_cast<char>(EntityType::KISI);
    const std::string normalised = "sevgi öztürk", writing = "SEVGİ ÖZTÜRK";
    u32(static_cast<std::uint32_t>(normalised.size()));
    older += normalised;
    u32(static_cast<std::uint32_t>(writing.size()));
    older += writing;
    EXPECT_FALSE(PlaceholderStore::appendable(older));
    auto loaded = PlaceholderStore::deserialise(older);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(placeholder_for(*loaded, EntityType::KISI, "Sevgi Öztürk"), "[KISI_1]");
    EXPECT_EQ(loaded->writing(EntityType::KISI, 1, Surroundings::other), "Sevgi Öztürk");
}

TEST(PlaceholderStore, a_rollback_forgets_new_writings_too)
{
    PlaceholderStore store;
    placeholder_for(store, EntityType::KISI, "Ahmet Yılmaz");
    const auto mark = store.checkpoint();
    placeholder_for(store, EntityType::KISI, "AHMET YILMAZ");
    store.rollback(mark);
    EXPECT_EQ(store.checkpoint(), mark);
    EXPECT_EQ(store.writing(EntityType::KISI, 1, Surroundings::upper_case_line), "Ahmet Yılmaz");
}
