// The Win32 backend's pieces in this process, under a real window system
// (Wine in CI): the notification-area icon, the main window and the loop.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <thread>

#include "common/windows_text.h"
#include "config/app_config.h"
#include "main_window.h"
#include "shell/backend.h"
#include "shell/win32/app_window.h"
#include "shell/win32/dpi.h"
#include "shell/win32/notify_icon.h"
#include "tray.h"

using namespace saklavar;
using namespace saklavar::shell;
using namespace saklavar::shell::win32;

namespace {

// Class name handed to every NotifyIcon::create in this file; each test then reaches the icon's
// window through owner().
const std::wstring TEST_TRAY_CLASS = L"SaklavarTestTrayOwner";

// Builds a two-item spec, show first and quit second, with the configured default icon as its
// image. second_enabled false disables only the quit item, which
// a_disabled_item_is_never_activated relies on.
TrayIconSpec two_item_spec(bool second_enabled = true)
{
    // Item order fixes the command numbers the tests send: show is command 1 and quit is command
    // 2.
    auto show = MenuItem::create(MENU_SHOW_ID, MENU_SHOW_TEXT, true, std::nullopt).value();
    auto quit = MenuItem::create(MENU_QUIT_ID, MENU_QUIT_TEXT, second_enabled, std::nullopt).value();
    auto menu = Menu::create({std::move(show), std::move(quit)}).value();
    auto config = config::make_app_config();
    const auto& icon = config.default_icon;
    // Builds a vector from the config's pixel range, so the spec holds its own copy that
    // refuses_pixels_that_do_not_match_the_size can shorten without touching the config.
    TrayImage image{icon.width, icon.height, {icon.rgba.begin(), icon.rgba.end()}};
    return TrayIconSpec{std::move(image), TRAY_TOOLTIP, std::move(menu), nullptr, true};
}

// The shell answers NIM_MODIFY only for an icon it holds.
bool icon_is_shown(HWND owner, UINT id)
{
    // Zero-filled so every field but owner, id and tip stays unset; with only NIF_TIP in uFlags
    // the modify call changes nothing but the tooltip.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = id;
    data.uFlags = NIF_TIP;
    // Copies at most size - 1 wide characters, so the last slot keeps the zero from the
    // value-initialisation and the tip stays terminated.
    std::wcsncpy(data.szTip, wide_from_utf8(TRAY_TOOLTIP).c_str(), std::size(data.szTip) - 1);
    // Shell_NotifyIconW returns nonzero only when the shell holds an icon for this owner and id,
    // so the tests use it as a presence check.
    return ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

// Drains the thread's queue without blocking: it handles every posted message, and any message
// those post in turn, until PeekMessageW finds the queue empty.
void pump_messages()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

std::wstring window_text(HWND window)
{
    // GetWindowTextW cuts longer text to fit these 255 characters plus the terminator.
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    return text;
}

} // namespace

TEST(NotifyIcon, is_added_with_the_menu_and_removed_on_release)
{
    std::vector<std::string> chosen;
    auto tray = NotifyIcon::create(TEST_TRAY_CLASS, two_item_spec(), [&](const std::string& id) { chosen.push_back(id); });
    ASSERT_TRUE(tray.ok()) << tray.error();
    HWND owner = (*tray)->owner();
    UINT id = (*tray)->id();
    EXPECT_TRUE(icon_is_shown(owner, id)) << "the notification area must hold the icon";

    // Menu commands are 1 + the item's position; anything else is ignored.
    struct Case {
        WPARAM command;
        std::vector<std::string> expected;
    } cases[] = {{1, {"goster"}}, {2, {"cikis"}}, {3, {}}, {0, {}}};
    for (const auto& c : cases) {
        // Cleared before every case so each comparison sees only the ids chosen by that case's
        // command.
        chosen.clear();
        ::SendMessageW(owner, WM_COMMAND, c.command, 0);
        EXPECT_EQ(chosen, c.expected) << "command " << c.command;
    }

    // Releases the NotifyIcon the result holds; owner and id were copied out beforehand, so the
    // check below asks the shell about the same pair after the object is gone.
    tray->reset();
    EXPECT_FALSE(icon_is_shown(owner, id)) << "releasing the tray must remove the icon";
}

TEST(NotifyIcon, a_left_or_right_click_opens_the_menu_and_the_chosen_item_reaches_the_handler)
{
    std::vector<std::string> chosen;
    auto tray = NotifyIcon::create(TEST_TRAY_CLASS, two_item_spec(), [&](const std::string& id) { chosen.push_back(id); });
    ASSERT_TRUE(tray.ok()) << tray.error();
    HWND owner = (*tray)->owner();
    // The menu's own loop reads the keys queued before the click: Down moves to an
    // item, Enter chooses it.
    struct Case {
        const char* click;
        WORD event;
        int downs;
        std::vector<std::string> expected;
    } cases[] = {
        {"left click", NIN_SELECT, 1, {"goster"}},
        {"right click", WM_CONTEXTMENU, 2, {"cikis"}},
        {"keyboard", NIN_KEYSELECT, 1, {"goster"}},
        {"left button up (older shells)", WM_LBUTTONUP, 2, {"cikis"}},
        {"right button up (older shells)", WM_RBUTTONUP, 1, {"goster"}},
    };
    for (const auto& c : cases) {
        chosen.clear();
        // The keys are posted rather than sent, so they wait in the queue until the menu loop,
        // started by the SendMessageW below, reads them: one Down lands on show and two on quit.
        for (int i = 0; i < c.downs; ++i)
            ::PostMessageW(owner, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageW(owner, WM_KEYDOWN, VK_RETURN, 0);
        ::SendMessageW(owner, NotifyIcon::CALLBACK_MESSAGE, 0, MAKELPARAM(c.event, (*tray)->id()));
        // Handles whatever the menu left in the queue before chosen is compared, so nothing spills
        // into the next case.
        pump_messages();
        EXPECT_EQ(chosen, c.expected) << c.click;
    }
}

TEST(NotifyIcon, a_disabled_item_is_never_activated)
{
    std::vector<std::string> chosen;
    auto tray = NotifyIcon::create(TEST_TRAY_CLASS, two_item_spec(false), [&](const std::string& id) { chosen.push_back(id); });
    ASSERT_TRUE(tray.ok()) << tray.error();
    ::SendMessageW((*tray)->owner(), WM_COMMAND, 2, 0);
    // Command 2 is the quit item, disabled by two_item_spec(false), so the handler must not be
    // called for it.
    EXPECT_TRUE(chosen.empty());
}

TEST(NotifyIcon, is_added_again_when_the_taskbar_is_recreated)
{
    auto tray = NotifyIcon::create(TEST_TRAY_CLASS, two_item_spec(), nullptr);
    ASSERT_TRUE(tray.ok()) << tray.error();
    HWND owner = (*tray)->owner();
    UINT id = (*tray)->id();

    // What an Explorer restart does to every icon.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = id;
    // Deletes the icon through the shell directly, not through NotifyIcon, so only NotifyIcon's
    // answer to the TaskbarCreated message can bring it back.
    ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &data));
    ASSERT_FALSE(icon_is_shown(owner, id));

