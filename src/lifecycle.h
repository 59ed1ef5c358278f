#pragma once
// The run-event handler: the last chance to stop the core before the loop ends.
#include "shell/app.h"

namespace saklavar {

// Stops the core on an exit request and lets the exit proceed; ignores every other event.
void handle_exit_requested(const shell::AppHandle& app, shell::RunEvent& event);

} // namespace saklavar
