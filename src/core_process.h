#pragma once
// Supervision of the local core: started once during set-up, held in the
// application state, killed when the user quits.
#include <mutex>
#include <optional>

#include "shell/app.h"
#include "shell/child_process.h"

namespace saklavar {

// The one application state: the running core's handle, if any.
struct CoreProcess {
    std::mutex mutex;
    std::optional<shell::Child> slot;
};

// Starts the core beside the program with NRV_AGENT_PORT set; a failure is
// written as one line to stderr and start-up goes on.
void start_core(const shell::AppHandle& app);
// Kills and reaps the held core, leaving the slot empty; safe to repeat.
void stop_core(const shell::AppHandle& app);

// The same two steps on the state itself, for callers without an application.
void start_core(CoreProcess& core);
void stop_core(CoreProcess& core);

} // namespace saklavar
