/*
 * Exercises PlaceholderStore on its own. assign gives each normalised value a number per type,
 * starting at 1, and records each distinct writing; original and writing read them back.
 * remember_place ties a known writing to a context number. checkpoint and rollback undo everything
 * added after a mark, writings and places included. serialise writes the whole table,
 * serialise_changes writes only what followed a checkpoint so it can be appended to earlier bytes,
 * and deserialise reads either form as well as two older headers.
 */
#include <gtest/gtest.h>

#include "masker.h"
#include "placeholder_store.h"

using namespace saklavar::mask;

namespace {
// Normalises the value, lets assign find or add its entry and record this writing, then formats
// the returned number as a bracketed placeholder.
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
        // Both writings in each pair must normalise alike. The pairs differ by spacing and
        // separators in IBAN and card numbers, by the +90 prefix and punctuation in phones, by
        // case and doubled spaces in names, by dotted and dotless I, by e-mail case, and by a date
        // in digits against one with a month name.
        EXPECT_EQ(placeholder_for(store, c.type, c.first), placeholder_for(store, c.type, c.same)) << c.first;
    }
}

TEST(PlaceholderStore, numbers_each_type_separately_in_order_of_first_sight)
{
    PlaceholderStore store;
    // Counters are per type. The first TCKN is 1 while names go on to 2, and a new writing of a
    // known name returns that name's first number.
    EXPECT_EQ(placeholder_for(store, EntityType::KISI, "Ahmet Yılmaz"), "[KISI_1]");
    EXPECT_EQ(placeholder_for(store, EntityType::TCKN, "12345678950"), "[TCKN_1]");
    EXPECT_EQ(placeholder_for(store, EntityType::KISI, "Ayşe Kaya"), "[KISI_2]");
    EXPECT_EQ(placeholder_for(store, EntityType::KISI, "ahmet yılmaz"), "[KISI_1]");
    EXPECT_EQ(store.original(EntityType::KISI, 2), "Ayşe Kaya");
    EXPECT_FALSE(store.original(EntityType::KISI, 3).has_value());
    // Numbers start at 1, so 0 and any number past the last have no value.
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
    // An upper-case writing of the first name still finds number 1 after loading, so the
    // normalised keys are restored along with the writings.
    EXPECT_EQ(placeholder_for(*loaded, EntityType::KISI, "AHMET YILMAZ"), "[KISI_1]");
}

TEST(PlaceholderStore, rejects_damaged_bytes_instead_of_losing_entries)
{
    PlaceholderStore store;
    placeholder_for(store, EntityType::KISI, "Ahmet Yılmaz");
    const std::string good = store.serialise();
    std::string unknown_type = good;
    unknown_type[9] = '\x40'; // the first record's type byte
    // Each damaged form must fail rather than yield a partial table: a wrong header, a missing
    // last byte, an extra byte and an unknown type value.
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
    // The mark captures the store with one entry. Rolling back drops every entry added after it,
    // whatever its type.
    const auto mark = store.checkpoint();
    placeholder_for(store, EntityType::KISI, "Ayşe Kaya");
    placeholder_for(store, EntityType::TCKN, "12345678950");
    store.rollback(mark);
    EXPECT_EQ(store.size(), 1u);
    EXPECT_FALSE(store.original(EntityType::TCKN, 1).has_value());
    // Counters roll back too, so number 2, already handed out before the rollback, is given out
    // again.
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
    // The changes since the mark include a new writing of a known value and two new values. They
    // are appended to the full bytes saved at the mark. appendable is true for the current form
    // and false for the older forms tested below.
    saved += store.serialise_changes(mark);
    ASSERT_TRUE(PlaceholderStore::appendable(saved));

    auto loaded = PlaceholderStore::deserialise(saved);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    // Reading the base bytes plus the changes must rebuild the same table as the live store, byte
    // for byte when serialised again.
    EXPECT_EQ(loaded->serialise(), store.serialise());
    // The upper-case writing is chosen for an upper-case line, and the first writing for any other
    // line.
    EXPECT_EQ(loaded->writing(EntityType::KISI, 2, Surroundings::upper_case_line), "AYŞE KAYA");
    EXPECT_EQ(loaded->writing(EntityType::KISI, 1, Surroundings::other), "Ahmet Yılmaz");
}

