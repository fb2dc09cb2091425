#include "app/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>

#include "app/auth_tokens.hpp"
#include "app/build_settings.hpp"
#include "app/capture_registration.hpp"
#include "app/command_table.hpp"
#include "app/context.hpp"
#include "app/crash_reports.hpp"
#include "app/dispatcher.hpp"
#include "app/email_sign_in.hpp"
#include "app/embedded_assets.hpp"
#include "app/file_export.hpp"
#include "app/file_modes.hpp"
#include "app/local_store_commands.hpp"
#include "app/overlay_commands.hpp"
#include "app/shell_commands.hpp"
#include "app/updater.hpp"
#include "tq/capture/capture_helper.hpp"
#include "tq/core/log.hpp"
#include "tq/core/thread_name.hpp"
#include "tq/overlay/overlay_state.hpp"
#include "tq/session/capture_state.hpp"
#include "tq/session/game_state_session.hpp"
#include "tq/session/log.hpp"
#include "tq/shell/credential_store.hpp"

namespace tq::app {

namespace {

// The context is built on a thread with a large stack of its own, as the start-up sequence asks.
Context build_context_on_own_thread() {
    struct Job {
        std::optional<Context> context;
        bool failed = false;
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u << 20);
    pthread_t thread;
    auto body = +[](void* data) -> void* {
        auto* j = static_cast<Job*>(data);
        tq::core::name_this_thread("tq-context");
        try {
            j->context = build_app_context(&embedded_assets());
        } catch (...) {
            j->failed = true;
        }
        return nullptr;
    };
    if (pthread_create(&thread, &attr, body, &job) != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
        std::exit(101);
    }
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
    if (job.failed || !job.context) {
        std::fprintf(stderr, "the generated Context panicked during creation\n");
        std::exit(101);
    }
    return std::move(*job.context);
}

// The game state that each capture run builds. This is the one place that chooses it.
session::GameFactory program_game_factory() {
    return session::game_state_factory();
}

// The capture layer's and the overlay server's log lines go into the program's log.
void route_logs_into_program_log() {
    session::set_log_sink([](session::LogLevel level, std::string_view target, std::string_view text) {
        core::log::write(
            {level == session::LogLevel::error ? core::log::Level::error : core::log::Level::warn, target,
             target, "", text});
    });
}

overlay::OverlayServerOptions overlay_options() {
    overlay::OverlayServerOptions options;
    options.log = [](overlay::OverlayLogLevel level, std::string_view message) {
        auto target = overlay::overlay_server_log_target;
        core::log::write(
            {level == overlay::OverlayLogLevel::warn ? core::log::Level::warn : core::log::Level::debug,
             target, target, "", message});
    };
    return options;
}

void install_command_states(States& states, const Context& context, shell::Shell** shell_slot) {
    session::CaptureEnvironment capture;
    capture.data_root = xdg_data_folder(context.identifier);
    capture.game_factory = program_game_factory();
    // Devices are opened by the capture helper: the program holds no packet socket and no capability.
    capture.open_device = [helper = capture::capture_helper_path()](const std::string& device) {
        return capture::open_device_through_helper(device, helper);
    };
    manage_capture_state(states, std::move(capture));
    states.manage(std::make_shared<overlay::OverlayState>(overlay_options()));
    states.manage(std::make_shared<LocalStoreState>(xdg_data_folder(context.identifier)));
    states.manage(std::make_shared<TokenSettings>(TokenSettings{
        context.identifier, std::shared_ptr<shell::CredentialStore>(shell::make_secret_service_store())}));
    states.manage(std::make_shared<EmailSignIn>(std::string(build_settings::maker_api)));
    states.manage(std::make_shared<SaveDialog>(
        SaveDialog{[shell_slot](const std::string& name, const std::string& ext) {
            std::promise<shell::Shell::SaveAnswer> answer;
            auto future = answer.get_future();
            shell::Shell* shell = *shell_slot;
            if (!shell)
                return shell::Shell::SaveAnswer(
                    tq::core::err(tq::core::CommandError::of(tq::core::ErrorCode::InvalidPath)));
            shell->ask_save_path(name, ext,
                                 [&answer](shell::Shell::SaveAnswer a) { answer.set_value(std::move(a)); });
            return future.get();
        }}));
}

// Beside the capture helper, in the build tree as in the package.
std::string web_process_modules_folder() {
    const auto folder = (std::filesystem::path(capture::own_program_path()).parent_path() / ".." / "lib" /
                         "tq-manager" / "web-process")
                            .lexically_normal();
    std::error_code ignored;
    return std::filesystem::is_directory(folder, ignored) ? folder.string() : std::string();
}

}  // namespace

int run(int argc, char** argv) {
    make_created_files_private();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    bool automation = false;
    bool dev_server = false;
    for (const auto& a : arguments) {
        if (a == "--automation") automation = true;
#ifdef TQ_DEV_SERVER
        if (a == "--dev-server") dev_server = true;
#endif
    }

    Context context = build_context_on_own_thread();
    init_crash_reports(context.package.version.text(), context.identifier, context.crash_reports.host,
                       context.crash_reports.key);

    route_logs_into_program_log();
    static shell::Shell* current_shell = nullptr;
    States states;
    install_command_states(states, context, &current_shell);
    WorkerPool pool(4);
    Dispatcher dispatcher(program_commands(xdg_local_data_folder(context.identifier)), states, pool);

    shell::ShellConfig config;
    config.identifier = context.identifier;
    config.product_name = context.product_name;
    config.version = context.version.text();
    config.window = context.window;
    config.assets = context.assets;
    config.csp = context.csp;
    config.permissions = context.permissions;
    config.navigation_scopes = context.opener_scopes;
    config.deep_link_schemes = context.deep_link_schemes;
    if (dev_server) config.dev_server_url = context.dev_server;
    config.automation = automation;
    config.web_process_modules = web_process_modules_folder();
    config.arguments = arguments;

    shell::ShellHooks hooks;
    hooks.invoke = [&dispatcher](shell::Invocation& invocation) { return dispatcher.invoke(invocation); };
    hooks.setup = [&](shell::Shell& shell) {
        current_shell = &shell;
        // The page shows the window once it has rendered; this shows it even when the page does not.
        shell.dispatch_after(std::chrono::seconds(3), [&shell] { shell.show_main(); });
        // A failed update install of the last run is told once the window is up.
        start_updater(states, program_updater_config(context), [&shell](std::string text) {
            shell.dispatch_after(std::chrono::seconds(3), [&shell, text] { shell.show_message(text); });
        });
    };
    hooks.second_instance = [](shell::Shell& shell, const std::vector<std::string>& args) {
        shell.handle_deep_links(args);
        shell.unminimize_main();
        shell.show_main();
        shell.focus_main();
    };
    hooks.run_event = [&states](shell::Shell& shell, shell::RunEvent event) {
        // A running capture is stopped and its session saved when exit is asked for; the second call at
        // exit finds nothing left to stop.
        if (auto capture = states.get<session::CaptureState>()) capture->save_session_on_exit();
        if (event != shell::RunEvent::exit) return;
        current_shell = nullptr;
        if (CrashReporter* reporter = crash_reporter()) reporter->flush(std::chrono::seconds(2));
        // A waiting update is installed when the player closes the program; a shutdown, a logout or a
        // signal leaves it for the next exit. The installer may outlast the end's bound.
        if (shell.end_cause() != shell::EndCause::window) {
            hold_pending_update(states);
            return;
        }
        shell.lift_end_limit();
        install_pending_update(states, [&shell](const std::string& text, const std::function<void()>& work) {
            shell.show_while(text, work);
        });
    };
    return shell::run_shell(std::move(config), std::move(hooks));
}

}  // namespace tq::app
