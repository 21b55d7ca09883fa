#pragma once
#include <string>
#include <string_view>

namespace zarnu::url_detail {

// The percent-encode sets of the URL Standard, each a superset of the one before.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_encode_set(unsigned char byte, EncodeSet set);
// Appends `input` to `out`, writing each byte of the set as "%XX" (upper-case hex).
void percent_encode_into(std::string& out, std::string_view input, EncodeSet set);
// Replaces ill-formed UTF-8 sequences by U+FFFD, as UTF-8 decoding without BOM does.
std::string utf8_lossy(std::string_view bytes);
int hex_value(char c);

}  // namespace zarnu::url_detail
