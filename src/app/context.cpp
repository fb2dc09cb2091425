/*
 * Assembles the built-in configuration: the window, the content security policy, the addresses
 * taken from build settings, and what the page may call and reach. Two static tables name the
 * commands; build_app_context turns the names into permission entries and ties those for fetching
 * and opening links to numbered URL scopes, which it then fills with patterns. The helpers drop
 * unset addresses, so a build without some host gets a shorter list instead of a malformed one.
 * The scope numbers appear in several places that must agree: 1 and 7 for opening links, 2 to 6
 * for the fetch commands.
 */
#include "app/context.hpp"

#include "app/build_settings.hpp"

namespace tq::app {

namespace bs = build_settings;

// The names are granted as they stand, without the "plugin:" prefix of the component commands. A
// name has to be listed here for build_app_context to grant it to the page; registering a handler
// does not do that. The list is built on the first call and shared by later ones, so the returned
// reference stays usable while the program runs.
const std::vector<std::string>& own_command_names() {
    static const std::vector<std::string> names = {"auth_email_sign_in",
                                                   "auth_token_clear",
                                                   "auth_token_get",
                                                   "auth_token_set",
                                                   "capture_helper_path",
                                                   "capture_journal",
                                                   "capture_spec_board",
                                                   "check_tqdp_upload",
                                                   "clear_pending",
                                                   "delete_pending",
                                                   "end_pvp_fight",
                                                   "install_capture_access",
                                                   "list_capture_devices",
                                                   "list_pending",
                                                   "list_set_aside_files",
                                                   "local_store_read",
                                                   "local_store_read_prefix",
                                                   "local_store_remove",
                                                   "local_store_write",
                                                   "log_page_error",
                                                   "overlay_publish",
                                                   "overlay_renew_link",
                                                   "overlay_start",
                                                   "overlay_stop",
                                                   "pvp_fight_sequence",
                                                   "reset_capture_scope",
                                                   "save_png_file",
                                                   "save_text_file",
                                                   "set_capture_paused",
                                                   "set_error_reports",
                                                   "set_keep_meter_across_zones",
                                                   "set_private_mode",
                                                   "set_pvp_settings",
                                                   "start_capture",
                                                   "stop_capture",
                                                   "subscribe_capture",
                                                   "write_pending"};
    return names;
}

namespace {

// The component commands the page may call, by component (the "plugin:<component>|<command>" keys).
struct ComponentCommands {
    const char* component;
    std::vector<const char*> commands;
};

// A row such as {"event", {"listen"}} becomes the key "plugin:event|listen" in build_app_context.
// The http and opener rows are the exception: the loop over this table skips them and their
// commands are named again there with a scope, so a command added to one of these two rows is not
// granted until it is added there as well.
const std::vector<ComponentCommands>& component_commands() {
    static const std::vector<ComponentCommands> table = {
        {"app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
          "supports_multiple_windows", "version"}},
        {"autostart", {"disable", "enable", "is_enabled"}},
        {"deep-link", {"get_current"}},
        {"dialog", {"message"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"http", {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body", "fetch_cancel_body"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu",
         {"append",
          "create_default",
          "get",
          "insert",
          "is_checked",
          "is_enabled",
          "items",
          "new",
          "popup",
          "prepend",
          "remove",
          "remove_at",
          "set_accelerator",
          "set_as_app_menu",
          "set_as_help_menu_for_nsapp",
          "set_as_window_menu",
          "set_as_windows_menu_for_nsapp",
          "set_checked",
          "set_enabled",
          "set_icon",
          "set_text",
          "text"}},
        {"notification",
         {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
          "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
          "register_action_types", "register_listener", "remove_active", "remove_listener",
          "request_permission", "show"}},
        {"opener", {"open_url"}},
        {"path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
          "resolve_directory"}},
        {"resources", {"close"}},
        {"store",
         {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload",
          "reset", "save", "set", "values"}},
        {"tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
          "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
          "set_visible"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window",
         {"activity_name",
          "available_monitors",
          "close",
          "current_monitor",
          "cursor_position",
          "destroy",
          "get_all_windows",
          "inner_position",
          "inner_size",
          "internal_toggle_maximize",
          "is_always_on_top",
          "is_closable",
          "is_decorated",
          "is_enabled",
          "is_focused",
          "is_fullscreen",
          "is_maximizable",
          "is_maximized",
          "is_minimizable",
          "is_minimized",
          "is_resizable",
          "is_visible",
          "minimize",
          "monitor_from_point",
          "outer_position",
          "outer_size",
          "primary_monitor",
          "scale_factor",
          "scene_identifier",
          "set_theme",
          "show",
          "start_dragging",
          "theme",
          "title",
          "toggle_maximize"}},
    };
    return table;
}

// Appends an entry instead of replacing one, so a key can hold several entries with different
// scopes, as open_url does with 1 and 7. Commands granted without a scope argument carry 0, a
// number under which build_app_context stores no patterns.
void allow(shell::PermissionSet& set, const std::string& key, int scope = 0) {
    set.commands[key].push_back(shell::PermissionEntry{true, {"main"}, scope});
}

void add_pattern(shell::UrlScope& scope, std::string_view origin, std::string_view path) {
    // An unset host turns its pattern off.
    if (origin.empty()) return;
    if (auto p = shell::UrlPattern::compile(std::string(origin) + std::string(path)))
        scope.allow.push_back(*p);
}

std::string subdomains(std::string_view origin) {
    auto at = origin.find("://");
    if (origin.empty() || at == std::string_view::npos) return "";
    return std::string(origin.substr(0, at + 3)) + "*." + std::string(origin.substr(at + 3));
}

// Joins the sources of one policy directive with single spaces. Empty entries are left out before
// the separator is added, so {"'self'", "", "data:"} gives "'self' data:" without a double space.
std::string sources(std::initializer_list<std::string_view> list) {
    std::string out;
    for (auto s : list) {
        if (s.empty()) continue;
        if (!out.empty()) out += ' ';
        out += s;
    }
    return out;
}

}  // namespace

// The order inside matters little except for the scope numbers: entries are granted first and the
// patterns for their scopes are filled in afterwards, both within this call, so the returned value
// is complete.
Context build_app_context(const shell::AssetTable* assets) {
    Context c;
    // The result is dereferenced without a test, so the version in the build settings has to be
    // one that parse_version accepts.
    c.version = *parse_version(bs::version);
    c.package.version = c.version;

    auto& w = c.window;
    w.label = "main";
    w.title = "Tolvane Manager";
    w.width = 1320;
    w.height = 840;
    w.min_width = 960;
    w.min_height = 600;
    w.center = true;
    // The window starts hidden and has to be shown later; the page holds the window component's
    // "show" permission. It also has no system frame, which is why dragging, minimizing,
    // maximizing and closing are among the commands granted to the page.
    w.visible = false;
    w.decorations = false;
    w.resizable = true;
    w.background[0] = 0x0D;
    w.background[1] = 0x10;
    w.background[2] = 0x17;
    w.background[3] = 0xFF;

    // Addresses from the build settings pass through sources(), so an unset one disappears from
    // its directive. Scripts are limited to the program's own files, and kinds of content without
    // a directive of their own fall back to default-src. A new outside host the page connects to
    // directly has to be added to connect-src.
    c.csp.directives = {
        {"base-uri", "'self'"},
        {"connect-src", sources({"'self'", "ipc:", "http://ipc.localhost", bs::market_europe, bs::market_west,
                                 bs::market_east, bs::maker_api, bs::maker_errors, bs::maker_stats})},
        {"default-src", "'self'"},
        {"font-src", "'self'"},
        {"form-action", "'none'"},
        {"frame-src", sources({"'self'", bs::maker_site})},
        {"img-src", sources({"'self'", "data:", bs::item_render, bs::maker_assets})},
        {"object-src", "'none'"},
        {"script-src", "'self'"},
        {"style-src", "'self' 'unsafe-inline'"},
    };
    // Browsers ignore 'unsafe-inline' in a directive that also carries a nonce or a hash. Were one
    // added to style-src, the page's inline styles would stop working, so this directive is named
    // as one to leave unmodified.
    c.csp.dangerous_disable_modification = {"style-src"};

    c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                      "icons/icon.ico"};
    c.updater.feed = std::string(bs::updater_feed);
    c.updater.public_key = std::string(bs::updater_public_key);
    c.updater.feed_signature = std::string(bs::updater_feed_signature);
    c.crash_reports = {std::string(bs::crash_report_host), std::string(bs::crash_report_key)};
    c.dev_server = std::string(bs::dev_server);

