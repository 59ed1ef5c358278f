#pragma once
// The "autostart" facility: enable, disable and is_enabled over the platform's
// launch-at-login store. Set up once while the application is built; its commands
// are reached only through the command bridge (where the grant check decides) or
// from C++ through Plugin::invoke.
#include <functional>
#include <memory>

#include "common/result.h"
#include "shell/plugin.h"

namespace saklavar::launch_at_login {

// Where the facility learns the running executable's path; replaceable in tests.
using ExecutablePathSource = std::function<Result<std::string>()>;

std::unique_ptr<shell::Plugin> make_launch_at_login_plugin(ExecutablePathSource executable_path);

} // namespace saklavar::launch_at_login

namespace saklavar {

// The facility as the host registers it: this executable, no extra arguments.
std::unique_ptr<shell::Plugin> make_launch_at_login_plugin();

} // namespace saklavar