TEST(PlaceholderStore, reads_the_older_form_that_kept_one_writing)
{
    // NRVMASK1, u32 count, then type, normalised and writing per value.
    std::string older = "NRVMASK1";
    // Writes a 32-bit number with the low byte first, which is the layout deserialise accepts for
    // this form.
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
    // The entry keeps number 1. The title-case writing added after loading is the one used on
    // other lines, even though the stored writing is upper case.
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
    // After the rollback the checkpoint equals the mark again, so the added writing moved the
    // checkpoint and was then removed.
    EXPECT_EQ(store.checkpoint(), mark);
    // With only the first writing left, even an upper-case line gets the title-case one.
    EXPECT_EQ(store.writing(EntityType::KISI, 1, Surroundings::upper_case_line), "Ahmet Yılmaz");
}

namespace {
// A value with a title-case and an upper-case writing, and `places` upper-case places
// remembered in contexts 1, 2, … in that order.
// Returns the value's number.
std::uint32_t two_writings_with_places(PlaceholderStore& store, std::uint32_t places)
{
    // The title-case writing creates the value and its number, the upper-case one is added as a
    // second writing, and then one place is added per context, so context 1 is the oldest.
    const auto number = store.assign(EntityType::KISI, "ahmet yılmaz", "Ahmet Yılmaz");
    store.assign(EntityType::KISI, "ahmet yılmaz", "AHMET YILMAZ");
    for (std::uint32_t context = 1; context <= places; ++context)
        store.remember_place(EntityType::KISI, number, context, "AHMET YILMAZ");
    return number;
}
} // namespace

TEST(PlaceholderStore, remembered_places_choose_the_writing_and_stay_bounded_per_value)
{
    PlaceholderStore store;
    const auto extra = 5u;
    // Five more places than the limit are added. Contexts 1 to 5 are pushed out, and context 6
    // becomes the oldest place kept.
    two_writings_with_places(store, PlaceholderStore::kPlacesPerValue + extra);
    EXPECT_EQ(store.places(), PlaceholderStore::kPlacesPerValue);
    // A place overrides the line's case; a newer place for the same context wins.
    EXPECT_EQ(store.writing(EntityType::KISI, 1, Surroundings::other, extra + 1), "AHMET YILMAZ");
    // Remembering context 6 again replaces its place without adding one. The place then wins even
    // on an upper-case line.
    store.remember_place(EntityType::KISI, 1, extra + 1, "Ahmet Yılmaz");
    EXPECT_EQ(store.writing(EntityType::KISI, 1, Surroundings::upper_case_line, extra + 1), "Ahmet Yılmaz");
    const std::string whole = store.serialise();
    // Only the newest places are written: the table does not grow with every text.
    PlaceholderStore fewer;
    two_writings_with_places(fewer, PlaceholderStore::kPlacesPerValue);
    // The limit also bounds the bytes: this table serialises to the same length as one holding
    // exactly the limit.
    EXPECT_EQ(whole.size(), fewer.serialise().size());

    auto loaded = PlaceholderStore::deserialise(whole);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded->serialise(), whole);
    // After reloading, context 6 keeps its replaced title-case place. Contexts 1 to 5 have no
    // place and fall back to the writing for other lines. The rest keep the upper-case place.
    for (std::uint32_t context = 1; context <= PlaceholderStore::kPlacesPerValue + extra; ++context) {
        const char* expected = context == extra + 1 ? "Ahmet Yılmaz"
            : context <= extra + 1                  ? "Ahmet Yılmaz" // pushed out: the line's case decides
                                                    : "AHMET YILMAZ";
        EXPECT_EQ(loaded->writing(EntityType::KISI, 1, Surroundings::other, context), expected) << context;
    }
    // Unknown writings and values are not remembered.
    store.remember_place(EntityType::KISI, 1, 99, "Ahmet YILMAZ");
    store.remember_place(EntityType::KISI, 7, 99, "Ahmet Yılmaz");
    EXPECT_EQ(store.serialise(), whole);
}