    // Permissions: every own command and the granted component commands, window "main", local pages only.
    auto& p = c.permissions;
    for (const auto& name : own_command_names())
        allow(p, name);
    for (const auto& group : component_commands()) {
        for (const char* command : group.commands) {
            std::string key = std::string("plugin:") + group.component + "|" + command;
            // Granting these two here would give their commands an additional entry with scope 0
            // beside the scoped ones below. The string_view makes this a comparison of text; two
            // plain char pointers would be compared by address.
            if (group.component == std::string_view("http")) continue;
            if (group.component == std::string_view("opener")) continue;
            allow(p, key);
        }
    }
    allow(p, "plugin:window|internal_toggle_maximize");
    // Each fetch command gets a scope number of its own, in list order: fetch 2, fetch_cancel 3,
    // up to fetch_cancel_body 6. The loop that fills scopes 2 to 6 below must cover the same
    // range. A sixth command would receive 7, which belongs to the opener.
    int http_scope = 2;
    for (const char* command :
         {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body", "fetch_cancel_body"}) {
        allow(p, std::string("plugin:http|") + command, http_scope++);
    }
    allow(p, "plugin:opener|open_url", 1);
    allow(p, "plugin:opener|open_url", 7);
    // Must name the same scopes as the two open_url entries above, so that refused navigations and
    // direct calls of open_url are judged by the same patterns.
    c.opener_scopes = {1, 7};

    add_pattern(p.scopes[1], bs::maker_api, "/desktop/discord*");
    // Collected once, because the five fetch commands are to reach the same addresses: one request
    // runs through several of them.
    shell::UrlScope fetch;
    for (auto host : {bs::game_info_europe, bs::game_info_west, bs::game_info_east}) {
        add_pattern(fetch, host, "/api/gameinfo/*");
    }
    add_pattern(fetch, bs::release_api, "/releases/tags/*");
    for (auto host : {bs::market_europe, bs::market_west, bs::market_east})
        add_pattern(fetch, host, "/api/v2/stats/*");
    add_pattern(fetch, bs::item_render, "/v1/item/*");
    // Each number receives its own copy, so a pattern added to fetch after this loop would reach
    // none of them.
    for (int s = 2; s <= 6; ++s)
        p.scopes[s] = fetch;
    // The wider of the opener's two scopes: whole sites, where scope 1 holds a single path prefix.
    // The site entries come in pairs, once for the host itself and once for its subdomains.
    auto& open = p.scopes[7];
    add_pattern(open, bs::game_site, "/*");
    add_pattern(open, subdomains(bs::game_site), "/*");
    add_pattern(open, bs::release_repo, "/*");
    add_pattern(open, bs::capture_vendor, "/*");
    add_pattern(open, bs::chat_invites, "/*");
    add_pattern(open, bs::maker_site, "/*");
    add_pattern(open, subdomains(bs::maker_site), "/*");

    // Only the pointer is kept, so the asset table has to outlive the returned Context and its
    // copies.
    c.assets = assets;
    return c;
}

}  // namespace tq::app
