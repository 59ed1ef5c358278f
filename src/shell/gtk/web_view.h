#pragma once
// The web context shared by our windows (data folder, cache model, memory
// limits, the local-origin scheme) and the web views made in it, each with
// the command bridge wired in.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/backend.h"

namespace saklavar::shell::gtk {

// Serves `nirvel://localhost/…` from the page table through the inner's asset resolver.
WebKitWebContext* make_web_context(detail::AppInner& inner, const std::string& data_dir, unsigned memory_limit_mb);

// Per-view state of the bridge; outlives the view only as long as a command runs.
class ViewBridge;

struct WebView {
    GtkWidget* widget = nullptr; // floating reference, owned by its container once added
    std::shared_ptr<ViewBridge> bridge;
};

WebView make_web_view(WebKitWebContext* context, const config::WindowConfig& window, detail::AppInner& inner);
// Called when the view goes: answers still in flight are dropped.
void detach_bridge(ViewBridge& bridge);

} // namespace saklavar::shell::gtk
