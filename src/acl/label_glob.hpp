#pragma once
#include <string_view>

namespace zarnu {

// Glob matching of a window or web-view label: "*" any run of characters, "?"
// one character, "[abc]", "[a-z]" and "[!abc]" one character of (or not of) a
// class, "\" takes the next character literally. Everything else matches itself,
// so a pattern without these characters matches exactly one label.
bool label_glob_match(std::string_view pattern, std::string_view label);

}  // namespace zarnu
