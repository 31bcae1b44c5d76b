/*
 * Keeps a slot of text inside the executable: a marker followed by 512 tildes and a zero, which a
 * copy of the executable can overwrite to carry a built-in command line. The running player reads
 * the slot from its own memory. Tools scan an executable image for exactly one such slot, then
 * either read its text or rewrite it without changing the image's length.
 */
#include "player/embedded_command_line.h"

#include <algorithm>
#include <cstring>

#include "lumo/lumo_base.h"

#define LUMO_TILDE8 "~~~~~~~~"
#define LUMO_TILDE64 \
  LUMO_TILDE8 LUMO_TILDE8 LUMO_TILDE8 LUMO_TILDE8 LUMO_TILDE8 LUMO_TILDE8 LUMO_TILDE8 LUMO_TILDE8
#define LUMO_TILDE512                                                                        \
  LUMO_TILDE64 LUMO_TILDE64 LUMO_TILDE64 LUMO_TILDE64 LUMO_TILDE64 LUMO_TILDE64 LUMO_TILDE64 \
      LUMO_TILDE64
#define LUMO_SLOT_MARKER "LumoPlay:embedded-command-line:"

namespace {
constexpr size_t kMarkerSize = sizeof(LUMO_SLOT_MARKER) - 1;
}  // namespace

// Writable and with external linkage so the compiler cannot fold its contents
// into the code: a patched executable must be read from this memory.
extern "C" {
__attribute__((used)) char lumo_embedded_command_slot[] = LUMO_SLOT_MARKER LUMO_TILDE512;
}
// Ties kEmbeddedSlotSize to the tilde run: the marker, the slot text and the terminating zero.
static_assert(sizeof(lumo_embedded_command_slot) ==
              kMarkerSize + lumo::player::kEmbeddedSlotSize + 1);

namespace lumo::player {
namespace {

std::string read_slot_bytes(size_t offset, size_t count) {
  std::string out(count, '\0');
  // Through the volatile pointer, each byte is loaded from memory, so the running program sees
  // what a patched file holds rather than the tildes it was built with.
  const volatile char* slot = lumo_embedded_command_slot;
  for (size_t i = 0; i < count; ++i) out[i] = slot[offset + i];
  return out;
}

// The marker is taken from the slot itself, so the executable holds it once.
const std::string& marker() {
  // Read once, on the first call.
  static const std::string m = read_slot_bytes(0, kMarkerSize);
  return m;
}

}  // namespace

std::string embedded_command_line() {
  return cut_embedded_text(read_slot_bytes(kMarkerSize, kEmbeddedSlotSize));
}

std::optional<size_t> find_embedded_slot(std::span<const uint8_t> image) {
  const std::string& m = marker();
  const size_t need = kMarkerSize + kEmbeddedSlotSize + 1;
  std::optional<size_t> found;
  const uint8_t* base = image.data();
  // The loop and the memchr length only consider start positions where a whole slot still fits. An
  // image shorter than one slot is never searched and gives nullopt.
  for (size_t at = 0; image.size() - at >= need;) {
    const void* hit = std::memchr(base + at, m[0], image.size() - at - need + 1);
    if (!hit) break;
    at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - base);
    // A slot is the marker, 512 printable characters and a terminating zero.
    if (std::memcmp(base + at, m.data(), kMarkerSize) == 0 && base[at + need - 1] == 0 &&
        std::all_of(base + at + kMarkerSize, base + at + need - 1, embedded_char_printable)) {
      // A second match makes the search fail even though one slot was already found.
      if (found) return std::nullopt;  // two slots: refuse to guess
      // The returned offset points past the marker, at the slot's text.
      found = at + kMarkerSize;
    }
    // The scan resumes one byte further on, so a candidate that overlaps a failed match is still
    // seen.
    ++at;
  }
  return found;
}

std::optional<std::string> read_embedded_slot(std::span<const uint8_t> image) {
  const std::optional<size_t> at = find_embedded_slot(image);
  if (!at) return std::nullopt;
  return cut_embedded_text(
      std::string(reinterpret_cast<const char*>(image.data()) + *at, kEmbeddedSlotSize));
}

std::optional<std::vector<uint8_t>> patch_embedded_command_line(std::span<const uint8_t> image,
                                                                std::string_view text) {
  const std::optional<size_t> at = slot_for_patch(image, text);
  if (!at) return std::nullopt;
  std::vector<uint8_t> out(image.begin(), image.end());
  // Refilling with tildes first means a shorter new text leaves no old characters behind; the
  // image keeps its length.
  std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(*at), kEmbeddedSlotSize,
              static_cast<uint8_t>('~'));
  std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(*at));
  return out;
}

}  // namespace lumo::player
