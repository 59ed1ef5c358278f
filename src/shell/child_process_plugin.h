#pragma once
// The child-process facility ("shell"): how the host starts its shipped
// helpers (see child_process.h). It publishes the namespace's commands so the
// grant check can name them, but no grant admits a page to any of them.
#include <memory>

#include "shell/plugin.h"

namespace saklavar::shell {

std::unique_ptr<Plugin> make_child_process_plugin();

} // namespace saklavar::shell
