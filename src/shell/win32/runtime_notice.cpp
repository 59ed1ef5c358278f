// The native stand-in for the page: a centred static text in the window.
#include <algorithm>
#include <memory>

#include "common/constants.h"
#include "common/windows_text.h"
#include "shell/win32/dpi.h"
#include "shell/win32/web_view.h"

namespace saklavar::shell::win32 {
namespace {

constexpr double MARGIN = 24.0;     // logical pixels around the text
constexpr double TEXT_HEIGHT = 96.0; // room for a few wrapped lines

struct FontDeleter {
    void operator()(HFONT font) const { ::DeleteObject(font); }
};

// A centred STATIC label stands in for the page; it is repositioned on every fit_to and gets a new
// font only when the DPI changes.
class RuntimeNotice final : public WebView {
public:
    RuntimeNotice(HWND parent, UINT dpi)
    {
        auto text = wide_from_utf8(RUNTIME_NOTICE_TEXT);
        // SS_NOPREFIX shows any '&' in the text literally.
        label_ = ::CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX, 0, 0, 0,
                                   0, parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        RECT client{};
        ::GetClientRect(parent, &client);
        // font_dpi_ starts at 0, so this first fit always creates and sets a font.
        fit_to(client, dpi);
    }
    ~RuntimeNotice() override
    {
        if (label_)
            ::DestroyWindow(label_);
    }

    void fit_to(const RECT& client, UINT dpi) override
    {
        if (!label_)
            return;
        // Each DPI change brings a font sized by message_font for that dpi.
        if (dpi != font_dpi_) {
            auto font = message_font(dpi);
            font_.reset(::CreateFontIndirectW(&font));
            font_dpi_ = dpi;
            ::SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
        }
        int margin = scale_to_dpi(MARGIN, dpi);
        int height = scale_to_dpi(TEXT_HEIGHT, dpi);
        // Example at 144 DPI: margin 36 and height 144; an 800×600 client gives width 728 and top
        // 228.
        int width = std::max(0, static_cast<int>(client.right - client.left) - 2 * margin);
        // Clamped at zero, so a client shorter than the label pins it to the top instead of above
        // it.
        int top = std::max(0, static_cast<int>(client.bottom - client.top - height) / 2);
        ::MoveWindow(label_, client.left + margin, client.top + top, width, height, TRUE);
    }

private:
    HWND label_ = nullptr;
    std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> font_;
    UINT font_dpi_ = 0;
};

} // namespace

std::wstring page_address(const config::WindowConfig& window)
{
    // An empty url opens index.html.
    return wide_from_utf8(std::string(LOCAL_ORIGIN_WINDOWS) + "/" + (window.url.empty() ? "index.html" : window.url));
}

std::unique_ptr<WebView> make_runtime_notice(HWND parent, UINT dpi) { return std::make_unique<RuntimeNotice>(parent, dpi); }

} // namespace saklavar::shell::win32