TEST(PlaceholderStore, places_are_appended_taken_back_and_read_like_the_whole_table)
{
    PlaceholderStore store;
    placeholder_for(store, EntityType::TCKN, "12345678950");
    std::string saved = store.serialise();
    const auto mark = store.checkpoint();
    two_writings_with_places(store, 3);
    store.remember_place(EntityType::KISI, 1, 2, "AHMET YILMAZ"); // already known: no record
    saved += store.serialise_changes(mark);
    auto loaded = PlaceholderStore::deserialise(saved);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded->serialise(), store.serialise());
    // All three places survive being appended and read back.
    EXPECT_EQ(loaded->places(), 3u);

    const auto before = store.checkpoint();
    store.remember_place(EntityType::KISI, 1, 3, "Ahmet Yılmaz");
    store.remember_place(EntityType::KISI, 1, 4, "AHMET YILMAZ");
    // The rollback also removes places added after the mark. Context 3 returns to its earlier
    // upper-case place, and context 4 has no place, so the title-case writing is used there.
    store.rollback(before);
    EXPECT_EQ(store.checkpoint(), before);
    EXPECT_EQ(store.serialise(), loaded->serialise());
    EXPECT_EQ(store.writing(EntityType::KISI, 1, Surroundings::other, 3), "AHMET YILMAZ");
    EXPECT_EQ(store.writing(EntityType::KISI, 1, Surroundings::other, 4), "Ahmet Yılmaz");
}

TEST(PlaceholderStore, reads_the_form_without_places_and_writes_the_new_one)
{
    // NRVMASK2: the same records as today without places. Built from today's bytes.
    PlaceholderStore store;
    placeholder_for(store, EntityType::KISI, "Ayşe Kaya");
    placeholder_for(store, EntityType::KISI, "ayşe kaya");
    placeholder_for(store, EntityType::TCKN, "12345678950");
    std::string previous = store.serialise();
    // The current form starts with the 8-byte NRVMASK3 header. Swapping only those bytes yields
    // the form without places, whose records are otherwise identical.
    ASSERT_EQ(previous.substr(0, 8), "NRVMASK3");
    previous.replace(0, 8, "NRVMASK2");
    EXPECT_FALSE(PlaceholderStore::appendable(previous)) << "rewritten whole before anything is appended";
    auto loaded = PlaceholderStore::deserialise(previous);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    // After loading, the writings are still told apart by case, and serialising again produces the
    // current form.
    EXPECT_EQ(loaded->writing(EntityType::KISI, 1, Surroundings::lower_case_line), "ayşe kaya");
    EXPECT_EQ(loaded->serialise(), store.serialise());

    // Place records are refused in that form, and wherever they name what is not there.
    ASSERT_EQ(two_writings_with_places(store, 1), 2u);
    const std::string with_place = store.serialise();
    std::string in_previous = with_place;
    in_previous.replace(0, 8, "NRVMASK2");
    std::string unknown_writing = with_place;
    unknown_writing[unknown_writing.size() - 8] = 9; // the place's writing index
    std::string unknown_value = with_place;
    unknown_value[unknown_value.size() - 12] = 9; // the place's value number
    // Each of these is refused: a place record under the older header, a place naming writing 9
    // and a place naming value 9. The unaltered bytes still load.
    for (const auto& bytes : { in_previous, unknown_writing, unknown_value })
        EXPECT_FALSE(PlaceholderStore::deserialise(bytes).ok());
    EXPECT_TRUE(PlaceholderStore::deserialise(with_place).ok());
}
