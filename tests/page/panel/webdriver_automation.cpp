#include "webdriver_automation.h"

#include <webkit2/webkit2.h>

#include <cstring>

namespace saklavar {
namespace {

// A user script runs outside the page's content policy, so it sees the page's
// own start, including a refused inline script.
constexpr const char* VIOLATION_RECORDER =
    "window.__policyViolations = [];"
    "document.addEventListener('securitypolicyviolation', (e) => window.__policyViolations.push("
    "{directive: e.violatedDirective, blocked: e.blockedURI, sample: e.sample}), true);";

GObject* (*original_constructor)(GType, guint, GObjectConstructParam*) = nullptr;
WebKitWebView* main_view = nullptr;

WebKitWebView* answer_create_web_view(WebKitAutomationSession*, gpointer)
{
    return main_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer)
{
    g_signal_connect(session, "create-web-view", G_CALLBACK(&answer_create_web_view), nullptr);
}

void forget_main_view(gpointer, GObject* gone)
{
    if (main_view == reinterpret_cast<WebKitWebView*>(gone))
        main_view = nullptr;
}

// The backend builds its views itself; the construct-only automation flag can
// only be set while the object is made, so the class constructor sets it.
GObject* construct_view(GType type, guint count, GObjectConstructParam* params)
{
    for (guint i = 0; i < count; ++i)
        if (std::strcmp(g_param_spec_get_name(params[i].pspec), "is-controlled-by-automation") == 0)
            g_value_set_boolean(params[i].value, TRUE);
    GObject* object = original_constructor(type, count, params);
    auto* view = WEBKIT_WEB_VIEW(object);

    WebKitWebContext* context = webkit_web_view_get_context(view);
    if (!webkit_web_context_is_automation_allowed(context)) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(&on_automation_started), nullptr);
    }
    WebKitUserScript* recorder = webkit_user_script_new(VIOLATION_RECORDER, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), recorder);
    webkit_user_script_unref(recorder);

    if (!main_view) { // the host's first and only view belongs to the window "main"
        main_view = view;
        g_object_weak_ref(object, &forget_main_view, nullptr);
    }
    return object;
}

} // namespace

void allow_webdriver_automation()
{
    auto* view_class = G_OBJECT_CLASS(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
    original_constructor = view_class->constructor;
    view_class->constructor = &construct_view;
}

} // namespace saklavar
