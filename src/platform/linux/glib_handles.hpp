#pragma once
#include <glib-object.h>

#include <memory>
#include <string>

namespace zarnu::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct GErrorFree {
  void operator()(GError* error) const {
    if (error) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Takes ownership of a GError a GLib call filled in and returns its message.
inline std::string take_error_message(GError* error, const char* fallback) {
  GErrorPtr owned(error);
  return owned ? std::string(owned->message) : std::string(fallback);
}

}  // namespace zarnu::gtk
