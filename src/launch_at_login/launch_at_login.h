#pragma once
// Switching "start this program when the user logs in" on and off. One
// implementation per platform, chosen in CMake: the per-user registry start-up
// keys on Windows, an XDG autostart entry elsewhere. Nothing is cached: every
// call reads or writes the platform's own store afresh, since the user or the
// desktop may change it behind our back.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace saklavar::launch_at_login {

// What gets registered; made once when the facility is set up.
struct Registration {
    std::string entry_name;      // the product name, shown by the desktop
    std::string executable_path; // absolute, UTF-8
    std::vector<std::string> arguments;
};

class LaunchAtLogin {
public:
    virtual ~LaunchAtLogin() = default;
    [[nodiscard]] virtual Result<void> enable() = 0;
    [[nodiscard]] virtual Result<void> disable() = 0;
    [[nodiscard]] virtual Result<bool> is_enabled() = 0;
};

// `identifier` names the entry where the platform keys it by file (the
// application identifier); the registry keys it by the entry name instead.
Result<std::unique_ptr<LaunchAtLogin>> make_launch_at_login(Registration registration,
                                                            std::string_view identifier);

// The running program's executable, symbolic links resolved.
Result<std::string> current_executable_path();

} // namespace saklavar::launch_at_login
