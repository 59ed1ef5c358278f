#pragma once
// The main window's comings and goings: closing only hides it, and a second
// start of the program brings it forward.
#include <string>
#include <vector>

#include "shell/app.h"

namespace saklavar {

void handle_close_request(const shell::AppHandle& app, shell::Window& window, shell::WindowEvent& event);
void handle_second_instance(const shell::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd);

} // namespace saklavar
