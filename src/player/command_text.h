// The command text: one buffer holding the embedded command line and the
// process command line. Switches are "/" and a character outside double
// quotes; a value in double quotes is taken with both quotes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumo::player {

// At most this many characters of the embedded command line are used.
constexpr size_t kEmbeddedTextLimit = 510;

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The embedded text (cut at its first "~") followed directly by the process
// command line, which a screen saver leaves out.
std::string assemble_command_text(std::string_view embedded, std::string_view process_command_line,
                                  bool screen_saver);

// "/-X" removes every earlier switch X with its value, then itself; a "/-" at
// the very end cuts the text there.
void apply_cancelling(std::string& text);

// End of the value that starts at `pos`: past the closing quote of a quoted
// value (or the end of the text when unclosed), else the next blank, "/" or
// double quote.
size_t switch_value_end(const std::string& text, size_t pos);

// Position of the "/" of the first switch outside double quotes whose
// character matches `c` (letters case-insensitively) and for which
// `accept(value_position)` holds; npos when none.
template <typename Accept>
size_t find_switch(const std::string& text, char c, Accept accept) {
  bool quoted = false;
  const char want = to_lower(c);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && text[i] == '/' && i + 1 < text.size() && to_lower(text[i + 1]) == want &&
               accept(i + 2)) {
      return i;
    }
  }
  return std::string::npos;
}

// True when a "/" remains outside double quotes.
bool holds_switch(const std::string& text);
bool only_blanks(std::string_view text);
std::string_view trim_blanks(std::string_view text);

}  // namespace lumo::player
