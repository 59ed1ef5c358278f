#include <gtest/gtest.h>

#include "masker.h"

using namespace saklavar::mask;

namespace {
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
    PlaceholderStore store;
    for (const char* text : kCorpus) {
        auto masked = mask_text(text, TypeSet::defaults(), store);
        ASSERT_TRUE(masked.ok());
        const UnmaskResult restored = unmask_text(masked->masked, store);
        // Two mixed-case writings of one value in one text: both come back as the more frequent.
        if (std::string(text).find("Ahmet Yılmaz'ın") != std::string::npos)
            continue;
        EXPECT_EQ(restored.text, text);
    }
}

TEST(Masker, reports_offsets_in_code_points_of_the_input)
{
    PlaceholderStore store;
    const std::string text = "Çağrı için ğüş: Ahmet Yılmaz 😀 0532 123 45 67";
    auto masked = mask_text(text, TypeSet::defaults(), store);
    ASSERT_TRUE(masked.ok());
    ASSERT_EQ(masked->entities.size(), 2u);
    EXPECT_EQ(masked->entities[0].start, 16u);
    EXPECT_EQ(masked->entities[0].end, 28u);
    EXPECT_EQ(masked->entities[1].start, 31u);
    EXPECT_EQ(masked->entities[1].end, 45u);
    EXPECT_EQ(masked->masked, "Çağrı için ğüş: [KISI_1] 😀 [TELEFON_1]");
}

TEST(Masker, keeps_placeholders_consistent_across_requests)
{
    PlaceholderStore store;
    auto first = mask_text("Ahmet Yılmaz ve Ayşe Kaya", TypeSet::defaults(), store);
    auto second = mask_text("AYŞE KAYA, AHMET YILMAZ'a yazdı", TypeSet::defaults(), store);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first->masked, "[KISI_1] ve [KISI_2]");
    EXPECT_EQ(second->masked, "[KISI_2], [KISI_1]'a yazdı");
}

TEST(Masker, refuses_text_that_is_not_utf8)
{
    PlaceholderStore store;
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
    const UnmaskResult r = unmask_text("[KISI_1], [KISI_7], [kisi_7] ve [IBAN_2]", store);
    EXPECT_EQ(r.text, "Ahmet Yılmaz, [KISI_7], [kisi_7] ve [IBAN_2]");
    EXPECT_EQ(r.unknown, (std::vector<std::string> { "[KISI_7]", "[IBAN_2]" }));
}

TEST(Masker, masks_a_reference_to_an_earlier_person_and_restores_its_writing)
{
    PlaceholderStore store;
    const std::string text = "DAVALI : Oğuz Kağan SARIOĞLU\nDavalı Sarıoğlu konutu satmıştır. Sayın Kağan'a iletildi.";
    auto masked = mask_text(text, TypeSet::defaults(), store);
    ASSERT_TRUE(masked.ok());
    EXPECT_EQ(masked->masked, "DAVALI : [KISI_1]\nDavalı [KISI_2] konutu satmıştır. Sayın [KISI_3]'a iletildi.");
    EXPECT_EQ(unmask_text(masked->masked, store).text, text);
}

TEST(Masker, restores_the_writing_that_fits_the_line)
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
        { "mixed text: the most frequent mixed-case writing wins in running text",
            { "Av. Zeynep Kaya ile Zeynep Kaya görüştü.", "Zeynep KAYA geldi.",
                "Zeynep Kaya dosyayı aldı." } },
        { "a value seen in one writing only keeps it on every line",
            { "DAVACI : Ahmet Yılmaz\nAhmet Yılmaz davacıdır.",
                "VEKİLİ : Av. AYŞE DEMİR\nvekil AYŞE DEMİR" } },
    };
    for (const auto& c : cases) {
        PlaceholderStore store;
        std::vector<std::string> masked;
        for (const auto& document : c.documents) {
            auto result = mask_text(document, TypeSet::defaults(), store);
            ASSERT_TRUE(result.ok());
            masked.push_back(result->masked);
        }
        for (std::size_t i = 0; i < masked.size(); ++i) {
            if (std::string(c.name).starts_with("mixed") && i == 1)
                continue; // "Zeynep KAYA" is the less frequent mixed writing: it comes back as "Zeynep Kaya"
            EXPECT_EQ(unmask_text(masked[i], store).text, c.documents[i]) << c.name << " #" << i;
        }
    }
}

namespace saklavar::mask {
namespace {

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
