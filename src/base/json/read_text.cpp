#include "base/json/read_text.hpp"

#include <string>
#include <utility>
#include <vector>

namespace zarnu {
namespace {

enum class WhenTooDeep { Fail, ReadAsNull };

// Builds the value bottom-up: a container is filled while it is open and only
// then moved into its parent, so nothing built is ever copied. (The ordered
// object's own member vector cannot move its elements when it grows, because
// their keys are const; it is given its members all at once instead.) Every
// member of an object is kept, repeated keys included.
class Builder : public nlohmann::json_sax<Json> {
 public:
  explicit Builder(WhenTooDeep when_too_deep) : when_too_deep_(when_too_deep) {}

  Json root;
  std::string error;
  bool too_deep = false;

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool value) override { return put(Json(value)); }
  bool number_integer(number_integer_t value) override { return put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
  bool string(string_t& value) override { return put(Json(std::move(value))); }
  bool binary(binary_t& value) override { return put(Json::binary(std::move(value))); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& key) override {
    if (skipped_ == 0) open_.back().members.emplace_back(std::move(key), nullptr);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    std::string text = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (auto tag_end = text.find("] "); !text.empty() && text.front() == '[' && tag_end != std::string::npos)
      text.erase(0, tag_end + 2);
    error = std::move(text);
    return false;
  }

 private:
  struct OpenContainer {
    Json value;  // an array gets its elements at once; an object waits for `members`
    std::vector<std::pair<std::string, Json>> members;
  };

  bool put(Json value) {
    if (skipped_ > 0) return true;
    if (open_.empty()) {
      root = std::move(value);
      return true;
    }
    OpenContainer& container = open_.back();
    if (container.value.is_array())
      container.value.get_ref<Json::array_t&>().push_back(std::move(value));
    else
      container.members.back().second = std::move(value);
    return true;
  }

  bool open(Json empty) {
    if (skipped_ > 0 || open_.size() == kJsonDepthLimit) {
      if (when_too_deep_ == WhenTooDeep::Fail) {
        error = json_too_deep_text();
        return false;
      }
      too_deep = true;
      if (skipped_ == 0) put(Json(nullptr));
      ++skipped_;
      return true;
    }
    open_.push_back({std::move(empty), {}});
    return true;
  }

  bool close() {
    if (skipped_ > 0) {
      --skipped_;
      return true;
    }
    OpenContainer done = std::move(open_.back());
    open_.pop_back();
    if (done.value.is_object()) {
      auto& members = static_cast<Json::object_t::Container&>(done.value.get_ref<Json::object_t&>());
      members.reserve(done.members.size());
      for (auto& [key, value] : done.members) members.emplace_back(std::move(key), std::move(value));
    }
    return put(std::move(done.value));
  }

  WhenTooDeep when_too_deep_;
  std::vector<OpenContainer> open_;
  std::size_t skipped_ = 0;  // containers open below the depth limit, read as one null
};

Result<JsonEnvelope> read(std::string_view text, WhenTooDeep when_too_deep) {
  // The library would skip a byte-order mark silently; the text must not hold one.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("expected value at line 1 column 1"));
  Builder builder(when_too_deep);
  const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true, false);
  if (!ok) return std::unexpected(builder.error.empty() ? std::string("invalid JSON text") : builder.error);
  return JsonEnvelope{std::move(builder.root), builder.too_deep};
}

}  // namespace

std::string json_too_deep_text() {
  return "JSON nested deeper than " + std::to_string(kJsonDepthLimit) + " levels";
}

Result<Json> read_json_text(std::string_view text) {
  auto built = read(text, WhenTooDeep::Fail);
  if (!built) return std::unexpected(std::move(built.error()));
  return std::move(built->value);
}

Result<JsonEnvelope> read_json_envelope(std::string_view text) { return read(text, WhenTooDeep::ReadAsNull); }

}  // namespace zarnu
