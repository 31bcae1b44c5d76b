// A copy of the player that plays a video appended to itself: the copy's
// embedded command line names the video by its byte offset and plays it full
// screen in an endless loop.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumo::player {

// The embedded text for a video appended at `offset`.
std::string bundle_command(uint64_t offset);

// The player image with its slot set for the video, followed by the video.
// Fails (with the last-error text) when the image has no single slot.
std::optional<std::vector<uint8_t>> bundle_image(std::span<const uint8_t> player_image,
                                                 std::span<const uint8_t> video);

// Reads the player and the video, writes the bundle as an executable file.
// False with a message on stderr.
bool write_bundle(const std::string& player_path, const std::string& video_path,
                  const std::string& out_path);

}  // namespace lumo::player
