/*
 * Stops the core on an exit request without cancelling the exit.
 */
#include "lifecycle.h"

#include "core_process.h"

namespace saklavar {

void handle_exit_requested(const shell::AppHandle& app, shell::RunEvent& event)
{
    if (event.kind() == shell::RunEvent::Kind::ExitRequested)
        stop_core(app);
}

} // namespace saklavar
