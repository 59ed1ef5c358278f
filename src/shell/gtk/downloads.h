#pragma once
// Files the page hands over for saving (a masked document as a blob: link with a
// download name) go to the downloads folder under a name that overwrites nothing,
// and the page hears where. Downloads started by any other origin are cancelled.
#include <webkit2/webkit2.h>

namespace saklavar::shell::gtk {

void handle_downloads(WebKitWebContext* context);

} // namespace saklavar::shell::gtk
