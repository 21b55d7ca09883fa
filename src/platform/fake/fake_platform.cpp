/*
 * Implements the platform in memory for tests. Windows, trays, monitors, notifications and events
 * live in maps and lists that tests read back, and each of these accesses takes the single mutex.
 * Most window operations go through with_window, which logs "verb label" into calls, fails for an
 * unknown label or for a call listed in failing_calls, and otherwise applies the change. Posted
 * jobs run at once on the caller's thread, and scripts the bridge evaluates are recorded with
 * their window label rather than run. fail_create_window fails only the next create, while
 * fail_monitors, fail_primary and fail_notification fail every call while they are set.
 */
#include "platform/fake/fake_platform.hpp"

#include "platform/page_errors.hpp"

namespace zarnu::testing {

FakePlatform::FakePlatform()
    : bridge(std::string(kFakeBridgeKey), "fakePost",
             bridge::BridgeHost{[this](std::function<void()> job) { post_to_main(std::move(job)); },
                                [this](std::string_view label, const std::string& script) {
                                  std::lock_guard lock(mutex);
                                  scripts.emplace_back(label, script);
                                }}) {}

std::optional<std::string> FakePlatform::page_message(std::string_view label, std::string_view text,
                                                      std::string_view view_url) {
  // The answer is shared with the callback; only an envelope delivered before receive returns is
  // seen, otherwise the result is empty.
  auto answer = std::make_shared<std::optional<std::string>>();
  {
    // The bridge's listeners are read from other threads through window_listens.
    std::lock_guard lock(mutex);
    bridge.receive(label, text, view_url, [answer](const std::string& envelope) { *answer = envelope; });
  }
  return *answer;
}

FakePlatform::FakeWindow* FakePlatform::find(std::string_view label) {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : &it->second;
}

Status FakePlatform::with_window(std::string_view label, std::string_view verb,
                                 const std::function<void(FakeWindow&)>& change) {
  std::lock_guard lock(mutex);
  // The call text, such as "show main", is both logged and matched against failing_calls, so
  // adding "show main" there makes that call fail; it is logged even when the window is missing.
  std::string call = std::string(verb) + " " + std::string(label);
  calls.push_back(call);
  auto* window = find(label);
  if (!window) return std::unexpected(no_window_text(label));
  // The window lookup comes first, so a missing window reports no_window_text even for a call
  // listed as failing.
  if (failing_calls.contains(call)) return std::unexpected(call + " failed");
  change(*window);
  return {};
}

bool FakePlatform::send_window_event(std::string_view label, WindowEvent event) {
  // The hook is copied out and called without the lock held, so it can call back into the
  // platform, for example prevent_close, which takes the lock.
  WindowEventHook hook;
  {
    std::lock_guard lock(mutex);
    auto* window = find(label);
    if (!window) return false;
    if (event == WindowEvent::Focused) window->focused = true;
    if (event == WindowEvent::Unfocused) window->focused = false;
    hook = window->hook;
    // Cleared before the hook runs, so only a prevent_close made during this event counts.
    close_prevented_ = false;
  }
  if (hook) hook(label, event);
  std::lock_guard lock(mutex);
  bool prevented = close_prevented_;
  // A close request that no hook prevented removes the window, and no other event removes one; the
  // return value says whether the close was prevented.
  if (event == WindowEvent::CloseRequested && !prevented) windows.erase(std::string(label));
  return prevented;
}

// Runs the job immediately on the calling thread, so work posted to main finishes before the post
// returns.
void FakePlatform::post_to_main(std::function<void()> job) { job(); }

void FakePlatform::exit(int code) {
  std::lock_guard lock(mutex);
  exit_code = code;
}

Status FakePlatform::create_window(const WindowParams& params) {
  std::lock_guard lock(mutex);
  calls.push_back("create " + params.label);
  // A one-shot failure: the error is cleared once returned, so the next create succeeds.
  if (fail_create_window) {
    auto error = *fail_create_window;
    fail_create_window.reset();
    return std::unexpected(error);
  }
  if (find(params.label)) return std::unexpected(window_exists_text(params.label));
  FakeWindow window;
  window.params = params;
  window.visible = params.visible;
  // A window starts focused only when it is both visible and asked to be focused.
  window.focused = params.visible && params.focused;
  window.fullscreen = params.fullscreen;
  window.position = params.position;
  window.logical_position = params.logical_position;
  window.logical_size = params.logical_inner_size;
  windows.emplace(params.label, std::move(window));
  return {};
}

bool FakePlatform::has_window(std::string_view label) {
  std::lock_guard lock(mutex);
  return find(label) != nullptr;
}

Status FakePlatform::show_window(std::string_view label) {
  return with_window(label, "show", [](FakeWindow& w) { w.visible = true; });
}
Status FakePlatform::hide_window(std::string_view label) {
  return with_window(label, "hide", [](FakeWindow& w) {
    // Hiding also drops focus, and showing again does not restore it.
    w.visible = false;
    w.focused = false;
  });
}
Status FakePlatform::unminimize_window(std::string_view label) {
  return with_window(label, "unminimize", [](FakeWindow& w) { w.minimized = false; });
}
Status FakePlatform::focus_window(std::string_view label) {
  return with_window(label, "focus", [](FakeWindow& w) { w.focused = true; });
}
Status FakePlatform::destroy_window(std::string_view label) {
  std::lock_guard lock(mutex);
  std::string call = "destroy " + std::string(label);
  calls.push_back(call);
  if (!find(label)) return std::unexpected(no_window_text(label));
  if (failing_calls.contains(call)) return std::unexpected(call + " failed");
  // Removes the window outright, with the same logging and the same failure order as with_window.
  windows.erase(std::string(label));
  return {};
}
Result<bool> FakePlatform::window_is_visible(std::string_view label) {
  std::lock_guard lock(mutex);
  auto* window = find(label);
  if (!window) return std::unexpected(no_window_text(label));
  return window->visible;
}
Result<bool> FakePlatform::window_is_focused(std::string_view label) {
  std::lock_guard lock(mutex);
  auto* window = find(label);
  if (!window) return std::unexpected(no_window_text(label));
  return window->focused;
}
Status FakePlatform::set_window_fullscreen(std::string_view label, bool fullscreen) {
  return with_window(label, "fullscreen", [&](FakeWindow& w) { w.fullscreen = fullscreen; });
}
Status FakePlatform::set_window_position(std::string_view label, LogicalPosition position) {
  return with_window(label, "position", [&](FakeWindow& w) { w.logical_position = position; });
}
Status FakePlatform::set_window_size(std::string_view label, LogicalSize size) {
  return with_window(label, "size", [&](FakeWindow& w) { w.logical_size = size; });
}
Status FakePlatform::set_overlay_icon(std::string_view label, const std::optional<RgbaImage>& icon) {
  return with_window(label, "overlay", [&](FakeWindow& w) { w.overlay = icon; });
}
void FakePlatform::set_window_event_hook(std::string_view label, WindowEventHook hook) {
  std::lock_guard lock(mutex);
  if (auto* window = find(label)) window->hook = std::move(hook);
}
// The label is ignored; the flag applies to whichever event is being dispatched.
void FakePlatform::prevent_close(std::string_view) {
  std::lock_guard lock(mutex);
  close_prevented_ = true;
}
Result<std::vector<Monitor>> FakePlatform::available_monitors() {
  std::lock_guard lock(mutex);
  if (fail_monitors) return std::unexpected(*fail_monitors);
  return monitors;
}
Result<std::optional<Monitor>> FakePlatform::primary_monitor() {
  std::lock_guard lock(mutex);
  if (fail_primary) return std::unexpected(*fail_primary);
  // With no index, or an index past the end of the list, there is no primary monitor, which is not
  // an error.
  if (!primary_index || *primary_index >= monitors.size()) return std::optional<Monitor>{};
  return std::optional<Monitor>{monitors[*primary_index]};
}

Status FakePlatform::emit_event(std::string_view event, const Json& payload) {
  std::lock_guard lock(mutex);
  events.push_back({std::string(event), payload});
  // Recorded in events and also passed to the bridge with no target label.
  bridge.emit(std::nullopt, event, payload);
  return {};
}

bool FakePlatform::window_listens(std::string_view label, std::string_view event) {
  std::lock_guard lock(mutex);
  return bridge.listens(label, event);
}

Status FakePlatform::create_tray_icon(TrayParams params) {
  std::lock_guard lock(mutex);
  // Tooltips have their own map so that set_tray_tooltip can be read back without changing the
  // stored params.
  tray_tooltips[params.id] = params.tooltip;
  trays[params.id] = std::move(params);
  return {};
}
bool FakePlatform::has_tray_icon(std::string_view id) {
  std::lock_guard lock(mutex);
  return trays.find(id) != trays.end();
}
Status FakePlatform::set_tray_tooltip(std::string_view id, std::string_view tooltip) {
  std::lock_guard lock(mutex);
  // Only known tray ids accept a tooltip.
  if (trays.find(id) == trays.end()) return std::unexpected("tray icon not found: " + std::string(id));
  tray_tooltips[std::string(id)] = std::string(tooltip);
  return {};
}

Status FakePlatform::show_notification(std::string_view title, std::string_view body) {
  std::lock_guard lock(mutex);
  if (fail_notification) return std::unexpected(*fail_notification);
  notifications.push_back({std::string(title), std::string(body)});
  return {};
}

Result<WindowFacts> FakePlatform::window_facts(std::string_view label) {
  std::lock_guard lock(mutex);
  auto* window = find(label);
  if (!window) return std::unexpected(no_window_text(label));
  WindowFacts facts;
  facts.title = window->params.title;
  // The position is the window's physical position, falling back to the requested one and then to
  // zero, and inner equals outer. Sizes come only from the creation params, so set_window_size,
  // which changes logical_size, does not show here.
  facts.inner_position = facts.outer_position =
      window->position.value_or(window->params.position.value_or(PhysicalPosition{}));
  facts.inner_size = facts.outer_size = window->params.inner_size.value_or(PhysicalSize{});
  facts.maximized = window->maximized;
  facts.minimized = window->minimized;
  facts.fullscreen = window->fullscreen;
  facts.decorated = window->params.decorations;
  return facts;
}

Status FakePlatform::toggle_window_maximized(std::string_view label) {
  // Flips the maximised flag that window_facts reports.
  return with_window(label, "toggle-maximized", [](FakeWindow& w) { w.maximized = !w.maximized; });
}

}  // namespace zarnu::testing
