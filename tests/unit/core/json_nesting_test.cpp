// The depth bound every JSON body passes before it is parsed.
#include "core/json_nesting.h"

#include <gtest/gtest.h>

#include <string>

namespace saklavar::core {
namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']')
{
    return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonNesting, counts_arrays_and_objects_but_not_brackets_inside_strings)
{
    const struct {
        std::string text;
        std::size_t limit;
        bool within;
    } cases[] = {
        { "", 0, true },
        { "1", 0, true },
        { "[]", 0, false },
        { "[]", 1, true },
        { nested(32), 32, true },
        { nested(33), 32, false },
        { R"({"a":{"b":[1,{"c":[]}]}})", 5, true },
        { R"({"a":{"b":[1,{"c":[]}]}})", 4, false },
        { R"({"a":"[[[[[[[[[["})", 1, true },
        { R"({"a":"\"[[[[","b":"\\"})", 1, true },
        { R"({"a":"\\"}[[[)", 2, false },
        // Closers without openers never let later openers through unnoticed.
        { "]]]]]]" + nested(3), 2, false },
        // An unterminated string hides the rest, which the parser then refuses.
        { R"(["[[[[[)", 1, true },
        { std::string(70000, '['), 32, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(json_nesting_within(c.text, c.limit), c.within) << c.text.substr(0, 60) << " / " << c.limit;
}

} // namespace
} // namespace saklavar::core
