/*
 * Ties WebKitGTK downloads to the user's downloads folder. Each download started in the context
 * must come from the local origin's page, or it is cancelled at once. Accepted downloads get
 * handlers in order: decide-destination picks a path that overwrites nothing and stores it as
 * "saklavar-path" object data. Then either finished reports the saved file to the page, or failed
 * reports the error. Failed sets a "saklavar-failed" mark so that a finished signal coming after a
 * failure sends no second report.
 */
#include "shell/gtk/downloads.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <string_view>

#include "common/constants.h"
#include "shell/download_target.h"
#include "shell/page_download.h"

namespace saklavar::shell {

std::filesystem::path downloads_folder()
{
    // GLib returns null when no download directory is configured; the home folder's Downloads is
    // the fallback.
    if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
        return folder;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

namespace gtk {
namespace {

// Only the page of our own origin saves files, and only what it made itself.
bool started_by_our_page(WebKitDownload* download)
{
    WebKitWebView* view = webkit_download_get_web_view(download);
    const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
    const char* target = webkit_uri_request_get_uri(webkit_download_get_request(download));
    return is_page_download(LOCAL_ORIGIN_LINUX, page ? page : "", target ? target : "");
}

// window.dispatchEvent(new CustomEvent("saklavar-download", {detail})) in the view that asked.
void tell_page(WebKitDownload* download, const nlohmann::json& detail)
{
    WebKitWebView* view = webkit_download_get_web_view(download);
    if (!view)
        return;
    const std::string script = download_event_script(detail);
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::string utf8_of(const std::filesystem::path& path)
{
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer)
{
    const auto folder = downloads_folder();
    std::error_code ignored;
    // Errors are ignored here; if the folder is still missing, writing fails later and the page
    // hears it through the failed signal.
    std::filesystem::create_directories(folder, ignored);
    const auto path = unused_download_path(folder, suggested ? suggested : "");
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    // A path that cannot become a file URI is cancelled; returning TRUE still marks the
    // destination as decided by this handler.
    if (!uri) {
        webkit_download_cancel(download);
        return TRUE;
    }
    // With overwriting off, a file that appears at the chosen name after unused_download_path
    // checked makes the download fail rather than be replaced.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    // The UTF-8 path lives as long as the download object and is freed with it; on_finished reads
    // it back.
    g_object_set_data_full(G_OBJECT(download), "saklavar-path", g_strdup(utf8_of(path).c_str()), g_free);
    return TRUE;
}

void on_finished(WebKitDownload* download, gpointer)
{
    if (g_object_get_data(G_OBJECT(download), "saklavar-failed"))
        return;
    const char* path = static_cast<const char*>(g_object_get_data(G_OBJECT(download), "saklavar-path"));
    if (!path)
        return;
    // The name is taken from a UTF-8 path, so a name such as "dilekçe.maskeli.docx" reaches the
    // page unchanged.
    const auto name = utf8_of(std::filesystem::path(std::u8string(path, path + std::strlen(path))).filename());
    tell_page(download, { { "state", "saved" }, { "path", path }, { "file", name } });
}

void on_failed(WebKitDownload* download, GError* error, gpointer)
{
    g_object_set_data(G_OBJECT(download), "saklavar-failed", GINT_TO_POINTER(1));
    tell_page(download, { { "state", "failed" }, { "detail", std::string("Dosya kaydedilemedi: ") + error->message } });
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer)
{
    // Cancelling before any handler is connected means nothing is written and the page gets no
    // event.
    if (!started_by_our_page(download)) {
        webkit_download_cancel(download);
        return;
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(&on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(&on_finished), nullptr);
}

} // namespace

void handle_downloads(WebKitWebContext* context)
{
    g_signal_connect(context, "download-started", G_CALLBACK(&on_download_started), nullptr);
}

} // namespace gtk
} // namespace saklavar::shell
