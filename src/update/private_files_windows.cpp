/*
 * The private folder gets an access list built from the process token's user SID, and inheritance
 * from its parent is blocked. Files are created new, written and flushed. They are then closed and
 * reopened read-only with read sharing only, so the handle kept in each HeldFile stops anyone from
 * writing, renaming or deleting the file until the last copy closes it.
 */
#include "update/private_files.h"

#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/windows_text.h"
#include "update/path_text.h"

namespace saklavar::update {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const
    {
        // Win32 uses both null and INVALID_HANDLE_VALUE to mean no handle, so either is skipped.
        if (handle && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using Owned = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

Error failure(const char* what, const std::filesystem::path& path, DWORD code)
{
    return make_error(std::string(what) + " " + utf8_from_path(path) + ": " + system_message(code));
}

// The current user's SID, in a buffer that keeps it alive.
Result<std::vector<std::uint8_t>> current_user()
{
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        return make_error("could not read this program's user: " + system_message(GetLastError()));
    Owned token(raw);
    DWORD size = 0;
    // This first call passes no buffer and only reports the size needed, so its failure is
    // expected and ignored.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> buffer(size);
    // A size still at zero means the size query itself failed; this is checked before the real
    // read.
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return make_error("could not read this program's user: " + system_message(GetLastError()));
    return buffer;
}

// Opens the file again for reading only, shared for reading only: nobody may
// write, rename or delete it while the result is open.
HANDLE open_shared_for_reading(const std::filesystem::path& path)
{
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

} // namespace

Result<bool> create_private_directory(const std::filesystem::path& path)
{
    // %TEMP%'s own access list is inherited otherwise, and it may let others in.
    auto user = TRY(current_user());
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    // This lets files and subfolders created inside take over this single entry.
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    // The SID pointer points into the buffer held by `user`, which stays alive while
    // SetEntriesInAclW builds the list.
    access.Trustee.ptstrName = static_cast<LPWSTR>(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
    PACL raw_acl = nullptr;
    if (auto code = SetEntriesInAclW(1, &access, nullptr, &raw_acl); code != ERROR_SUCCESS)
        return failure("could not prepare the access list for", path, code);
    std::unique_ptr<void, LocalFreer> acl(raw_acl);

    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION)
        || !SetSecurityDescriptorDacl(&descriptor, TRUE, raw_acl, FALSE)
        || !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return failure("could not prepare the access list for", path, GetLastError());
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), &descriptor, FALSE};
    if (CreateDirectoryW(path.c_str(), &attributes))
        return true;
    auto code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS)
        return false;
    return failure("could not create the folder", path, code);
}

Result<HeldFile> write_new_held_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    Owned writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                             nullptr));
    // A failed CreateFileW returns INVALID_HANDLE_VALUE, not null; release drops that value before
    // returning.
    if (writer.get() == INVALID_HANDLE_VALUE) {
        writer.release();
        return failure("could not create", path, GetLastError());
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        // WriteFile takes a DWORD length, so the data goes in pieces of at most 2^30 bytes; for
        // example, 3 GiB takes three calls.
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        DWORD count = 0;
        // A call that succeeds but writes nothing would loop forever, so it counts as a failure.
        if (!WriteFile(writer.get(), bytes.data() + written, chunk, &count, nullptr) || count == 0)
            return failure("could not write", path, GetLastError());
        written += count;
    }
    if (!FlushFileBuffers(writer.get()))
        return failure("could not write", path, GetLastError());
    // The installer cannot start while a handle with write access is open, so the
    // file is opened again read-only; in the moment between, only this user can
    // reach it through the private folder.
    writer.reset();
    // From here on the only handle is read-only with FILE_SHARE_READ, so other openers can only
    // read.
    return hold_file(path);
}

Result<HeldFile> hold_file(const std::filesystem::path& path)
{
    HANDLE reader = open_shared_for_reading(path);
    if (reader == INVALID_HANDLE_VALUE)
        return failure("could not open", path, GetLastError());
    return HeldFile(path, std::shared_ptr<void>(reader, HandleCloser{}));
}

} // namespace saklavar::update
