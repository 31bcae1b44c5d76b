// The rules of the embedded command line's text, the same whichever way an
// executable carries its slot.
#include <algorithm>

#include "lumo/lumo_base.h"
#include "player/embedded_command_line.h"

namespace lumo::player {

// Accepts space through "~"; the "~" itself passes here, so text written into a slot has to reject
// it separately, as slot_for_patch does.
bool embedded_char_printable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }

std::string cut_embedded_text(std::string text) {
  // Cutting to the length first means a slot with no "~" still yields at most kEmbeddedTextMax
  // characters; for example, 512 characters with no "~" give the first 510.
  text.resize(std::min(text.size(), kEmbeddedTextMax));
  const size_t tilde = text.find('~');
  if (tilde != std::string::npos) text.resize(tilde);
  return text;
}

std::optional<size_t> slot_for_patch(std::span<const uint8_t> image, std::string_view text) {
  // The text is checked before the image is searched, so a bad text reports its own error even
  // when the image has no single slot.
  if (text.size() > kEmbeddedTextMax) {
    lumo_set_error("The command line is too long for the executable.");
    return std::nullopt;
  }
  for (char c : text) {
    if (c == '~' || !embedded_char_printable(static_cast<uint8_t>(c))) {
      lumo_set_error("The command line holds a character the executable cannot carry.");
      return std::nullopt;
    }
  }
  const std::optional<size_t> at = find_embedded_slot(image);
  if (!at) lumo_set_error("No command line slot found in the executable.");
  return at;
}

}  // namespace lumo::player
