#include "base/json/read_text.hpp"

#include <string>
#include <vector>

namespace zarnu {
namespace {

// Builds the value like the library's own DOM parser, except that an object
// member is appended rather than looked up, so repeated keys survive.
class KeepAllMembers : public nlohmann::json_sax<Json> {
 public:
  Json root;
  std::string error;

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool value) override { return put(Json(value)); }
  bool number_integer(number_integer_t value) override { return put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
  bool string(string_t& value) override { return put(Json(std::move(value))); }
  bool binary(binary_t& value) override { return put(Json::binary(std::move(value))); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& key) override {
    auto& members = static_cast<Json::object_t::Container&>(open_.back()->get_ref<Json::object_t&>());
    members.emplace_back(std::move(key), nullptr);
    slot_ = &members.back().second;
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
  // Where the next value goes: the root, the member just keyed, or the end of
  // the innermost array.
  Json* place() {
    if (open_.empty()) return &root;
    Json& container = *open_.back();
    if (container.is_array()) {
      container.push_back(nullptr);
      return &container.back();
    }
    return slot_;
  }
  bool put(Json value) {
    *place() = std::move(value);
    return true;
  }
  bool open(Json empty) {
    Json* target = place();
    *target = std::move(empty);
    open_.push_back(target);
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  std::vector<Json*> open_;
  Json* slot_ = nullptr;
};

}  // namespace

Result<Json> read_json_text(std::string_view text) {
  // The library would skip a byte-order mark silently; the text must not hold one.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("expected value at line 1 column 1"));
  KeepAllMembers builder;
  const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true, false);
  if (!ok) return std::unexpected(builder.error.empty() ? std::string("invalid JSON text") : builder.error);
  return std::move(builder.root);
}

}  // namespace zarnu
