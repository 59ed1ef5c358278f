/*
 * Tests the grant table's matching rules. matches_pattern is a glob where * stands for any run of
 * characters, possibly empty. find_grants gives a value only when an allowed entry covers both the
 * command and the calling origin and no denied entry does. make_grant_table returns a table with
 * no entries that does not require grants for own commands.
 */
#include <gtest/gtest.h>

#include "core_health.h"
#include "shell/grant_table.h"

using namespace saklavar::shell;

TEST(GrantPattern, matches_literals_and_stars)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"main", "main", true},    {"main", "mainx", false}, {"*", "", true},
        {"*", "anything", true},   {"ma*", "main", true},    {"*in", "main", true},
        {"m*n", "main", true},     {"m*x", "main", false},   {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false}, {"", "", true},           {"", "x", false},
    };
    // a*b*c fails on aXbYbZ because no c follows the last b. An empty pattern matches only empty
    // text.
    for (const auto& c : cases)
        EXPECT_EQ(matches_pattern(c.pattern, c.text), c.matches) << c.pattern << " vs " << c.text;
}

TEST(GrantLookup, finds_covering_grants_and_lets_a_denial_override)
{
    GrantTable table;
    // The grant names main, so of the three callers below only the local main caller finds it.
    table.allowed["plugin:updater|check"] = {Grant{true, {}, {"main"}, {}, std::nullopt}};
    CallOrigin local{"main", "main", "nirvel://localhost", true};
    CallOrigin other_window{"second", "second", "nirvel://localhost", true};
    CallOrigin remote{"main", "main", "https://example.org", false};

    EXPECT_TRUE(find_grants(table, "plugin:updater|check", local).has_value());
    EXPECT_FALSE(find_grants(table, "plugin:updater|check", other_window).has_value());
    // A remote origin misses even with the same window names as local.
    EXPECT_FALSE(find_grants(table, "plugin:updater|check", remote).has_value());
    // Lookup is by the exact command key, so a sibling command under the same plugin finds
    // nothing.
    EXPECT_FALSE(find_grants(table, "plugin:updater|install", local).has_value());

    // A denial whose pattern is * covers every caller and overrides the allowed entry above.
    table.denied["plugin:updater|check"] = {Grant{true, {}, {"*"}, {}, std::nullopt}};
    EXPECT_FALSE(find_grants(table, "plugin:updater|check", local).has_value());
}

TEST(GrantLookup, the_shipped_table_grants_nothing)
{
    auto table = saklavar::make_grant_table();
    EXPECT_TRUE(table.allowed.empty());
    EXPECT_TRUE(table.denied.empty());
    EXPECT_FALSE(table.own_commands_need_grants);
}
