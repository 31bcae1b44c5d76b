/*
 * Works on the command text as plain characters. It builds the text, strips cancelled switches,
 * finds where switch values end, and tests for leftover switches and blanks. Each scan flips its
 * quote state at every double quote, so a "/" inside quotes is never taken as a switch.
 */
#include "player/command_text.h"

#include <vector>

namespace lumo::player {

std::string assemble_command_text(std::string_view embedded, std::string_view process_command_line,
                                  bool screen_saver) {
  // The limit is applied before the "~" cut. When there is no "~", find gives npos and the whole
  // limited text is kept.
  embedded = embedded.substr(0, kEmbeddedTextLimit);
  embedded = embedded.substr(0, embedded.find('~'));
  std::string text(embedded);
  // No blank is inserted between the two parts.
  if (!screen_saver) text.append(process_command_line);
  return text;
}

size_t switch_value_end(const std::string& text, size_t pos) {
  if (pos < text.size() && text[pos] == '"') {
    const size_t close = text.find('"', pos + 1);
    // For `/f"a b" x` with pos on the opening quote, this returns the index just past the closing
    // quote.
    return close == std::string::npos ? text.size() : close + 1;
  }
  while (pos < text.size() && !is_blank(text[pos]) && text[pos] != '/' && text[pos] != '"') ++pos;
  return pos;
}

void apply_cancelling(std::string& text) {
  // One pass collects switches and cancels; a second, from the right, drops
  // every switch that a later cancel names. This keeps long texts linear.
  struct Item {
    size_t begin, end;
    char letter;
    bool cancel;
  };
  std::vector<Item> items;
  size_t cut = text.size();
  bool quoted = false;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    // A "/" that is the last character stays as plain text.
    if (quoted || c != '/' || i + 1 >= text.size()) {
      ++i;
      continue;
    }
    const char next = text[i + 1];
    if (next == '-') {
      // A trailing "/-" cuts the text there; the switches and cancels collected before it are
      // still applied.
      if (i + 2 == text.size()) {
        cut = i;
        break;
      }
      if (is_letter(text[i + 2])) {
        items.push_back({i, i + 3, to_lower(text[i + 2]), true});
        i += 3;
        continue;
      }
      // After "/-" and a non-letter, the scan moves on by only one character, so the "-" is looked
      // at again as ordinary text.
      ++i;
    } else if (is_letter(next)) {
      const size_t end = switch_value_end(text, i + 2);
      items.push_back({i, end, to_lower(next), false});
      i = end;
    } else {
      ++i;
    }
  }

  bool cancelled[26] = {};
  std::vector<bool> drop(items.size(), false);
  // From the right, cancelled[] records letters that a later "/-X" has cancelled. In "/a1 /-a
  // /a2", "/a2" is kept while "/-a" and "/a1" are dropped, which leaves "  /a2".
  for (size_t k = items.size(); k-- > 0;) {
    // The index stays within 0..25, because only letters become items and to_lower makes each one
    // lowercase.
    const int letter = items[k].letter - 'a';
    if (items[k].cancel) {
      cancelled[letter] = true;
      drop[k] = true;
    } else if (cancelled[letter]) {
      drop[k] = true;
    }
  }

  std::string out;
  out.reserve(cut);
  size_t pos = 0;
  // Items come in increasing order and never overlap, so copying the gaps between dropped spans
  // keeps everything else in its original order.
  for (size_t k = 0; k < items.size(); ++k) {
    if (!drop[k]) continue;
    out.append(text, pos, items[k].begin - pos);
    pos = items[k].end;
  }
  if (pos < cut) out.append(text, pos, cut - pos);
  text = std::move(out);
}

// Even a lone "/" with nothing after it counts.
bool holds_switch(const std::string& text) {
  bool quoted = false;
  for (char c : text) {
    if (c == '"')
      quoted = !quoted;
    else if (c == '/' && !quoted)
      return true;
  }
  return false;
}

bool only_blanks(std::string_view text) {
  for (char c : text)
    if (!is_blank(c)) return false;
  return true;
}

// Only spaces and tabs are trimmed.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace lumo::player
