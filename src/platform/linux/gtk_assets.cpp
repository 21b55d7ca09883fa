/*
 * Serves the local scheme's pages from the asset source: each WebKit request's path is looked up
 * and answered either with those bytes or with a not-found error.
 */
#include "platform/linux/gtk_platform.hpp"


namespace zarnu::gtk {

void GtkPlatform::serve_local(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<std::string> content;
  if (assets_ && path) content = assets_(path);
  if (!content) {
    // A missing path and an asset the source does not have both end here with
    // G_IO_ERROR_NOT_FOUND.
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded asset at %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GBytes* bytes = g_bytes_new(content->data(), content->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  std::string_view name(path);
  // Only names ending in ".html" get a text type, so "/app/main.js" is sent as
  // application/octet-stream.
  const char* type = name.ends_with(".html") ? "text/html" : "application/octet-stream";
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(content->size()), type);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace zarnu::gtk
