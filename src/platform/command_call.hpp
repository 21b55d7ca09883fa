#pragma once
#include <cassert>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/json.hpp"
#include "platform/app.hpp"

namespace zarnu {

// One answer to a page: a success value written as compact JSON text, or an
// error whose `json` is the error text as a JSON string.
struct CommandReply {
  bool ok = true;
  std::string json;
};

// The one-shot channel back to the calling page.
class Responder {
 public:
  using Sink = std::function<void(CommandReply)>;
  Responder() = default;
  explicit Responder(Sink sink) : sink_(std::move(sink)) {}
  Responder(Responder&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
  Responder& operator=(Responder&& other) noexcept {
    sink_ = std::exchange(other.sink_, nullptr);
    return *this;
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void reply(CommandReply answer) {
    assert(sink_ && "a command is answered exactly once");
    if (auto sink = std::exchange(sink_, nullptr)) sink(std::move(answer));
  }
  bool answered() const { return !sink_; }

 private:
  Sink sink_;
};

// What the page bridge hands to the dispatcher for one call, after the
// permission check.
struct CommandCall {
  std::string name;
  // Normally a JSON value; a page can also send a raw byte body instead.
  std::variant<Json, std::vector<std::uint8_t>> body = Json::object();
  std::string window_label;
  std::string page_url;
  AppHandle app;
  Responder responder;
};

// Returns false when no command bears the name; the bridge then answers itself.
using CommandHandler = std::function<bool(CommandCall call)>;

}  // namespace zarnu
