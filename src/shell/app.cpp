/*
 * Builds and runs the shell around one AppInner. AppBuilder fills it with plugins, state and
 * handlers. build initialises the plugins, then creates the backend and worker pool, and moves the
 * AppInner into App. App::run drives the backend loop and tears down afterwards. AppHandle only
 * points at that AppInner, so a handle is usable only while the App that owns it lives.
 */
#include "shell/app.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "shell/backend.h"

namespace saklavar::shell {

Window* AppHandle::window(std::string_view label) const
{
    // There is no backend while plugins initialise during build, so this returns null then.
    return inner_->backend ? inner_->backend->window(label) : nullptr;
}

void AppHandle::exit(int code) const
{
    // The raw pointer is captured below, so the posted task does not depend on this handle.
    auto* inner = inner_;
    if (!inner->backend || !inner->backend->running()) {
        // No loop to deliver the request to: release what exists and end now.
        if (inner->backend)
            inner->backend->release();
        std::fflush(nullptr);
        // _Exit skips destructors and atexit handlers, which is why stdio is flushed just before.
        std::_Exit(code);
    }
    // Runs later on the loop thread; the handler sees the request first and may cancel it, and the
    // stored code is what run returns.
    inner->backend->post([inner, code] {
        AppHandle handle(*inner);
        auto event = RunEvent::exit_requested(code);
        if (inner->run_event_handler)
            inner->run_event_handler(handle, event);
        if (event.exit_cancelled())
            return;
        inner->exit_code = code;
        inner->backend->quit();
    });
}

const config::Icon& AppHandle::default_window_icon() const { return inner_->config.default_icon; }

Result<void> AppHandle::add_tray_icon(TrayIconSpec tray) const
{
    if (!inner_->backend)
        return make_error("the window shell is not running");
    return inner_->backend->add_tray_icon(std::move(tray));
}

const config::AppConfig& AppHandle::config() const { return inner_->config; }

std::vector<std::string> AppHandle::process_arguments() const { return current_process_arguments(); }

void AppHandle::cleanup_before_exit()
{
    for (auto& table : inner_->resource_tables)
        table->clear();
}

void* AppHandle::find_state(std::type_index type) const
{
    // An unregistered type aborts here, so state<T>() never dereferences null.
    auto it = inner_->states.find(type);
    if (it == inner_->states.end()) {
        std::fputs("application state requested but never registered\n", stderr);
        std::abort();
    }
    return it->second.get();
}

Result<Context> materialise_context(std::function<Context()> make)
{
    struct Job {
        std::function<Context()> make;
        std::optional<Context> result;
    } job{std::move(make), std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 8u << 20 is 8 MiB.
    pthread_attr_setstacksize(&attributes, 8u << 20);
    pthread_t thread;
    int rc = pthread_create(
        &thread, &attributes,
        [](void* raw) -> void* {
            auto* job = static_cast<Job*>(raw);
            job->result.emplace(job->make());
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    // When creation fails, make is never called.
    if (rc != 0)
        return make_error("unable to create thread with 8MiB stack");
    pthread_join(thread, nullptr);
    return std::move(*job.result);
}

App::App(std::unique_ptr<detail::AppInner> inner) : inner_(std::move(inner)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

AppHandle App::handle() const { return AppHandle(*inner_); }

int App::run(RunEventHandler on_run_event)
{
    auto* inner = inner_.get();
    inner->run_event_handler = std::move(on_run_event);
    // Runs once the loop has started: configured windows first, then setup; any failure ends the
    // process with status 1.
    inner->backend->run([inner] {
        AppHandle handle(*inner);
        for (const auto& window : inner->config.windows) {
            if (!window.create)
                continue;
            if (auto created = inner->backend->create_window(window); !created) {
                std::fprintf(stderr, "Failed to setup app: %s\n", created.error().c_str());
                std::exit(1);
            }
        }
        if (inner->setup) {
            if (auto done = inner->setup(handle); !done) {
                std::fprintf(stderr, "Failed to setup app: %s\n", done.error().c_str());
                std::exit(1);
            }
        }
        // Ready is sent only after every window and setup have succeeded.
        auto ready = RunEvent::ready();
        if (inner->run_event_handler)
            inner->run_event_handler(handle, ready);
    });
    AppHandle handle(*inner);
    // A loop that ended without AppHandle::exit storing a code returns 0.
    int code = inner->exit_code.value_or(0);
    auto exit_event = RunEvent::exit(code);
    if (inner->run_event_handler)
        inner->run_event_handler(handle, exit_event);
    // The exit event comes before resource tables are cleared, the backend is released and the
    // workers are dropped.
    handle.cleanup_before_exit();
    inner->backend->release();
    inner->workers.reset();
    return code;
}

AppBuilder::AppBuilder() : inner_(std::make_unique<detail::AppInner>()) {}
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;
AppBuilder::~AppBuilder() = default;

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> facility)
{
    inner_->plugins.push_back(std::move(facility));
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler)
{
    inner_->command_handler = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHandler handler)
{
    inner_->setup = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventHandler handler)
{
    inner_->window_event_handler = std::move(handler);
    return *this;
}

void AppBuilder::add_state(std::type_index type, std::shared_ptr<void> value)
{
    inner_->states[type] = std::move(value);
}

Result<App> AppBuilder::build(Context context)
{
    inner_->config = std::move(context.config);
    inner_->assets = std::move(context.assets);
    inner_->grants = std::move(context.grants);
    // The bridge exists before any plugin initialises.
    inner_->bridge = std::make_unique<CommandBridge>();
    AppHandle handle(*inner_);
    // The single-instance guard is registered first, so a second start hands
    // over and ends before any other facility or the display is touched.
    for (auto& facility : inner_->plugins) {
        // The first failing plugin stops the build: later plugins are never initialised and no
        // backend is created.
        if (auto initialised = facility->initialise(handle); !initialised)
            return make_error("facility " + std::string(facility->name()) + ": " + initialised.error());
    }
    // Made only after every plugin initialised, so a second instance ends before the display is
    // opened.
    inner_->backend = TRY(make_backend(handle));
    inner_->workers = std::make_unique<WorkerPool>();
    return App(std::move(inner_));
}

} // namespace saklavar::shell
