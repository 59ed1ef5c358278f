/*
 * Table test for output_name. Masking adds ".maskeli" before the extension and restoring adds
 * ".acik". An earlier mark in any letter case, and a " (n)" copy number after it, are dropped.
 * Folder parts of either slash kind are stripped, a name with no extension gets the mark at the
 * end, and a stem left empty becomes "belge".
 */
#include "core/documents/document.h"

#include <gtest/gtest.h>

namespace saklavar::documents {
namespace {

TEST(OutputName, marks_the_copy_and_drops_an_earlier_mark)
{
    struct Case {
        const char* name;
        Direction direction;
        const char* expected;
    } cases[] = {
        { "dilekçe.docx", Direction::mask, "dilekçe.maskeli.docx" },
        { "dilekçe.maskeli.docx", Direction::restore, "dilekçe.acik.docx" },
        { "dilekçe.maskeli (2).docx", Direction::restore, "dilekçe.acik.docx" },
        { "Karar (2).udf", Direction::mask, "Karar (2).maskeli.udf" },
        { "notlar.MASKELI.txt", Direction::mask, "notlar.maskeli.txt" },
        { "../../gizli.txt", Direction::mask, "gizli.maskeli.txt" },
        { "C:\\Belgeler\\a.docx", Direction::mask, "a.maskeli.docx" },
        { "adsız", Direction::mask, "adsız.maskeli" },
        { ".maskeli.txt", Direction::restore, "belge.acik.txt" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(output_name(c.name, c.direction), c.expected) << c.name;
}

} // namespace
} // namespace saklavar::documents
