#include "platform/linux/window_icon_overlay.hpp"

#include <algorithm>
#include <vector>

#include "platform/linux/glib_handles.hpp"
#include "platform/linux/tray/rgba_pixbuf.hpp"

namespace zarnu::gtk {

namespace {

// Where a window keeps its plain icons while the overlay is shown.
constexpr const char* kPlainIconsKey = "zarnu-plain-icons";
constexpr int kBlankSide = 32;

struct PlainIcons {
  // Empty when the window had no icons of its own and showed the default ones.
  std::vector<GObjectPtr<GdkPixbuf>> own;
};

// The icons the window shows without an overlay.
std::vector<GdkPixbuf*> shown_icons(const PlainIcons& plain) {
  std::vector<GdkPixbuf*> icons;
  for (const auto& icon : plain.own) icons.push_back(icon.get());
  if (!icons.empty()) return icons;
  GList* defaults = gtk_window_get_default_icon_list();
  for (GList* item = defaults; item; item = item->next) icons.push_back(GDK_PIXBUF(item->data));
  g_list_free(defaults);
  return icons;
}

PlainIcons* remembered(GtkWindow* window) {
  return static_cast<PlainIcons*>(g_object_get_data(G_OBJECT(window), kPlainIconsKey));
}

PlainIcons& remember_plain_icons(GtkWindow* window) {
  if (auto* plain = remembered(window)) return *plain;
  auto* plain = new PlainIcons;
  GList* own = gtk_window_get_icon_list(window);
  for (GList* item = own; item; item = item->next)
    plain->own.emplace_back(GDK_PIXBUF(g_object_ref(item->data)));
  g_list_free(own);
  g_object_set_data_full(G_OBJECT(window), kPlainIconsKey, plain,
                         [](gpointer data) { delete static_cast<PlainIcons*>(data); });
  return *plain;
}

// A copy of `icon` with the dot over its bottom-right quarter, scaled to half
// the icon's shorter side.
GObjectPtr<GdkPixbuf> with_dot(GdkPixbuf* icon, GdkPixbuf* dot) {
  GObjectPtr<GdkPixbuf> out(gdk_pixbuf_add_alpha(icon, FALSE, 0, 0, 0));
  if (!out) return out;
  const int width = gdk_pixbuf_get_width(out.get());
  const int height = gdk_pixbuf_get_height(out.get());
  const int side = std::max(1, std::min(width, height) / 2);
  const double scale = static_cast<double>(side) / gdk_pixbuf_get_width(dot);
  gdk_pixbuf_composite(dot, out.get(), width - side, height - side, side, side, width - side, height - side, scale,
                       scale, GDK_INTERP_BILINEAR, 255);
  return out;
}

}  // namespace

Status set_icon_overlay(GtkWindow* window, const RgbaImage& dot) {
  auto dot_pixbuf = gtk_tray::rgba_pixbuf(dot);
  if (!dot_pixbuf) return std::unexpected(dot_pixbuf.error());
  GObjectPtr<GdkPixbuf> blank;
  std::vector<GdkPixbuf*> plain = shown_icons(remember_plain_icons(window));
  if (plain.empty()) {
    blank.reset(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kBlankSide, kBlankSide));
    if (!blank) return std::unexpected(std::string("cannot make the overlay icon"));
    gdk_pixbuf_fill(blank.get(), 0);
    plain.push_back(blank.get());
  }
  std::vector<GObjectPtr<GdkPixbuf>> marked;
  GList* list = nullptr;
  for (GdkPixbuf* icon : plain) {
    marked.push_back(with_dot(icon, dot_pixbuf->get()));
    if (!marked.back()) {
      g_list_free(list);
      return std::unexpected(std::string("cannot make the overlay icon"));
    }
    list = g_list_append(list, marked.back().get());
  }
  gtk_window_set_icon_list(window, list);
  g_list_free(list);
  return {};
}

void remove_icon_overlay(GtkWindow* window) {
  PlainIcons* plain = remembered(window);
  if (!plain) return;
  GList* list = nullptr;
  for (const auto& icon : plain->own) list = g_list_append(list, icon.get());
  // An empty list gives the window the default icons again.
  gtk_window_set_icon_list(window, list);
  g_list_free(list);
  g_object_set_data(G_OBJECT(window), kPlainIconsKey, nullptr);
}

}  // namespace zarnu::gtk
