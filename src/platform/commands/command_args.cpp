/*
 * Reads typed arguments of a page command out of its JSON body. Each reader goes through
 * detail::find_argument, which rejects a byte body and a missing required key, and then decodes
 * the value it found. Every failure, whether from lookup or decoding, is wrapped into the "invalid
 * args" text naming the key and the command.
 */
#include "platform/commands/command_args.hpp"

#include <variant>

namespace zarnu {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view cause) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(cause);
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

AppHandle command_app_handle(const CommandCall& call) { return call.app; }

namespace detail {

Result<const Json*> find_argument(const CommandCall& call, std::string_view key, bool required) {
  const auto* arguments = std::get_if<Json>(&call.body);
  // A bytes body fails for every key, required or not, with the bytes message as the cause.
  if (!arguments) return std::unexpected(invalid_args_text(key, call.name, bytes_payload_text(call.name, key)));
  // A body that is not an object, such as an array or a number, has no keys, so every key counts
  // as absent.
  if (arguments->is_object()) {
    auto it = arguments->find(key);
    if (it != arguments->end()) return &*it;
  }
  // For example, key "path" missing in command "open" gives "invalid args `path` for command
  // `open`: command open missing required key path".
  if (required) return std::unexpected(invalid_args_text(key, call.name, missing_key_text(call.name, key)));
  // An absent optional key is a success carrying a null pointer, which callers tell apart from an
  // error.
  return nullptr;
}

}  // namespace detail

Result<std::string> command_text_argument(const CommandCall& call, std::string_view key) {
  return command_argument(call, key, &decode_string);
}

Result<std::uint32_t> command_u32_argument(const CommandCall& call, std::string_view key) {
  return command_argument(call, key, &decode_u32);
}

Result<bool> command_bool_argument(const CommandCall& call, std::string_view key) {
  return command_argument(call, key, &decode_bool);
}

Result<Json> command_json_argument(const CommandCall& call, std::string_view key) {
  auto found = detail::find_argument(call, key, true);
  if (!found) return std::unexpected(std::move(found.error()));
  // Copies the found value; a JSON null that is present is returned as a value, not as missing.
  return **found;
}

Result<std::optional<std::string>> command_optional_text_argument(const CommandCall& call,
                                                                    std::string_view key) {
  auto found = detail::find_argument(call, key, false);
  if (!found) return std::unexpected(std::move(found.error()));
  // An absent key gives an empty optional, while a present value, null included, is handed to
  // decode_optional_string.
  if (!*found) return std::optional<std::string>();
  auto decoded = decode_optional_string(**found);
  if (!decoded) return std::unexpected(invalid_args_text(key, call.name, decoded.error()));
  return std::move(*decoded);
}

}  // namespace zarnu
