/*
 * Provides DPI services for Windows windows. Each newer user32 entry point is looked up by name at
 * run time, and an older call stands in wherever it is missing or fails. dpi_of reads the DPI that
 * scale_to_dpi, window_size_for_client and message_font take; none of these functions share state.
 */
#include "shell/win32/dpi.h"

#include <cmath>

namespace saklavar::shell::win32 {
namespace {

template <typename Function>
Function user32_entry(const char* name)
{
    // GetProcAddress gives null when user32 lacks the export, so the returned pointer is also the
    // availability test. The void* step avoids casting directly between unrelated function pointer
    // types.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

} // namespace

void enable_per_monitor_dpi_awareness()
{
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    if (auto set_context = user32_entry<SetContext>("SetProcessDpiAwarenessContext")) {
        // On a system that knows only version 1, the V2 call fails and version 1 is tried next.
        if (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) || set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE))
            return;
        if (::GetLastError() == ERROR_ACCESS_DENIED)
            return; // already set, by a manifest or an earlier call
    }
    ::SetProcessDPIAware();
}

UINT dpi_of(HWND window)
{
    using GetDpiForWindow = UINT(WINAPI*)(HWND);
    if (auto get_dpi = user32_entry<GetDpiForWindow>("GetDpiForWindow")) {
        // Zero, as for an invalid window, counts as failure, so the screen's DPI is used instead.
        if (UINT dpi = get_dpi(window); dpi != 0)
            return dpi;
    }
    HDC screen = ::GetDC(nullptr);
    int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    // A non-positive device value falls back to BASE_DPI.
    return dpi > 0 ? static_cast<UINT>(dpi) : BASE_DPI;
}

// Example: 24 logical pixels at 144 DPI give lround(24*144/96) = 36; 12 at 120 DPI give 15.
int scale_to_dpi(double logical, UINT dpi) { return static_cast<int>(std::lround(logical * dpi / BASE_DPI)); }

SIZE window_size_for_client(int client_width, int client_height, DWORD style, DWORD ex_style, UINT dpi)
{
    RECT rect{0, 0, client_width, client_height};
    using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    // Without the ForDpi variant the frame is measured at the system DPI, not at dpi.
    if (auto adjust = user32_entry<AdjustForDpi>("AdjustWindowRectExForDpi"))
        adjust(&rect, style, FALSE, ex_style, dpi);
    else
        ::AdjustWindowRectEx(&rect, style, FALSE, ex_style);
    // The rectangle grows outward from the origin, so left and top become negative and width is
    // right minus left.
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

LOGFONTW message_font(UINT dpi)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    using ParametersForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    if (auto for_dpi = user32_entry<ParametersForDpi>("SystemParametersInfoForDpi");
        for_dpi && for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return metrics.lfMessageFont;
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        LOGFONTW fallback{};
        fallback.lfHeight = -scale_to_dpi(12, dpi);
        return fallback;
    }
    return metrics.lfMessageFont;
}

} // namespace saklavar::shell::win32
