#pragma once
// Small helpers shared by the Windows process tests and their probe programs
// (header-only: the probes link nothing of ours).
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace saklavar::test {

// A process watched by the test; whatever is still running when the watch
// ends is terminated, so nothing of a test outlives it.
class ProcessWatch {
public:
    explicit ProcessWatch(DWORD pid)
        : handle_(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid)),
          pid_(pid)
    {
    }
    ProcessWatch(HANDLE handle, DWORD pid) : handle_(handle), pid_(pid) {}
    ProcessWatch(ProcessWatch&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)), pid_(other.pid_) {}
    ProcessWatch& operator=(ProcessWatch&&) = delete;
    ~ProcessWatch()
    {
        if (handle_) {
            ::TerminateProcess(handle_, 1);
            ::WaitForSingleObject(handle_, 5000);
            ::CloseHandle(handle_);
        }
    }
    bool opened() const { return handle_ != nullptr; }
    DWORD pid() const { return pid_; }
    bool ended(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) const
    {
        return ::WaitForSingleObject(handle_, static_cast<DWORD>(wait.count())) == WAIT_OBJECT_0;
    }
    DWORD exit_code() const
    {
        DWORD code = 0;
        ::GetExitCodeProcess(handle_, &code);
        return code;
    }

private:
    HANDLE handle_;
    DWORD pid_;
};

// A process ended a moment ago may still hold files in the folder for a while.
inline void remove_folder(const std::filesystem::path& folder)
{
    std::error_code ec;
    for (int attempt = 0; attempt < 50 && std::filesystem::exists(folder); ++attempt) {
        std::filesystem::remove_all(folder, ec);
        if (ec)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// For the probes, which take their orders from the environment.
inline std::wstring environment_variable(const wchar_t* name)
{
    std::wstring value(32767, L'\0');
    DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(length < value.size() ? length : 0);
    return value;
}

// For the probes: written under a temporary name and renamed, so the test never
// reads half a file. Ends the probe with status 90 when the folder is unusable.
inline void write_file_atomically(const std::wstring& folder, const std::wstring& name, std::string_view text)
{
    auto final_path = folder + L"\\" + name;
    auto temporary = final_path + L".tmp";
    HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        ::ExitProcess(90);
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
    ::MoveFileExW(temporary.c_str(), final_path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

inline bool running_under_wine()
{
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

} // namespace saklavar::test
