#include "player/file_list.h"

#include <algorithm>
#include <limits>

#include "player/command_text.h"
#include "player/player_settings.h"

namespace lumo::player {
namespace {

constexpr std::string_view kSeparators = "/:\\";

// All digits, at least one; saturates (an offset that large cannot be opened).
bool parse_offset(std::string_view digits, uint64_t& offset) {
  if (digits.empty()) return false;
  uint64_t v = 0;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (char c : digits) {
    if (!is_digit(c)) return false;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // v*10+d exceeds the maximum exactly when v > (kMax-d)/10, so a long run of nines stays at
    // kMax instead of wrapping.
    v = v > (kMax - d) / 10 ? kMax : v * 10 + d;
  }
  offset = v;
  return true;
}

}  // namespace

std::vector<std::string> split_file_list(std::string_view text) {
  std::vector<std::string> names;
  size_t p = 0;
  while (true) {
    while (p < text.size() && is_blank(text[p])) ++p;
    if (p >= text.size()) break;
    if (text[p] == '"') {
      const size_t close = text.find('"', p + 1);
      // An unclosed quote takes the rest of the text, so `"a b` gives "a b"; after a closing quote
      // the next name starts at once, so `"a"b` gives "a" and "b".
      const size_t end = close == std::string_view::npos ? text.size() : close;
      names.emplace_back(text.substr(p + 1, end - (p + 1)));
      p = close == std::string_view::npos ? text.size() : close + 1;
    } else {
      const size_t begin = p;
      while (p < text.size() && !is_blank(text[p])) ++p;
      names.emplace_back(text.substr(begin, p - begin));
    }
    std::replace(names.back().begin(), names.back().end(), kQuoteStandIn, '"');
  }
  return names;
}

bool has_extension(std::string_view name) {
  // ":" is a separator too, so "C:file" and "a.b/c" count as having no extension.
  const size_t sep = name.find_last_of(kSeparators);
  const size_t start = sep == std::string_view::npos ? 0 : sep + 1;
  return name.find('.', start) != std::string_view::npos;
}

std::string window_title(std::string_view path) {
  const size_t sep = path.find_last_of(kSeparators);
  std::string title(sep == std::string_view::npos ? path : path.substr(sep + 1));
  title += " - Lumo Video Player";
  return title;
}

FileTarget resolve_file_name(std::string_view name, std::string_view own_executable) {
  FileTarget t;
  uint64_t offset = 0;
  // ":" followed by anything but digits, such as ":x", falls through to the other forms.
  if (!name.empty() && name.front() == ':' && parse_offset(name.substr(1), offset)) {
    t.form = FileForm::kOwnExecutable;
    t.path = own_executable;
    t.start_offset = offset;
    t.open_flags = kOpenStartOffset;
    return t;
  }
  // The last "|" splits, so "a|b|12" encloses in "a|b" at offset 12; for example, "movie|4096"
  // opens "movie.lum" at 4096.
  const size_t bar = name.rfind('|');
  if (bar != std::string_view::npos && parse_offset(name.substr(bar + 1), offset)) {
    const std::string_view base = name.substr(0, bar);
    t.form = FileForm::kEnclosed;
    t.path = base;
    if (!has_extension(base)) t.path += ".lum";
    t.start_offset = offset;
    t.open_flags = kOpenStartOffset;
    return t;
  }
  if (has_extension(name)) {
    t.form = FileForm::kWithExtension;
    t.path = name;
    return t;
  }
  t.form = FileForm::kWithoutExtension;
  t.path = std::string(name) + ".lm2";
  t.fallback_path = std::string(name) + ".lum";
  return t;
}

}  // namespace lumo::player
