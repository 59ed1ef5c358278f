#include <gtest/gtest.h>

#include "detector.h"
#include "scan_stream.h"
#include "text.h"

#include <string>

using namespace saklavar::mask;
using namespace saklavar::mask::scan;

namespace {

std::string utf8(char32_t cp)
{
    std::string s;
    append_utf8(s, cp);
    return s;
}

} // namespace

// The scanner answers common letters from a table and decodes two-byte letters by hand;
// both must agree with the text functions for every code point, the table's edge included.
TEST(ScanStream, letters_read_from_the_table_agree_with_the_text_functions)
{
    for (char32_t cp = 0x20; cp < 0x800; ++cp) {
        if (cp == 0x7F)
            continue;
        const std::string text = "a" + utf8(cp) + "b";
        const Stream stream(text, TypeSet::defaults());
        std::size_t size = 0;
        const LetterInfo li = stream.letter_at(1, size);
        EXPECT_EQ(size, utf8(cp).size()) << std::hex << static_cast<std::uint32_t>(cp);
        EXPECT_EQ(li.letter, is_letter(cp)) << std::hex << static_cast<std::uint32_t>(cp);
        EXPECT_EQ(li.upper, is_upper(cp)) << std::hex << static_cast<std::uint32_t>(cp);
        EXPECT_EQ(li.skel, skeleton(cp)) << std::hex << static_cast<std::uint32_t>(cp);
    }
}

// Whatever a letter is taken to be, a word holding it is read to its end and the text
// after it is read as usual.
TEST(ScanStream, words_holding_any_two_byte_code_point_are_read_to_their_end)
{
    const std::string person = "Ayşe Yılmaz";
    for (char32_t cp = 0x80; cp < 0x800; ++cp) {
        const std::string text = "M" + utf8(cp) + "mm" + utf8(cp) + "dov ile görüştük. Davacı " + person + " geldi.";
        const auto spans = find_entities(text, TypeSet::defaults());
        const std::size_t at = text.find(person);
        bool found = false;
        for (const auto& span : spans)
            found |= span.type == EntityType::KISI && span.begin <= at && span.end >= at + person.size();
        EXPECT_TRUE(found) << std::hex << static_cast<std::uint32_t>(cp);
    }
}
