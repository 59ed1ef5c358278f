#pragma once
// Per-monitor DPI: sizes are given in logical pixels (96 per inch) and scaled
// by the DPI of the monitor a window is on. The newer entry points are looked
// up at run time, so an early Windows 10 without them still starts.
#include <windows.h>

namespace saklavar::shell::win32 {

inline constexpr UINT BASE_DPI = 96;

// Per-monitor awareness version 2, else version 1, else system awareness.
void enable_per_monitor_dpi_awareness();

UINT dpi_of(HWND window);
int scale_to_dpi(double logical, UINT dpi);

// The outer window size that gives a client area of `client_width` × `client_height` physical pixels.
SIZE window_size_for_client(int client_width, int client_height, DWORD style, DWORD ex_style, UINT dpi);

// The system's message font at `dpi`.
LOGFONTW message_font(UINT dpi);

} // namespace saklavar::shell::win32
