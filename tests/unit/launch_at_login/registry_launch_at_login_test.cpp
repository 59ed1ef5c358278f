/*
 * Tests the Windows registry form of launch at login against a redirected HKEY_CURRENT_USER.
 * Enabling writes a quoted command line into the Run key. When the approvals key exists, it also
 * writes a fixed twelve-byte approval under the same value name, and disabling deletes only the
 * command. Small helpers read and write that one named value raw. Each test can therefore set up
 * states the store did not make, then check the exact type and bytes it leaves behind. Failures
 * are expected to carry the system's own message text for the underlying error code.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launch_at_login/launch_at_login.h"
#include "scratch_registry.h"

using namespace saklavar::launch_at_login;

namespace {

const wchar_t* const kEntry = L"Nirvel Saklavar";
const std::string kPath = "C:\\Program Files\\Nirvel Saklavar\\nirvel-saklavar.exe";
// The path in quotes followed by one space, which is what an empty argument list yields.
const std::wstring kCommandLine = L"\"C:\\Program Files\\Nirvel Saklavar\\nirvel-saklavar.exe\" ";
const std::vector<BYTE> kApproved = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

struct Value {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Bytes of the text as the registry stores a string, including the terminating zero: L"old" gives
// four two-byte characters, eight bytes.
std::vector<BYTE> text_bytes(const std::wstring& text)
{
    auto begin = reinterpret_cast<const BYTE*>(text.c_str());
    return {begin, begin + (text.size() + 1) * sizeof(wchar_t)};
}

// Reads the kEntry value under the given key in two calls, first for its size and type, then for
// its data. A missing key or value yields nullopt.
std::optional<Value> read_value(const wchar_t* key_path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    Value value;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key, kEntry, nullptr, &value.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value.data.resize(size);
        status = RegQueryValueExW(key, kEntry, nullptr, &value.type, value.data.data(), &size);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

void write_value(const wchar_t* key_path, DWORD type, const std::vector<BYTE>& data)
{
    HKEY key = nullptr;
    // ASSERT_ in a void helper ends only this helper on failure, not the calling test.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, kEntry, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    RegCloseKey(key);
}

std::string system_message(DWORD code)
{
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // FormatMessage ends system text with a line break, which is dropped so the result can equal
    // the error strings the store returns.
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n'))
        --length;
    // The first call sizes the UTF-8 output and the second fills it.
    int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), out.data(), size, nullptr, nullptr);
    LocalFree(buffer);
    return out;
}

class RegistryLaunchAtLogin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.ok()) << "cannot redirect HKEY_CURRENT_USER";
        ASSERT_TRUE(ScratchRegistry::create_key(ScratchRegistry::kRunKey));
        ASSERT_TRUE(ScratchRegistry::create_key(ScratchRegistry::kApprovalsKey));
        // Every registry helper here reads and writes values named kEntry, the same text as the
        // first field given here.
        auto made = make_launch_at_login({"Nirvel Saklavar", kPath, {}}, "com.example.test");
        ASSERT_TRUE(made.ok());
        store_ = std::move(made).value();
    }

    ScratchRegistry scratch_;
    std::unique_ptr<LaunchAtLogin> store_;
};

} // namespace

TEST_F(RegistryLaunchAtLogin, enabling_twice_leaves_one_command_and_one_approval_rewritten)
{
    // What was there before, a stale command and an approval with a nonzero tail, is replaced. A
    // second enable then leaves the same bytes rather than adding anything.
    write_value(ScratchRegistry::kRunKey, REG_SZ, text_bytes(L"old"));
    write_value(ScratchRegistry::kApprovalsKey, REG_BINARY, {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(store_->enable().ok());
    ASSERT_TRUE(store_->enable().ok());

    auto command = read_value(ScratchRegistry::kRunKey);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(command->data, text_bytes(kCommandLine)) << "quoted path, one trailing space, terminating zero";
    auto approval = read_value(ScratchRegistry::kApprovalsKey);
    ASSERT_TRUE(approval);
    EXPECT_EQ(approval->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(approval->data, kApproved);
    EXPECT_EQ(store_->is_enabled().value(), true);
}

TEST_F(RegistryLaunchAtLogin, disable_without_a_command_fails_with_the_systems_message)
{
    auto result = store_->disable();
    ASSERT_FALSE(result.ok());
    // The missing value surfaces as ERROR_FILE_NOT_FOUND, reported as the system's text rather
    // than as a code.
    EXPECT_EQ(result.error(), system_message(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryLaunchAtLogin, disable_leaves_the_approval_which_a_later_enable_rewrites)
{
    ASSERT_TRUE(store_->enable().ok());
    // A distinct approval with a nonzero tail, so it can be told apart from what enable writes.
    write_value(ScratchRegistry::kApprovalsKey, REG_BINARY, {3, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9});
    ASSERT_TRUE(store_->disable().ok());

    EXPECT_FALSE(read_value(ScratchRegistry::kRunKey));
    auto approval = read_value(ScratchRegistry::kApprovalsKey);
    ASSERT_TRUE(approval);
    EXPECT_EQ(approval->data, (std::vector<BYTE>{3, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9}));

    ASSERT_TRUE(store_->enable().ok());
    EXPECT_EQ(read_value(ScratchRegistry::kApprovalsKey)->data, kApproved);
}

TEST_F(RegistryLaunchAtLogin, enable_without_an_approvals_key_writes_only_the_command)
{
    // RegDeleteKeyW removes the approvals key made in SetUp; enable must not create it again.
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, ScratchRegistry::kApprovalsKey), ERROR_SUCCESS);
    ASSERT_TRUE(store_->enable().ok());
    EXPECT_TRUE(read_value(ScratchRegistry::kRunKey));
    EXPECT_FALSE(ScratchRegistry::key_exists(ScratchRegistry::kApprovalsKey));
    EXPECT_EQ(store_->is_enabled().value(), true);
}

TEST_F(RegistryLaunchAtLogin, is_enabled_fails_with_the_systems_message_without_a_run_key)
{
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, ScratchRegistry::kRunKey), ERROR_SUCCESS);
    auto enabled = store_->is_enabled();
    ASSERT_FALSE(enabled.ok());
    EXPECT_EQ(enabled.error(), system_message(ERROR_FILE_NOT_FOUND));
    // Enable does not create a missing Run key either.
    EXPECT_FALSE(store_->enable().ok());
}

struct StateCase {
    const char* description;
    std::optional<Value> command;  // nullopt: no command value
    std::optional<Value> approval; // nullopt: no approval value
    bool enabled;
};

TEST_F(RegistryLaunchAtLogin, is_enabled_reads_the_command_type_and_the_last_eight_approval_bytes)
{
    const Value ours{REG_SZ, text_bytes(kCommandLine)};
    // Only the command's type decides: the string types count whatever their text, while numbers
    // and binary do not. An approval turns the entry off when any of its last eight bytes is
    // nonzero. For example, {2,0,0,0,7,0,...} is off because the 7 is byte five of twelve. A value
    // shorter than eight bytes, or empty, leaves the entry on, and an approval alone never turns
    // it on.
    const StateCase cases[] = {
        {"nothing", std::nullopt, std::nullopt, false},
        {"command alone", ours, std::nullopt, true},
        {"another executable still counts", Value{REG_SZ, text_bytes(L"\"C:\\other.exe\" ")}, std::nullopt, true},
        {"expandable text counts", Value{REG_EXPAND_SZ, text_bytes(L"%ProgramFiles%\\a.exe")}, std::nullopt, true},
        {"multi-string counts", Value{REG_MULTI_SZ, text_bytes(L"a.exe")}, std::nullopt, true},
        {"a number is no command", Value{REG_DWORD, {1, 0, 0, 0}}, std::nullopt, false},
        {"binary is no command", Value{REG_BINARY, {0x22, 0}}, std::nullopt, false},
        {"approved", ours, Value{REG_BINARY, kApproved}, true},
        {"first bytes are not looked at", ours, Value{REG_BINARY, {3, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}}, true},
        {"switched off: last byte", ours, Value{REG_BINARY, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}, false},
        {"switched off: first of last eight", ours, Value{REG_BINARY, {2, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}}, false},
        {"exactly eight bytes", ours, Value{REG_BINARY, {0, 0, 0, 0, 0, 0, 0, 1}}, false},
        {"shorter than eight bytes", ours, Value{REG_BINARY, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, true},
        {"empty approval", ours, Value{REG_BINARY, {}}, true},
        {"approval without command", std::nullopt, Value{REG_BINARY, kApproved}, false},
    };
    for (const auto& c : cases) {
        // Both values are cleared before each case and the results ignored, since a value may
        // already be absent.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, ScratchRegistry::kRunKey, kEntry);
        RegDeleteKeyValueW(HKEY_CURRENT_USER, ScratchRegistry::kApprovalsKey, kEntry);
        if (c.command)
            write_value(ScratchRegistry::kRunKey, c.command->type, c.command->data);
        if (c.approval)
            write_value(ScratchRegistry::kApprovalsKey, c.approval->type, c.approval->data);
        auto enabled = store_->is_enabled();
        ASSERT_TRUE(enabled.ok()) << c.description;
        EXPECT_EQ(enabled.value(), c.enabled) << c.description;
    }
}

TEST_F(RegistryLaunchAtLogin, enable_switches_an_entry_the_user_turned_off_back_on)
{
    write_value(ScratchRegistry::kRunKey, REG_SZ, text_bytes(kCommandLine));
    // The nonzero last eight bytes make the entry read as off until enable rewrites the approval.
    write_value(ScratchRegistry::kApprovalsKey, REG_BINARY, {3, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 1, 2, 3, 4});
    ASSERT_EQ(store_->is_enabled().value(), false);
    ASSERT_TRUE(store_->enable().ok());
    EXPECT_EQ(store_->is_enabled().value(), true);
}

TEST_F(RegistryLaunchAtLogin, the_running_executable_path_is_reported_in_full)
{
    auto path = current_executable_path();
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_NE(path.value().find(".exe"), std::string::npos) << path.value();
    // A second character of ':' means the path starts with a drive letter.
    EXPECT_EQ(path.value()[1], ':') << path.value();
}
