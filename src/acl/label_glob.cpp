/*
 * Matches a label against a shell-style glob by recursive descent. match_from walks pattern and
 * label together and hands each bracket to match_class. On a run of stars it tries every remaining
 * suffix of the label. label_glob_match starts both cursors at zero.
 */
#include "acl/label_glob.hpp"

#include <optional>

namespace zarnu {
namespace {

// Matches one bracket class starting at pattern[p] == '['. Returns the index
// after the class and whether `c` is in it; nothing when the bracket is not
// closed, in which case "[" is an ordinary character.
struct ClassResult {
  std::size_t next;
  bool matched;
};

// A "]" right after "[" or "[!" is taken as a member rather than the end, because `first` lets the
// loop accept it once; "[]a]" holds "]" and "a".
std::optional<ClassResult> match_class(std::string_view pattern, std::size_t p, char c) {
  std::size_t i = p + 1;
  bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) ++i;
  bool matched = false;
  bool first = true;
  while (i < pattern.size() && (first || pattern[i] != ']')) {
    first = false;
    char low = pattern[i];
    char high = low;
    // A range needs a character after "-" that is not "]", so "[a-]" holds "a" and "-" as single
    // members.
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      high = pattern[i + 2];
      i += 3;
    } else {
      ++i;
    }
    // Compares char values, so a reversed range such as "z-a" holds nothing.
    if (low <= c && c <= high) matched = true;
  }
  if (i >= pattern.size()) return std::nullopt;
  return ClassResult{i + 1, matched != negated};
}

bool match_from(std::string_view pattern, std::size_t p, std::string_view label, std::size_t l) {
  while (p < pattern.size()) {
    char pc = pattern[p];
    if (pc == '*') {
      while (p < pattern.size() && pattern[p] == '*') ++p;
      // Trailing stars match any remaining label, the empty one included.
      if (p == pattern.size()) return true;
      // `from` runs up to label.size() inclusive, so the star may also take the whole rest; each
      // star tries every split point.
      for (std::size_t from = l; from <= label.size(); ++from) {
        if (match_from(pattern, p, label, from)) return true;
      }
      return false;
    }
    // Every element other than a star needs one label character, so a used-up label fails here.
    if (l == label.size()) return false;
    if (pc == '?') {
      ++p;
    } else if (pc == '[') {
      if (auto cls = match_class(pattern, p, label[l])) {
        if (!cls->matched) return false;
        p = cls->next;
      } else {
        if (label[l] != '[') return false;
        ++p;
      }
    } else {
      // A trailing backslash has nothing to escape and matches a literal backslash.
      if (pc == '\\' && p + 1 < pattern.size()) pc = pattern[++p];
      if (label[l] != pc) return false;
      ++p;
    }
    ++l;
  }
  return l == label.size();
}

}  // namespace

bool label_glob_match(std::string_view pattern, std::string_view label) {
  return match_from(pattern, 0, label, 0);
}

}  // namespace zarnu
