/*
 * Checks mask_text and unmask_text working together through one PlaceholderStore. mask_text
 * replaces detected values with bracketed placeholders and records each value and its writing in
 * the store. unmask_text looks the placeholders up in that store to restore the text, so the store
 * must outlive both calls. Tests that share one store across several mask_text calls depend on it
 * keeping numbers stable between requests, including after the store is serialised and read back.
 */
#include <gtest/gtest.h>

#include "masker.h"

using namespace saklavar::mask;

namespace {
// Round-trip inputs: several lines of text, Turkish letters, an emoji, brackets that are not
// placeholders, and an empty string, which must also come back unchanged.
const char* const kCorpus[] = {
    "DAVACI : Ahmet YILMAZ (TCKN: 12345678950)\nVEKİLİ : Av. Zeynep Kaya\n"
    "DAVALI : Mehmet Öztürk, Atatürk Mah. Gül Sok. No: 12 D: 5 Kadıköy/İSTANBUL\n",
    "Müvekkil Yılmaz'a ait TR33 0006 1005 1978 6457 8413 26 nolu hesaba 40.511,50 TL ödenmiştir.",
    "Tel: 0532 123 45 67, +90 (212) 555 12 34, e-posta ahmet.yilmaz@example.com.tr 😀",
    "Davalı şirket VKN: 1234567890, 34 ABC 123 plakalı araç, doğum tarihi 12.03.1985.",
    "Ayşe Hanım ve Kemal Bey, Ahmet YILMAZ ile görüştü; Ahmet Yılmaz'ın kartı 4111 1111 1111 1111.",
    "Köşeli ayraçlı [1] dipnotu ve [not] korunur.",
    "",
};
} // namespace

TEST(Masker, restores_the_exact_original_after_a_round_trip)
{
    // One store serves the whole corpus, so later texts are masked against numbers already given
    // to earlier ones. Unmasking must still return each text's own writing, such as YILMAZ in one
    // text and Yılmaz in another.
    PlaceholderStore store;
    for (const char* text : kCorpus) {
        auto masked = mask_text(text, TypeSet::defaults(), store);
        ASSERT_TRUE(masked.ok());
        const UnmaskResult restored = unmask_text(masked->masked, store);
        EXPECT_EQ(restored.text, text);
    }
}

TEST(Masker, reports_offsets_in_code_points_of_the_input)
{
    PlaceholderStore store;
    // Offsets count code points, and end is exclusive. Çağrı (5), a space, için (4), a space, ğüş
    // (3), a colon and a space put Ahmet at 16, and its 12 code points end at 28. A space, the
    // emoji counted as one and another space put the phone at 31, and its 14 code points end at
    // 45. Counted in bytes, the name would start at 23.
    const std::string text = "Çağrı için ğüş: Ahmet Yılmaz 😀 0532 123 45 67";
    auto masked = mask_text(text, TypeSet::defaults(), store);
    ASSERT_TRUE(masked.ok());
    ASSERT_EQ(masked->entities.size(), 2u);
    EXPECT_EQ(masked->entities[0].start, 16u);
    EXPECT_EQ(masked->entities[0].end, 28u);
    EXPECT_EQ(masked->entities[1].start, 31u);
    EXPECT_EQ(masked->entities[1].end, 45u);
    // Each type has its own counter, so the first name and the first phone are both numbered 1.
    EXPECT_EQ(masked->masked, "Çağrı için ğüş: [KISI_1] 😀 [TELEFON_1]");
}

TEST(Masker, keeps_placeholders_consistent_across_requests)
{
    PlaceholderStore store;
    auto first = mask_text("Ahmet Yılmaz ve Ayşe Kaya", TypeSet::defaults(), store);
    // The second call reuses the store. Upper-case writings normalise to the values from the first
    // call and get their numbers back. The suffix after the apostrophe stays outside the
    // placeholder.
    auto second = mask_text("AYŞE KAYA, AHMET YILMAZ'a yazdı", TypeSet::defaults(), store);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first->masked, "[KISI_1] ve [KISI_2]");
    EXPECT_EQ(second->masked, "[KISI_2], [KISI_1]'a yazdı");
}

TEST(Masker, refuses_text_that_is_not_utf8)
{
    PlaceholderStore store;
    // Invalid UTF-8 fails the whole call, and the store gains no entry, not even for the name
    // before the bad byte.
    EXPECT_FALSE(mask_text("Ahmet \xFF", TypeSet::defaults(), store).ok());
    EXPECT_EQ(store.size(), 0u);
}

