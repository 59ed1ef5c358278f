/*
 * Keeps the program resident: a close request only hides the window, and a second launch shows it
 * again.
 */
#include "main_window.h"

#include "tray.h"

namespace saklavar {

void handle_close_request(const shell::AppHandle&, shell::Window& window, shell::WindowEvent& event)
{
    if (event.kind() != shell::WindowEvent::Kind::CloseRequested)
        return;
    [[maybe_unused]] auto hidden = window.hide();
    // Runs even when hiding failed, so the window is never closed.
    event.prevent_close();
}

void handle_second_instance(const shell::AppHandle& app, const std::vector<std::string>&, const std::string&)
{
    show_main_window(app);
}

} // namespace saklavar
