// Builds without the WebView2 SDK: every window shows the runtime notice.
#include "shell/win32/web_view.h"

namespace saklavar::shell::win32 {

std::unique_ptr<WebView> make_web_view(const WebViewSetup& setup) { return make_runtime_notice(setup.parent, setup.dpi); }

} // namespace saklavar::shell::win32