TEST(Masker, restores_placeholders_a_language_model_has_reshaped)
{
    PlaceholderStore store;
    ASSERT_TRUE(
        mask_text("Ahmet Yılmaz, 12345678950, doğum tarihi 01.02.1990", TypeSet::defaults(), store).ok());
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        { "[KISI_1]", "Ahmet Yılmaz" },
        { "[kisi_1]", "Ahmet Yılmaz" },
        { "[ KISI_1 ]", "Ahmet Yılmaz" },
        { "[KİŞİ_1]", "Ahmet Yılmaz" },
        { "[Kisi 1]", "Ahmet Yılmaz" },
        { "[KISI-1]'e", "Ahmet Yılmaz'e" },
        { "[tckn_1]", "12345678950" },
        { "[DOĞUM TARİHİ_1]", "01.02.1990" },
        { "[dogum_tarihi_1]", "01.02.1990" },
        { "[[KISI_1]]", "[Ahmet Yılmaz]" },
        { "[1] [KISI] [FOO_1]", "[1] [KISI] [FOO_1]" },
    };
    // Reshaped forms still resolve: any case, spaces inside the brackets, dotted İ, a space or
    // hyphen instead of the underscore, and Turkish letters or spaces in the type name. Outer
    // brackets around a placeholder stay as text. Bracketed text that lacks a known type and a
    // number is left alone and is not reported.
    for (const auto& c : cases) {
        const UnmaskResult r = unmask_text(c.in, store);
        EXPECT_EQ(r.text, c.out) << c.in;
        EXPECT_TRUE(r.unknown.empty()) << c.in;
    }
}

TEST(Masker, lists_placeholders_the_vault_does_not_know_once)
{
    PlaceholderStore store;
    ASSERT_TRUE(mask_text("Ahmet Yılmaz", TypeSet::defaults(), store).ok());
    // An unknown number of a known type stays in the text and is reported once, in upper-case
    // form, so [kisi_7] adds nothing after [KISI_7].
    const UnmaskResult r = unmask_text("[KISI_1], [KISI_7], [kisi_7] ve [IBAN_2]", store);
    EXPECT_EQ(r.text, "Ahmet Yılmaz, [KISI_7], [kisi_7] ve [IBAN_2]");
    EXPECT_EQ(r.unknown, (std::vector<std::string> { "[KISI_7]", "[IBAN_2]" }));
}

TEST(Masker, masks_a_reference_to_an_earlier_person_and_restores_its_writing)
{
    PlaceholderStore store;
    // The heading's full name, the later surname alone and the later given name alone each get
    // their own number. Unmasking returns every writing exactly.
    const std::string text = "DAVALI : Oğuz Kağan SARIOĞLU\nDavalı Sarıoğlu konutu satmıştır. Sayın Kağan'a iletildi.";
    auto masked = mask_text(text, TypeSet::defaults(), store);
    ASSERT_TRUE(masked.ok());
    EXPECT_EQ(masked->masked, "DAVALI : [KISI_1]\nDavalı [KISI_2] konutu satmıştır. Sayın [KISI_3]'a iletildi.");
    EXPECT_EQ(unmask_text(masked->masked, store).text, text);
}