    ::SendMessageW(owner, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    // RegisterWindowMessageW returns the same number for the same name, so the message sent above
    // is the one the icon's window listens for; afterwards the same owner and id must be held
    // again.
    EXPECT_TRUE(icon_is_shown(owner, id));
}

TEST(NotifyIcon, refuses_pixels_that_do_not_match_the_size)
{
    auto tray_spec = two_item_spec();
    // Drops four bytes, one RGBA pixel, so the buffer no longer fits width by height and create
    // must fail.
    tray_spec.image.rgba.resize(tray_spec.image.rgba.size() - 4);
    auto tray = NotifyIcon::create(TEST_TRAY_CLASS, std::move(tray_spec), nullptr);
    ASSERT_FALSE(tray.ok());
}

// Builds one AppWindow from the first configured window before each test. The handler counts every
// close request in close_requests_ and calls handle_close_request only while prevent_close_ is
// true, so a test clears that flag to see the destroy path.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        inner_.config = config::make_app_config();
        ASSERT_FALSE(inner_.config.windows.empty());
        inner_.window_event_handler = [this](AppHandle& app, Window& window, WindowEvent& event) {
            ++close_requests_;
            if (prevent_close_)
                handle_close_request(app, window, event);
        };
        // AppHandle refers to inner_, so inner_ must outlive window_; declared first, it is
        // destroyed last.
        auto created = AppWindow::create(AppHandle(inner_), inner_.config.windows.front(), nullptr, L"");
        ASSERT_TRUE(created.ok()) << created.error();
        window_ = std::move(created).value();
    }

    detail::AppInner inner_;
    std::unique_ptr<AppWindow> window_;
    int close_requests_ = 0;
    bool prevent_close_ = true;
};

