/*
 * Maps the settings structs to and from JSON. Each section has a table of JSON member name, struct
 * member and decoder, which `decode_record` walks; `section_field` nests a section's table inside
 * the top-level one. Encoding writes the same member names, with null for an unset optional. Text
 * is read through `read_json_text`, and replies are written compactly while stored text is
 * indented.
 */
#include "settings/settings_codec.hpp"

#include <array>

#include "base/json/read_text.hpp"

namespace zarnu {
namespace {

// The count in each array type must match the number of entries listed, and each JSON name must
// match the one the encoder below writes, or saved text will not read back.
const std::array<RecordField<CallerIdSettings>, 5> kCallerIdFields = {
    plain_field("source", &CallerIdSettings::source, decode_string),
    plain_field("serialPort", &CallerIdSettings::serial_port, decode_optional_string),
    plain_field("baudRate", &CallerIdSettings::baud_rate, decode_u32),
    plain_field("httpPort", &CallerIdSettings::http_port, decode_u16),
    plain_field("bringToFront", &CallerIdSettings::bring_to_front, decode_bool),
};

const std::array<RecordField<PrinterSettings>, 3> kPrinterFields = {
    plain_field("name", &PrinterSettings::name, decode_optional_string),
    plain_field("paperMm", &PrinterSettings::paper_mm, decode_u16),
    plain_field("autoPrint", &PrinterSettings::auto_print, decode_bool),
};

const std::array<RecordField<DisplaySettings>, 2> kDisplayFields = {
    plain_field("monitor", &DisplaySettings::monitor, decode_optional_string),
    plain_field("openOnStart", &DisplaySettings::open_on_start, decode_bool),
};

// A section decoded by its own table, in the member order of the enclosing text
// or value.
template <class Section>
RecordField<Settings> section_field(std::string_view key, Section Settings::*member,
                                    Result<Section> (*decoder)(const Json&, MemberOrder)) {
  // The section is decoded whole before it is assigned, so a failing section leaves the member of
  // `settings` as it was and passes its error on unchanged.
  return {key, [member, decoder](Settings& settings, const Json& value, MemberOrder order)
                   -> Status {
            auto section = decoder(value, order);
            if (!section) return std::unexpected(std::move(section.error()));
            settings.*member = std::move(*section);
            return {};
          }};
}

// Sections go through the public per-section decoders, so a section decodes the same way alone as
// inside the whole record.
const std::array<RecordField<Settings>, 4> settings_field = {
    plain_field("sound", &Settings::sound, decode_bool),
    section_field("callerId", &Settings::caller_id, caller_id_settings_from_value),
    section_field("printer", &Settings::printer, printer_settings_from_value),
    section_field("display", &Settings::display, display_settings_from_value),
};

// An unset optional is written as null and an empty one as "", which keeps the two apart after a
// round trip.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

Result<CallerIdSettings> caller_id_settings_from_value(const Json& value, MemberOrder order) {
  return decode_record<CallerIdSettings>(value, kCallerIdShapeName, kCallerIdFields, order);
}

Result<PrinterSettings> printer_settings_from_value(const Json& value, MemberOrder order) {
  return decode_record<PrinterSettings>(value, kPrinterShapeName, kPrinterFields, order);
}

Result<DisplaySettings> display_settings_from_value(const Json& value, MemberOrder order) {
  return decode_record<DisplaySettings>(value, kDisplayShapeName, kDisplayFields, order);
}

// A value is decoded with `MemberOrder::Sorted`, while text read by `read_settings` uses
// `MemberOrder::AsWritten`.
Result<Settings> settings_from_value(Json value) {
  return decode_record<Settings>(value, settings_shape_name, settings_field, MemberOrder::Sorted);
}

Result<Settings> read_settings(std::string_view text) {
  auto value = read_json_text(text);
  // A text that is not valid JSON returns the reader's error as it is, before any field is looked
  // at.
  if (!value) return std::unexpected(std::move(value.error()));
  return decode_record<Settings>(*value, settings_shape_name, settings_field, MemberOrder::AsWritten);
}

// Caller ID has its own public encoder, while printer and display are written inline below; both
// must use the names of the tables above.
Json caller_id_settings_to_value(const CallerIdSettings& section) {
  Json value = Json::object();
  value["source"] = section.source;
  value["serialPort"] = optional_text(section.serial_port);
  value["baudRate"] = section.baud_rate;
  value["httpPort"] = section.http_port;
  value["bringToFront"] = section.bring_to_front;
  return value;
}

Json settings_to_value(const Settings& settings) {
  Json value = Json::object();
  value["sound"] = settings.sound;
  value["callerId"] = caller_id_settings_to_value(settings.caller_id);
  Json& printer = value["printer"] = Json::object();
  printer["name"] = optional_text(settings.printer.name);
  printer["paperMm"] = settings.printer.paper_mm;
  printer["autoPrint"] = settings.printer.auto_print;
  Json& display = value["display"] = Json::object();
  display["monitor"] = optional_text(settings.display.monitor);
  display["openOnStart"] = settings.display.open_on_start;
  return value;
}

// The library's writer already escapes exactly the quotation mark, the reverse
// solidus and U+0000..U+001F (short forms where they exist, else lowercase
// \u00xx) and leaves every other character alone when not forced to ASCII.
// Texts of a record came from valid JSON, so the replacement never triggers.
void write_settings_pretty(const Settings& settings, std::string& out) {
  // Appends to `out` without clearing it, indented by two spaces.
  out += settings_to_value(settings).dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string settings_reply_text(const Settings& settings) {
  // An indent of -1 gives compact text on a single line, for replies.
  return settings_to_value(settings).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zarnu
