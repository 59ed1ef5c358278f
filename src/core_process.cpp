#include "core_process.h"

#include <cstdio>
#include <string>

#include "common/constants.h"

namespace saklavar {
namespace {

Result<shell::Child> spawn_core()
{
    auto program = TRY(shell::sidecar_path(CORE_EXECUTABLE));
    return shell::Command(program).env(std::string(CORE_PORT_ENV), std::to_string(CORE_PORT)).spawn();
}

} // namespace

void start_core(CoreProcess& core)
{
    auto child = spawn_core();
    if (!child) {
        // One write, so the line cannot interleave with anything else on stderr.
        std::string line = "[saklavar] çekirdek başlatılamadı: " + child.error() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        return;
    }
    std::lock_guard lock(core.mutex);
    core.slot = std::move(child).value();
}

void stop_core(CoreProcess& core)
{
    std::lock_guard lock(core.mutex);
    if (!core.slot)
        return;
    auto child = std::move(*core.slot);
    core.slot.reset();
    [[maybe_unused]] auto killed = child.kill();
    // `child` is released here, closing the core's standard input.
}

void start_core(const shell::AppHandle& app) { start_core(app.state<CoreProcess>()); }
void stop_core(const shell::AppHandle& app) { stop_core(app.state<CoreProcess>()); }

} // namespace saklavar
