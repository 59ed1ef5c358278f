#pragma once
// The web context shared by our windows (data folder, cache model, memory
// limits, the local-origin scheme) and the web views made in it.
#include <webkit2/webkit2.h>

#include <string>

#include "shell/backend.h"

namespace saklavar::shell::gtk {

// Serves `nirvel://localhost/…` from the page table through the inner's asset resolver.
WebKitWebContext* make_web_context(detail::AppInner& inner, const std::string& data_dir, unsigned memory_limit_mb);
GtkWidget* make_web_view(WebKitWebContext* context, const config::WindowConfig& window, const config::AppConfig& app);

} // namespace saklavar::shell::gtk
