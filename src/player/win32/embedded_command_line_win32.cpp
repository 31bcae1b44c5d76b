// The embedded command line on Windows: string resource 16 of the
// executable, 512 characters padded with "~". In the file the string lies
// in its string table as a 16-bit length followed by the UTF-16 characters;
// a copy is patched there, so that its length stays the same.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "lumo/lumo_base.h"
#include "player/embedded_command_line.h"

namespace lumo::player {
namespace {

constexpr UINT kResourceId = 16;
constexpr size_t kLengthBytes = 2;
constexpr size_t kSlotBytes = kEmbeddedSlotSize * 2;

uint16_t word_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool is_slot(const uint8_t* at) {
  if (word_at(at) != kEmbeddedSlotSize) return false;
  for (size_t i = 0; i < kEmbeddedSlotSize; ++i) {
    const uint16_t c = word_at(at + kLengthBytes + 2 * i);
    if (c > 0xFF || !embedded_char_printable(static_cast<uint8_t>(c))) return false;
  }
  return true;
}

}  // namespace

std::string embedded_command_line() {
  char text[kEmbeddedTextMax + 1] = "";
  // LoadString reads at most the buffer's size less one characters.
  LoadStringA(GetModuleHandleA(nullptr), kResourceId, text, sizeof text);
  return cut_embedded_text(text);
}

std::optional<size_t> find_embedded_slot(std::span<const uint8_t> image) {
  const size_t need = kLengthBytes + kSlotBytes;
  if (image.size() < need) return std::nullopt;
  std::optional<size_t> found;
  // Resource data is aligned to 2 bytes at least.
  for (size_t at = 0; at + need <= image.size(); at += 2) {
    if (!is_slot(image.data() + at)) continue;
    if (found) return std::nullopt;  // two slots: refuse to guess
    found = at + kLengthBytes;
  }
  return found;
}

std::optional<std::string> read_embedded_slot(std::span<const uint8_t> image) {
  const std::optional<size_t> at = find_embedded_slot(image);
  if (!at) return std::nullopt;
  std::string text(kEmbeddedSlotSize, '\0');
  for (size_t i = 0; i < kEmbeddedSlotSize; ++i) text[i] = static_cast<char>(image[*at + 2 * i]);
  return cut_embedded_text(text);
}

std::optional<std::vector<uint8_t>> patch_embedded_command_line(std::span<const uint8_t> image,
                                                                std::string_view text) {
  const std::optional<size_t> at = slot_for_patch(image, text);
  if (!at) return std::nullopt;
  std::vector<uint8_t> out(image.begin(), image.end());
  for (size_t i = 0; i < kEmbeddedSlotSize; ++i) {
    out[*at + 2 * i] = static_cast<uint8_t>(i < text.size() ? text[i] : '~');
    out[*at + 2 * i + 1] = 0;
  }
  return out;
}

}  // namespace lumo::player
