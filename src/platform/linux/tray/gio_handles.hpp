/*
 * Owning smart-pointer types for GVariant and GDBusNodeInfo that unref on destruction and accept
 * null, plus GLib handle helpers re-exported into the tray namespace.
 */
#pragma once
#include <gio/gio.h>

#include <memory>

#include "platform/linux/glib_handles.hpp"

namespace zarnu::gtk_tray {

using gtk::GErrorPtr;
using gtk::GObjectPtr;
using gtk::take_error_message;

struct GVariantUnref {
  void operator()(GVariant* value) const {
    if (value) g_variant_unref(value);
  }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GDBusNodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const {
    if (info) g_dbus_node_info_unref(info);
  }
};
using GDBusNodeInfoPtr = std::unique_ptr<GDBusNodeInfo, GDBusNodeInfoUnref>;

}  // namespace zarnu::gtk_tray
