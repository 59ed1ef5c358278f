/*
 * Checks the two escaping layers of launch-at-login desktop entries. desktop_exec_value quotes the
 * program and each argument for an Exec line and then escapes the result as a key-file string.
 * escape_desktop_string applies only the key-file escaping to a plain value.
 */
#include <gtest/gtest.h>

#include "launch_at_login/desktop_entry_text.h"

using namespace saklavar::launch_at_login;

struct ExecCase {
    const char* program;
    const char* expected_line;
};

// What a reader finds after "Exec=": the Exec quoting first, the key-file
// string escaping over it.
TEST(DesktopEntryText, exec_value_quotes_every_reserved_character_in_both_layers)
{
    // Traced for the quote case: the Exec layer turns " into \" and the key-file layer then
    // doubles that backslash, giving \\". A percent sign is only doubled, and a raw newline or tab
    // becomes a backslash and a letter.
    const ExecCase cases[] = {
        {"/usr/bin/app", R"("/usr/bin/app")"},
        {"/opt/My App/app", R"("/opt/My App/app")"},
        {R"(/opt/say "hi"/app)", R"("/opt/say \\"hi\\"/app")"},
        {R"(/opt/back\slash/app)", R"("/opt/back\\\\slash/app")"},
        {"/opt/$HOME/`cmd`/app", R"("/opt/\\$HOME/\\`cmd\\`/app")"},
        {"/opt/100%/%f/app", R"("/opt/100%%/%%f/app")"},
        {"/opt/it's;a|b&c/app", R"("/opt/it's;a|b&c/app")"},
        {"/opt/new\nline\ttab/app", R"("/opt/new\nline\ttab/app")"},
        {"/opt/Müvekkil Dosyaları/app", R"("/opt/Müvekkil Dosyaları/app")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktop_exec_value(c.program, {}), c.expected_line) << c.program;
}

TEST(DesktopEntryText, exec_value_quotes_each_argument_separately)
{
    EXPECT_EQ(desktop_exec_value("/usr/bin/app", {"--flag", "two words"}),
              R"("/usr/bin/app" "--flag" "two words")");
}

TEST(DesktopEntryText, string_values_escape_leading_space_and_control_characters)
{
    EXPECT_EQ(escape_desktop_string("Nirvel Saklavar"), "Nirvel Saklavar");
    // Only a leading space becomes \s; the inner space of the first case stays as it is.
    EXPECT_EQ(escape_desktop_string(" padded"), "\\spadded");
    EXPECT_EQ(escape_desktop_string("a\\b\r\n"), "a\\\\b\\r\\n");
}
