/*
 * Checks the user's custom term dictionary on its own and through the real masker. terms_of builds
 * a dictionary by cleaning each text and putting it on a list. masked_with runs mask_text with a
 * fresh PlaceholderStore, so placeholder numbering starts at 1 in every call. The tests cover
 * whole-word and case-insensitive matching, keep-list terms suppressing scanner finds, how
 * overlaps merge, type filtering with round trips, list moves, clean() limits, the capacity bound,
 * and the serialised form.
 */
#include <gtest/gtest.h>

#include "custom_terms.h"
#include "masker.h"

#include <utility>
#include <vector>

using namespace saklavar::mask;

namespace {

// Mirrors how terms reach the dictionary: clean() first, then put() with the cleaned text.
// Failures are EXPECTs, so the remaining terms are still added.
CustomTerms terms_of(std::initializer_list<std::tuple<TermList, const char*, EntityType>> list)
{
    CustomTerms terms;
    for (const auto& [which, text, type] : list) {
        auto cleaned = CustomTerms::clean(text);
        EXPECT_TRUE(cleaned.ok()) << text;
        EXPECT_TRUE(terms.put(which, *cleaned, type).ok()) << text;
    }
    return terms;
}

// What the text reads like after masking with `terms`, through the real masker.
std::string masked_with(const CustomTerms& terms, const std::string& text, TypeSet types = TypeSet::defaults())
{
    // A new store per call keeps placeholder numbers independent between calls; a failed mask
    // yields "".
    PlaceholderStore store;
    auto masked = mask_text(text, types, store, &terms);
    EXPECT_TRUE(masked.ok());
    return masked.ok() ? masked->masked : "";
}

constexpr auto kMask = TermList::always_mask;
constexpr auto kKeep = TermList::never_mask;

} // namespace

