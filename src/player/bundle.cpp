/*
 * Builds a copy of the player that carries a video. It reads the player executable and the video,
 * sets the player's embedded command line to name the video's byte offset, appends the video and
 * writes the result. bundle_command makes the text, bundle_image joins the patched image and the
 * video in memory, and write_bundle does the file work and reports each failure on stderr.
 */
#include "player/bundle.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

#include "lumo/lumo_base.h"
#include "player/embedded_command_line.h"

namespace lumo::player {
namespace {

// Gives nullopt when the file cannot be opened or the stream reports a hard error while reading;
// an empty file gives an empty vector.
std::optional<std::vector<uint8_t>> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

std::string bundle_command(uint64_t offset) {
  char text[64];
  // For example, an offset of 1048576 gives ":1048576 /L /w-1 /h-1"; 64 bytes hold the longest
  // 20-digit offset with the fixed switches.
  std::snprintf(text, sizeof text, ":%llu /L /w-1 /h-1", static_cast<unsigned long long>(offset));
  return text;
}

std::optional<std::vector<uint8_t>> bundle_image(std::span<const uint8_t> player_image,
                                                 std::span<const uint8_t> video) {
  // Patching keeps the image's length, so the video starts right at its end.
  auto out = patch_embedded_command_line(player_image, bundle_command(player_image.size()));
  if (!out) return std::nullopt;
  out->insert(out->end(), video.begin(), video.end());
  return out;
}

bool write_bundle(const std::string& player_path, const std::string& video_path,
                  const std::string& out_path) {
  const auto player = read_whole(player_path);
  if (!player) {
    std::fprintf(stderr, "lumoplay: cannot read %s\n", player_path.c_str());
    return false;
  }
  const auto video = read_whole(video_path);
  if (!video) {
    std::fprintf(stderr, "lumoplay: cannot read %s\n", video_path.c_str());
    return false;
  }
  const auto image = bundle_image(*player, *video);
  if (!image) {
    std::fprintf(stderr, "lumoplay: %s\n", lumo_last_error());
    return false;
  }
  {
    // The stream lives in its own block so the file is closed before its permissions are changed.
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image->data()),
              static_cast<std::streamsize>(image->size()));
    if (!out) {
      std::fprintf(stderr, "lumoplay: cannot write %s\n", out_path.c_str());
      return false;
    }
  }
#ifndef _WIN32
  // Mode 0755 lets the owner read, write and run the bundle, and everyone else read and run it.
  chmod(out_path.c_str(), 0755);
#endif
  return true;
}

}  // namespace lumo::player