TEST(Masker, an_unedited_text_comes_back_byte_for_byte_through_a_shared_table)
{
    // Each case masks its documents into one table, then unmasks each of them.
    const struct {
        const char* name;
        std::vector<std::string> documents;
    } cases[] = {
        { "upper-case heading and title-case body",
            { "DAVACI : SEVGİ ÖZTÜRK\nDavacı Sevgi Öztürk dilekçesini sundu; Sevgi Öztürk'ün vekili "
              "yoktur." } },
        { "the same person in another document, the other way round",
            { "Sayın Kemal Aydın,\nkararı bildiririz.",
                "DAVALI : KEMAL AYDIN\nKemal Aydın duruşmaya gelmedi.", "TANIK : KEMAL AYDIN" } },
        { "mixed text: the less frequent mixed-case writing too",
            { "Av. Zeynep Kaya ile Zeynep Kaya görüştü.", "Zeynep KAYA geldi.",
                "Zeynep Kaya dosyayı aldı." } },
        { "capitals inside running text, as court decisions write parties",
            { "Davacı Selin Aksoy'un davası.",
                "1- Davanın KABULÜ ile, 01/01/1978 doğumlu SELİN AKSOY ile HAKAN AKSOY'un boşanmalarına,",
                "Hakan Aksoy duruşmaya geldi." } },
        { "messages in lower case: a capitalised name first, its lower-case writing later",
            { "[12.05.2024 21:22] murat yıldız: tamam abi. Ayşe hanım hastanede",
                "[12.05.2024 21:40] murat yıldız: ayşe hanım çıktı mı" } },
        { "a lower-case writing first, the title-case one later and more often",
            { "[12.05.2024 21:22] murat yıldız: kerem'in okulu",
                "Çocuklar Elif ve Kerem'in velayeti. Kerem'in okulu. Kerem Yılmaz okula gider." } },
        { "a value seen in one writing only keeps it on every line",
            { "DAVACI : Ahmet Yılmaz\nAhmet Yılmaz davacıdır.",
                "VEKİLİ : Av. AYŞE DEMİR\nvekil AYŞE DEMİR" } },
    };
    // Each case starts from a fresh store, and all its documents are masked before any is
    // unmasked. Later documents can therefore add writings of a value, yet each document must
    // still come back byte for byte.
    for (const auto& c : cases) {
        PlaceholderStore store;
        std::vector<std::string> masked;
        for (const auto& document : c.documents) {
            auto result = mask_text(document, TypeSet::defaults(), store);
            ASSERT_TRUE(result.ok());
            masked.push_back(result->masked);
        }
        for (std::size_t i = 0; i < masked.size(); ++i)
            EXPECT_EQ(unmask_text(masked[i], store).text, c.documents[i]) << c.name << " #" << i;
        // Read back from its byte form, the table still knows where each writing stood.
        auto loaded = PlaceholderStore::deserialise(store.serialise());
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        for (std::size_t i = 0; i < masked.size(); ++i)
            EXPECT_EQ(unmask_text(masked[i], *loaded).text, c.documents[i]) << c.name << " #" << i << " reloaded";
    }
}

TEST(Masker, restores_the_writing_that_fits_the_line_in_edited_text)
{
    PlaceholderStore store;
    // The same value arrives as AYŞE KAYA, as Ayşe Kaya twice, as Ayşe KAYA and as ayşe kaya. The
    // last document also holds a second value, written only once.
    for (const char* document : { "DAVACI : AYŞE KAYA", "Davacı Ayşe Kaya geldi. Ayşe Kaya konuştu.",
             "Ayşe KAYA imzaladı.", "[10:14] murat: ayşe kaya aradı mı" }) {
        ASSERT_TRUE(mask_text(document, TypeSet::defaults(), store).ok());
    }
    // Text the placeholders came back in after someone rewrote it: no place is known.
    const struct {
        const char* edited;
        const char* restored;
    } cases[] = {
        { "DAVALI VEKİLİ : [KISI_1]", "DAVALI VEKİLİ : AYŞE KAYA" }, // upper-case line
        { "Sonuç olarak [KISI_1] haklıdır.", "Sonuç olarak Ayşe Kaya haklıdır." }, // most frequent mixed
        { "[KISI_1] bugün gelmiyor bence", "ayşe kaya bugün gelmiyor bence" }, // lower-case line
        { "[KISI_2] HAKKINDA RAPOR", "murat HAKKINDA RAPOR" }, // one writing only, on any line
        { "bugün [kişi 1] ile görüştüm", "bugün ayşe kaya ile görüştüm" }, // a reshaped placeholder
    };
    // With no known place, the line decides. An upper-case line takes the upper-case writing and a
    // lower-case line the lower-case one. Any other line takes the most frequent mixed writing,
    // Ayşe Kaya (seen twice) over Ayşe KAYA (seen once). A value with a single writing keeps it
    // everywhere.
    for (const auto& c : cases)
        EXPECT_EQ(unmask_text(c.edited, store).text, c.restored) << c.edited;
}

namespace saklavar::mask {
namespace {

// normalise turns a date in digits, or with a month name, into year-month-day. A run of 5000 nines
// still yields a result, with 99 as the day.
TEST(Masker, normalises_dates_of_any_digit_count_without_overflow)
{
    EXPECT_EQ(normalise(EntityType::DOGUM_TARIHI, "12.03.1985"), "1985-03-12");
    EXPECT_EQ(normalise(EntityType::DOGUM_TARIHI, "12 Mart 1985"), "1985-03-12");
    // Digits beyond what an int holds: only the last ones count, as for shorter runs.
    EXPECT_EQ(normalise(EntityType::DOGUM_TARIHI, "12.03.99999999999999991985"), "1985-03-12");
    EXPECT_EQ(normalise(EntityType::DOGUM_TARIHI, std::string(5000, '9')), "0000-00-99");
}

} // namespace
} // namespace saklavar::mask
