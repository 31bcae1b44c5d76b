// The embedded command line: a fixed slot of 512 characters inside the player
// executable, padded with "~" and empty in the plain player. A marker directly
// before the slot lets a tool find it in the executable file and write a
// command into a copy (for instance ":<offset> /L /w-1 /h-1" to play a video
// appended to that copy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::player {

constexpr size_t kEmbeddedSlotSize = 512;
// Longest text a slot can carry; the rest is "~" padding.
constexpr size_t kEmbeddedTextMax = 510;

// This executable's slot text, cut at its first "~".
std::string embedded_command_line();

// Byte offset of the slot (after the marker) in an executable image, when the
// image holds exactly one.
std::optional<size_t> find_embedded_slot(std::span<const uint8_t> image);

// The slot text of an image, cut at its first "~".
std::optional<std::string> read_embedded_slot(std::span<const uint8_t> image);

// A copy of `image` whose slot holds `text`. Fails (with the last-error text
// set) when the image has no single slot, or the text is longer than
// kEmbeddedTextMax or holds "~" or a character outside printable ASCII.
std::optional<std::vector<uint8_t>> patch_embedded_command_line(std::span<const uint8_t> image,
                                                                std::string_view text);

// Shared by the platforms' slot code.
bool embedded_char_printable(uint8_t c);
// A slot's text cut at its first "~" (and to kEmbeddedTextMax).
std::string cut_embedded_text(std::string text);
// The slot offset a patch writes `text` at, after checking the text; null
// (with the last-error text set) when the text or the image will not do.
std::optional<size_t> slot_for_patch(std::span<const uint8_t> image, std::string_view text);

}  // namespace lumo::player