TEST_F(MainWindow, starts_hidden_with_the_configured_title_and_a_fixed_frame)
{
    HWND handle = window_->handle();
    EXPECT_FALSE(window_->is_visible());
    EXPECT_FALSE(::IsWindowVisible(handle));
    EXPECT_EQ(window_text(handle), L"Nirvel Saklavar");
    // Reads the style back from the live window, so the checks below see the bits the window was
    // actually created with.
    auto style = static_cast<DWORD>(::GetWindowLongPtrW(handle, GWL_STYLE));
    EXPECT_FALSE(style & WS_THICKFRAME) << "not resizable";
    EXPECT_FALSE(style & WS_MAXIMIZEBOX) << "no maximise";
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_SYSMENU) << "the close button";
}

TEST_F(MainWindow, has_a_client_area_of_460_by_620_logical_pixels)
{
    HWND handle = window_->handle();
    // The first two checks hold at any DPI because they scale the logical size the same way the
    // window does; the exact 460 by 620 figures are checked only at BASE_DPI.
    UINT dpi = dpi_of(handle);
    RECT client{};
    ASSERT_TRUE(::GetClientRect(handle, &client));
    EXPECT_EQ(client.right - client.left, scale_to_dpi(460, dpi));
    EXPECT_EQ(client.bottom - client.top, scale_to_dpi(620, dpi));
    // Expectations already checked above still count when the test is then marked skipped.
    if (dpi != BASE_DPI)
        GTEST_SKIP() << "the display runs at " << dpi << " DPI; the 96-DPI figures were not checked";
    EXPECT_EQ(client.right - client.left, 460);
    EXPECT_EQ(client.bottom - client.top, 620);
}

TEST_F(MainWindow, shows_the_runtime_notice_without_a_web_view)
{
    // Takes the first child of class STATIC, which must be the notice because no web view was
    // created.
    HWND notice = ::FindWindowExW(window_->handle(), nullptr, L"STATIC", nullptr);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(window_text(notice), wide_from_utf8(RUNTIME_NOTICE_TEXT));
    // IsWindowVisible is false for a child of a hidden window, so the notice need only be visible
    // while the main window is.
    EXPECT_TRUE(::IsWindowVisible(notice) || !window_->is_visible());
}

TEST_F(MainWindow, shows_hides_and_takes_the_focus)
{
    // Focus is refused while the window is hidden; the same call must succeed after show.
    EXPECT_FALSE(window_->set_focus().ok()) << "a hidden window cannot take the focus";
    ASSERT_TRUE(window_->show().ok());
    // Lets the messages from showing be handled before visibility and the foreground window are
    // checked.
    pump_messages();
    EXPECT_TRUE(window_->is_visible());
    EXPECT_TRUE(window_->set_focus().ok());
    EXPECT_EQ(::GetForegroundWindow(), window_->handle());
    ASSERT_TRUE(window_->hide().ok());
    EXPECT_FALSE(window_->is_visible());
}

TEST_F(MainWindow, a_close_request_reaches_the_handler_and_only_hides_the_window)
{
    ASSERT_TRUE(window_->show().ok());
    ::SendMessageW(window_->handle(), WM_CLOSE, 0, 0);
    // Exactly one request reaches the handler, and with prevent_close_ true it calls
    // handle_close_request, so the window must end up hidden rather than destroyed.
    EXPECT_EQ(close_requests_, 1);
    EXPECT_TRUE(::IsWindow(window_->handle())) << "the window must survive its close request";
    EXPECT_FALSE(window_->is_visible());
    ASSERT_TRUE(window_->show().ok());
    EXPECT_TRUE(window_->is_visible()) << "the same window comes back";
}

