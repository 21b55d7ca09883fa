/*
 * Holds the operation names of each framework module as constexpr arrays, and each module pairs
 * its full list with the list that its default set opens. Where a module passes the same array
 * twice, every operation is open by default. Where the defaults are a separate array, they repeat
 * the first names of the full list, and the rest follow under "Closed to pages". Each array's
 * written size has to match its initializers: more fail to compile, and fewer leave default
 * elements at the end. core_modules and plugin_modules hand out spans over these static arrays.
 */
#include "acl/framework_modules.hpp"

#include <array>

namespace zarnu::acl {
namespace {

using Names = std::string_view;

// Application.
constexpr std::array<Names, 8> kAppDefaults = {
    "version", "name", "framework_version", "identifier", "installer_kind",
    "supports_multiple_windows", "register_listener", "remove_listener"};
// The first eight names repeat kAppDefaults; the eight after them lie outside the default set.
constexpr std::array<Names, 16> kAppOps = {
    "version", "name", "framework_version", "identifier", "installer_kind",
    "supports_multiple_windows", "register_listener", "remove_listener",
    // Closed to pages.
    "hide", "show", "default_window_icon", "exit", "list_data_stores", "remove_data_store",
    "set_theme", "set_dock_visibility"};

// Events.
constexpr std::array<Names, 4> kEventOps = {"listen", "unlisten", "emit", "emit_to"};

// Images.
constexpr std::array<Names, 5> kImageOps = {"from_rgba", "from_bytes", "from_path", "rgba",
                                            "size"};

// Menus.
constexpr std::array<Names, 22> kMenuOps = {
    "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get",
    "popup", "create_default", "set_as_app_menu", "set_as_window_menu",
    "set_as_window_list_menu", "set_as_help_menu", "text", "set_text", "is_enabled",
    "set_enabled", "set_accelerator", "is_checked", "set_checked", "set_icon"};

// Paths.
constexpr std::array<Names, 8> kPathOps = {"resolve_directory", "resolve", "normalize",
                                           "join", "dirname", "extname", "basename",
                                           "is_absolute"};

// Resources.
constexpr std::array<Names, 1> kResourceOps = {"close"};

// Notification-area icon.
constexpr std::array<Names, 12> kTrayOps = {
    "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
    "set_visible", "set_temp_dir_path", "set_icon_as_template",
    "set_icon_with_as_template", "set_show_menu_on_left_click"};

// Web views.
constexpr std::array<Names, 4> kWebviewDefaults = {"get_all_webviews", "webview_position",
                                                   "webview_size", "toggle_devtools"};
// Four operations open by default and fourteen closed, 18 in all.
constexpr std::array<Names, 18> kWebviewOps = {
    "get_all_webviews", "webview_position", "webview_size", "toggle_devtools",
    // Closed to pages.
    "create_webview", "create_webview_window", "webview_close", "webview_show",
    "webview_hide", "set_webview_position", "set_webview_size", "set_webview_focus",
    "set_webview_zoom", "set_webview_background_color", "set_webview_auto_resize", "print",
    "reparent", "clear_all_browsing_data"};

// Windows.
constexpr std::array<Names, 28> kWindowDefaults = {
    "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
    "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused",
    "is_decorated", "is_resizable", "is_maximizable", "is_minimizable", "is_closable",
    "is_visible", "is_enabled", "is_always_on_top", "title", "current_monitor",
    "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position",
    "theme", "activity_name", "scene_identifier", "titlebar_toggle_maximize"};
// 28 names open by default, then 14 life-cycle and 37 setter names closed: 28 + 14 + 37 = 79.
constexpr std::array<Names, 79> kWindowOps = {
    "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
    "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused",
    "is_decorated", "is_resizable", "is_maximizable", "is_minimizable", "is_closable",
    "is_visible", "is_enabled", "is_always_on_top", "title", "current_monitor",
    "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position",
    "theme", "activity_name", "scene_identifier", "titlebar_toggle_maximize",
    // Closed to pages: life cycle and state changes.
    "create", "close", "destroy", "show", "hide", "center", "maximize", "minimize",
    "unmaximize", "unminimize", "toggle_maximize", "start_dragging", "start_resize_dragging",
    "request_user_attention",
    // Closed to pages: the setters.
    "set_position", "set_size", "set_min_size", "set_max_size", "set_size_constraints",
    "set_title", "set_icon", "set_visible_on_all_workspaces", "set_skip_taskbar",
    "set_content_protected", "set_shadow", "set_focus", "set_focusable", "set_fullscreen",
    "set_simple_fullscreen", "set_decorations", "set_effects", "set_cursor_grab",
    "set_cursor_visible", "set_cursor_icon", "set_cursor_position", "set_ignore_cursor_events",
    "set_progress_bar", "set_badge_count", "set_badge_label", "set_overlay_icon",
    "set_resizable", "set_maximizable", "set_minimizable", "set_closable",
    "set_always_on_top", "set_always_on_bottom", "set_enabled", "set_theme",
    "set_background_color", "set_title_bar_style", "set_prevent_overflow"};

// Plug-ins.
constexpr std::array<Names, 3> kAutostartOps = {"enable", "disable", "is_enabled"};
// Only get_current is in the deep-link default set; the registration operations are left out of
// it.
constexpr std::array<Names, 4> kDeepLinkOps = {"get_current", "register", "unregister",
                                               "is_registered"};
constexpr std::array<Names, 1> kDeepLinkDefaults = {"get_current"};
constexpr std::array<Names, 1> kLogOps = {"log"};
// Passed as both spans below, so every notification operation is in the default set.
constexpr std::array<Names, 17> kNotificationOps = {
    "is_permission_granted", "request_permission", "permission_state", "notify", "show",
    "batch", "cancel", "cancel_all", "get_pending", "get_active", "remove_active",
    "remove_all_active", "register_action_types", "register_listener", "create_channel",
    "delete_channel", "list_channels"};
// Also passed as both spans, so process exit and restart are default operations, while exit among
// the app operations is closed.
constexpr std::array<Names, 2> kProcessOps = {"exit", "restart"};
constexpr std::array<Names, 4> kUpdaterOps = {"check", "download", "install",
                                              "download_and_install"};
constexpr std::array<Names, 3> kWindowStateOps = {"save_window_state", "restore_state",
                                                  "filename"};

// Six of the nine modules pass one array as both spans; window, webview and app pass a shorter
// default list. Names shared by several modules, such as set_icon in menu, tray and window, stay
// apart through the module name that prefixes the key.
constexpr std::array<FrameworkModule, 9> kCoreModules = {{
    {"path", kPathOps, kPathOps},
    {kEventModule, kEventOps, kEventOps},
    {"window", kWindowOps, kWindowDefaults},
    {"webview", kWebviewOps, kWebviewDefaults},
    {"app", kAppOps, kAppDefaults},
    {"image", kImageOps, kImageOps},
    {"resources", kResourceOps, kResourceOps},
    {"menu", kMenuOps, kMenuOps},
    {"tray", kTrayOps, kTrayOps},
}};

// Deep-link is the only plug-in whose default list is narrower than its operations.
constexpr std::array<FrameworkModule, 7> kPluginModules = {{
    {"autostart", kAutostartOps, kAutostartOps},
    {"deep-link", kDeepLinkOps, kDeepLinkDefaults},
    {"log", kLogOps, kLogOps},
    {"notification", kNotificationOps, kNotificationOps},
    {"process", kProcessOps, kProcessOps},
    {"updater", kUpdaterOps, kUpdaterOps},
    {"window-state", kWindowStateOps, kWindowStateOps},
}};

}  // namespace

// Each std::array converts to a span over static storage that lasts for the whole program, so
// callers may hold on to the span.
std::span<const FrameworkModule> core_modules() { return kCoreModules; }
std::span<const FrameworkModule> plugin_modules() { return kPluginModules; }

}  // namespace zarnu::acl