TEST(CustomTerms, always_mask_terms_match_whole_words_in_any_turkish_case_and_spacing)
{
    // Matches cross line breaks and runs of spaces, and a trailing apostrophe suffix stays outside
    // the placeholder. Words that merely contain a term, such as "acmeler" or "xacme", are left
    // alone.
    const auto terms = terms_of({ { kMask, "Acme Lojistik", EntityType::KURUM }, { kMask, "Işıklar", EntityType::DIGER },
        { kMask, "A.Ş. Grubu", EntityType::KURUM } });
    const std::pair<const char*, const char*> cases[] = {
        { "Acme Lojistik ile görüşüldü.", "[KURUM_1] ile görüşüldü." },
        { "ACME LOJİSTİK ve acme lojistik", "[KURUM_1] ve [KURUM_1]" },
        { "Acme\n  Lojistik'in deposu", "[KURUM_1]'in deposu" },
        { "acmeler lojistik, xacme lojistik, acme lojistikçi", "acmeler lojistik, xacme lojistik, acme lojistikçi" },
        // Turkish case: I lowers to ı, İ to i, so "IŞIKLAR" is the term and "İŞİKLAR" is not.
        { "IŞIKLAR projesi; İŞİKLAR değil", "[DIGER_1] projesi; İŞİKLAR değil" },
        // A term that ends in punctuation needs no word boundary after it.
        { "A.Ş. Grubu'na", "[KURUM_1]'na" },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(masked_with(terms, text), expected) << text;
}

TEST(CustomTerms, never_mask_terms_drop_what_the_scanner_found_inside_them)
{
    const std::string text = "DAVACI: Ahmet Yılmaz, vekili aracılığıyla başvurdu.";
    CustomTerms none;
    // Baseline: with no terms the scanner masks the name, so any change in the next line comes
    // from the keep list.
    ASSERT_EQ(masked_with(none, "Sayın Kemal Demir Hukuk"), "Sayın [KISI_1] Hukuk");

    const auto terms = terms_of({ { kKeep, "kemal demir", EntityType::KISI } });
    EXPECT_EQ(masked_with(terms, "Sayın Kemal Demir Hukuk"), "Sayın Kemal Demir Hukuk");
    // Only spans wholly inside the kept term go: a longer name around it is still masked.
    const auto short_term = terms_of({ { kKeep, "Kemal", EntityType::KISI } });
    // "Kemal" alone is kept, but the found span "Kemal Demir" reaches beyond it, so the whole name
    // is still masked.
    EXPECT_EQ(masked_with(short_term, "Sayın Kemal Demir Hukuk"), "Sayın [KISI_1] Hukuk");
    EXPECT_EQ(masked_with(terms, text), masked_with(none, text)) << "a term absent from the text changes nothing";
}

TEST(CustomTerms, overlaps_with_found_values_leave_nothing_in_the_clear)
{
    // The scanner finds "Ahmet Yılmaz"; the terms overlap it in each way.
    const std::string text = "Sayın Ahmet Yılmaz bugün geldi";
    ASSERT_EQ(masked_with(CustomTerms {}, text), "Sayın [KISI_1] bugün geldi");
    // When a term and a scanned span overlap, the masked text keeps no part of either in the
    // clear. The cases show which type the merged or winning span carries.
    const std::pair<CustomTerms, const char*> cases[] = {
        // inside the found name: the name stands
        { terms_of({ { kMask, "Yılmaz", EntityType::DIGER } }), "Sayın [KISI_1] bugün geldi" },
        // partly over it and longer: one span over both, with the term's type
        { terms_of({ { kMask, "Yılmaz bugün geldi", EntityType::KURUM } }), "Sayın [KURUM_1]" },
        // partly over it and shorter: one span over both, with the name's type
        { terms_of({ { kMask, "Sayın Ahmet", EntityType::KURUM } }), "[KISI_1] bugün geldi" },
        // around it: the term
        { terms_of({ { kMask, "Ahmet Yılmaz bugün", EntityType::KURUM } }), "Sayın [KURUM_1] geldi" },
        // the same span: the user's type wins the tie
        { terms_of({ { kMask, "ahmet yılmaz", EntityType::DIGER } }), "Sayın [DIGER_1] bugün geldi" },
    };
    for (const auto& [terms, expected] : cases)
        EXPECT_EQ(masked_with(terms, text), expected);
}

TEST(CustomTerms, apply_only_the_requested_types_and_round_trip)
{
    const auto terms = terms_of({ { kMask, "Mavi Proje", EntityType::DIGER }, { kMask, "Cici", EntityType::KISI } });
    const std::string text = "Mavi Proje için Cici'ye yazın; TCKN 12345678950.";
    // Terms are applied only for the requested types: with TCKN alone, the DIGER and KISI terms do
    // nothing, and with no types the text comes back unchanged.
    EXPECT_EQ(masked_with(terms, text, TypeSet::none().add(EntityType::TCKN)), "Mavi Proje için Cici'ye yazın; TCKN [TCKN_1].");
    EXPECT_EQ(masked_with(terms, text, TypeSet::none()), text);

    PlaceholderStore store;
    auto masked = mask_text(text, TypeSet::defaults(), store, &terms);
    ASSERT_TRUE(masked.ok());
    EXPECT_EQ(masked->masked, "[DIGER_1] için [KISI_1]'ye yazın; TCKN [TCKN_1].");
    ASSERT_EQ(masked->entities.size(), 3u);
    EXPECT_EQ(masked->entities[0].start, 0u);
    // Offsets are in bytes: "Mavi Proje" is 10 bytes, giving start 0 and end 10.
    EXPECT_EQ(masked->entities[0].end, 10u);
    // Unmasking with the same store restores the original text exactly.
    EXPECT_EQ(unmask_text(masked->masked, store).text, text);
}

TEST(CustomTerms, a_term_stands_on_one_list_and_is_found_again_in_any_case)
{
    auto terms = terms_of({ { kMask, "Acme", EntityType::KURUM }, { kMask, "Beta", EntityType::DIGER } });
    ASSERT_TRUE(terms.put(kKeep, "ACME", EntityType::KURUM).ok());
    // Putting "ACME" on the keep list moves the existing "Acme" term instead of adding one. The
    // count stays 2, the new writing replaces the old one, and the term keeps index 0.
    ASSERT_EQ(terms.terms().size(), 2u);
    EXPECT_EQ(terms.terms()[0].text, "ACME");
    EXPECT_EQ(terms.terms()[0].list, kKeep);

    // remove() needs the term's current list. Its text matches case-insensitively and after
    // cleaning, as "  acme " shows.
    EXPECT_FALSE(terms.remove(kMask, "acme")) << "the term is on the other list now";
    EXPECT_TRUE(terms.remove(kKeep, "  acme "));
    EXPECT_TRUE(terms.remove(kMask, "BETA"));
    EXPECT_TRUE(terms.terms().empty());
}

TEST(CustomTerms, clean_keeps_a_tidy_writing_and_refuses_what_cannot_be_a_term)
{
    // Surrounding whitespace is trimmed and inner runs of spaces, tabs and newlines shrink to a
    // single space.
    EXPECT_EQ(*CustomTerms::clean("  Acme \t\n Lojistik  "), "Acme Lojistik");
    EXPECT_EQ(*CustomTerms::clean("A.Ş."), "A.Ş.");
    for (const std::string& bad : { std::string(""), std::string(" \n "), std::string("..."), std::string("a\x01b"),
             std::string("\xC3\x28"), std::string(201, 'a') })
        EXPECT_FALSE(CustomTerms::clean(bad).ok()) << bad;
    // 200 bytes is accepted, while the 201-byte case above is refused.
    EXPECT_TRUE(CustomTerms::clean(std::string(200, 'a')).ok());
}

TEST(CustomTerms, a_full_dictionary_refuses_more)
{
    CustomTerms terms;
    for (std::size_t n = 0; n < CustomTerms::kMaxTerms; ++n)
        ASSERT_TRUE(terms.put(kMask, "terim " + std::to_string(n), EntityType::DIGER).ok());
    EXPECT_FALSE(terms.put(kMask, "bir tane daha", EntityType::DIGER).ok());
    // The dictionary is full, yet re-listing an existing term still succeeds, because it adds no
    // new entry.
    EXPECT_TRUE(terms.put(kKeep, "terim 7", EntityType::DIGER).ok()) << "moving a term is no addition";
}

TEST(CustomTerms, serialised_form_round_trips_and_damage_is_refused)
{
    const auto terms = terms_of({ { kMask, "Acme Lojistik", EntityType::KURUM }, { kKeep, "Ankara Barosu", EntityType::KISI },
        { kMask, "Cici", EntityType::KISI } });
    const std::string bytes = terms.serialise();
    auto back = CustomTerms::deserialise(bytes);
    // Deserialising must restore every term with the same text, list and type, in the same order.
    ASSERT_TRUE(back.ok());
    ASSERT_EQ(back->terms().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back->terms()[i].text, terms.terms()[i].text);
        EXPECT_EQ(back->terms()[i].list, terms.terms()[i].list);
        EXPECT_EQ(back->terms()[i].type, terms.terms()[i].type);
    }
    // Empty input is accepted as a dictionary with no terms.
    EXPECT_TRUE(CustomTerms::deserialise("").ok()) << "a vault without terms";

    std::string wrong_type = bytes;
    // Overwrites one byte at a fixed offset with TCKN's value; the resulting data must be refused.
    wrong_type[8 + 4 + 1] = static_cast<char>(EntityType::TCKN);
    std::string untidy = CustomTerms {}.serialise();
    // A record built by hand on top of the empty dictionary's form; deserialise must refuse it.
    untidy[8] = 1;
    untidy += std::string("\0\x0a\x02\0\0\0 a", 8);
    // Also refused: data cut short by one byte, data with an extra trailing byte, and data whose
    // first 8 bytes are replaced.
    for (const std::string& bad : { bytes.substr(0, bytes.size() - 1), bytes + "x", std::string("NRVMASK1") + bytes.substr(8),
             wrong_type, untidy })
        EXPECT_FALSE(CustomTerms::deserialise(bad).ok());
}