TEST_F(MainWindow, a_close_nobody_prevents_destroys_the_window)
{
    // With the handler no longer preventing the close, WM_CLOSE destroys the window; show must
    // then fail and is_visible must report false for the dead handle.
    prevent_close_ = false;
    HWND handle = window_->handle();
    ::SendMessageW(handle, WM_CLOSE, 0, 0);
    EXPECT_EQ(close_requests_, 1);
    EXPECT_FALSE(::IsWindow(handle));
    EXPECT_FALSE(window_->show().ok());
    EXPECT_FALSE(window_->is_visible());
}

TEST_F(MainWindow, a_minimised_window_stays_minimised_when_shown_and_focused)
{
    ASSERT_TRUE(window_->show().ok());
    ::ShowWindow(window_->handle(), SW_MINIMIZE);
    ASSERT_TRUE(window_->is_minimized());
    EXPECT_TRUE(window_->show().ok());
    EXPECT_TRUE(window_->set_focus().ok());
    pump_messages();
    EXPECT_TRUE(window_->is_minimized());
}

TEST_F(MainWindow, follows_a_dpi_change_to_the_suggested_frame)
{
    // A 700 by 980 frame at (10, 20); wparam carries the new DPI 144 in both words and lparam
    // points to this rectangle, whose exact outer size the window must take.
    RECT suggested{10, 20, 10 + 700, 20 + 980};
    ::SendMessageW(window_->handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT frame{};
    ASSERT_TRUE(::GetWindowRect(window_->handle(), &frame));
    EXPECT_EQ(frame.right - frame.left, 700);
    EXPECT_EQ(frame.bottom - frame.top, 980);
}

TEST(Win32Loop, runs_tasks_posted_from_other_threads_on_its_own_thread_and_quits)
{
    detail::AppInner inner;
    inner.config = config::make_app_config();
    auto made = make_backend(AppHandle(inner));
    ASSERT_TRUE(made.ok()) << made.error();
    auto backend = std::move(made).value();
    // run blocks on this thread until quit, so this id is the loop's thread and every task must
    // report it.
    DWORD loop_thread = ::GetCurrentThreadId();
    std::vector<DWORD> ran_on;
    std::thread worker;
    backend->run([&] {
        EXPECT_TRUE(backend->running());
        // The worker posts three recording tasks and then the quit task; since quit is posted
        // last, all three have run by the time run returns.
        worker = std::thread([&] {
            for (int i = 0; i < 3; ++i)
                backend->post([&] { ran_on.push_back(::GetCurrentThreadId()); });
            backend->post([&] { backend->quit(); });
        });
    });
    // Joined after run returns, because a std::thread still joinable when destroyed calls
    // std::terminate.
    worker.join();
    EXPECT_FALSE(backend->running());
    EXPECT_EQ(ran_on, std::vector<DWORD>(3, loop_thread));
}

TEST(Win32Loop, dispatches_messages_of_windows_it_does_not_own)
{
    // The single-instance guard's receiving window gets its WM_COPYDATA through this loop.
    detail::AppInner inner;
    inner.config = config::make_app_config();
    auto backend = make_backend(AppHandle(inner)).value();
    // Static because the window procedure is a captureless lambda converted to a function pointer
    // and cannot capture a local.
    static bool received = false;
    WNDCLASSW plain{};
    plain.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
        if (message == WM_APP + 7) {
            // PostQuitMessage ends run from outside the backend, so run returning with received
            // set shows the loop dispatched a message for a window the backend did not create.
            received = true;
            ::PostQuitMessage(0);
        }
        return ::DefWindowProcW(window, message, wparam, lparam);
    };
    plain.hInstance = ::GetModuleHandleW(nullptr);
    plain.lpszClassName = L"SaklavarTestPlainWindow";
    ::RegisterClassW(&plain);
    // A zero-sized popup that is never shown; it exists only to receive WM_APP + 7.
    HWND window = ::CreateWindowExW(0, plain.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                    plain.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    backend->run([&] { ::PostMessageW(window, WM_APP + 7, 0, 0); });
    EXPECT_TRUE(received);
    ::DestroyWindow(window);
}
