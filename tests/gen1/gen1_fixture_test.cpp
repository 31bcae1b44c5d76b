// Decodes the reference fixtures frame by frame and compares every plane with
// the reference decoder's output.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "base/frame_buffers.h"
#include "container/container_file.h"
#include "gen1/gen1_decoder.h"
#include "../support/test_support.h"

namespace {

using namespace lumo::gen1;

struct Mismatch {
  bool found = false;
  std::string where;
};

// Decodes every frame of a fixture file and returns its planes dump.
std::vector<uint8_t> decode_file(const std::vector<uint8_t>& file) {
  lumo::ContainerFile cf;
  const std::string err = lumo::read_container_memory(file.data(), file.size(), &cf);
  EXPECT_EQ(err, "");
  if (!err.empty()) return {};
  const lumo::Header& h = cf.header;
  const bool alpha = (h.video_flags & lumo::kVideoAlpha) != 0;
  const char version = lumo::magic_version(h.magic);
  // Magic versions 'f', 'g' and 'h' are decoded with kDecodeOldBitstream and every other version
  // with the new layout; alpha is asked for only when the header's video flags carry kVideoAlpha.
  uint32_t flags = (version == 'f' || version == 'g' || version == 'h') ? kDecodeOldBitstream : 0;
  if (alpha) flags |= kDecodeAlpha;

  FrameBuffers fb;
  // The buffer sizes are described first, and then one block is allocated for all planes; that
  // block is released by lumo_free at the end, while the state memory and the map belong to their
  // vectors.
  lumo::frame_buffers_describe(&fb, false, h.width, h.height, h.frame_count, alpha);
  void* block = lumo::frame_buffers_allocate(&fb);
  EXPECT_NE(block, nullptr);
  std::vector<uint8_t> state_mem(gen1_state_size(h.width) + 32);
  auto* state = gen1_state_init(state_mem.data(), h.width);

  // The change map holds one byte per 16x16 area, with each row rounded up to a multiple of 16
  // bytes and one spare row. For example, y_width 40 gives (55/16)=3, rounded up to 16 bytes per
  // row, and y_height 24 gives 2+1=3 rows, so 48 bytes.
  const uint32_t map_row = ((fb.y_width + 15) / 16 + 15) & ~15u;
  std::vector<uint8_t> map(map_row * ((fb.y_height + 15) / 16 + 1));

  std::vector<uint8_t> out;
  for (uint32_t k = 0; k < h.frame_count; ++k) {
    const uint8_t* frame = file.data() + cf.tables.frame_offset(k);
    const uint8_t* frame_end = frame + cf.tables.frame_size(k);
    const uint8_t* p = frame;
    // Each frame opens with one chunk per audio track, made of a 32-bit little-endian length and
    // then that many bytes. The loop steps over them and stops early once fewer than 4 bytes
    // remain.
    for (uint32_t t = 0; t < h.audio_track_count && p + 4 <= frame_end; ++t) {
      p += 4 + static_cast<size_t>(lumo::load_le32(p));
    }
    // The map is cleared before every frame, so the marks come from this frame alone.
    std::fill(map.begin(), map.end(), 0);
    // When the audio chunks use up the whole frame, no video is decoded and the planes are dumped
    // as they stand.
    if (p < frame_end) {
      gen1_decode_frame(&fb, map.data(), map_row, p, cf.tables.is_key_frame(k), frame_end, state,
                        flags, h.video_flags);
    }
    // With two buffer sets, current_set moves to the other set whenever that set has a luma
    // buffer. With one set, the same set is dumped every frame.
    const uint32_t other = fb.current_set ^ 1;
    if (fb.set_count == 2 && fb.planes[other][LUMO_PLANE_Y].buffer) fb.current_set = other;
    const uint32_t s = fb.current_set;
    // The dump is ordered plane 0 to 3, leaving out alpha when the file has none, and each row
    // contributes only its w visible bytes, not the pitch. first_difference walks the same layout.
    for (int pl = 0; pl < 4; ++pl) {
      if (pl == LUMO_PLANE_ALPHA && !alpha) continue;
      const bool chroma = pl == LUMO_PLANE_CR || pl == LUMO_PLANE_CB;
      const uint32_t w = chroma ? fb.chroma_width : fb.y_width;
      const uint32_t hh = chroma ? fb.chroma_height : fb.y_height;
      for (uint32_t y = 0; y < hh; ++y) {
        const uint8_t* row =
            fb.planes[s][pl].buffer + static_cast<size_t>(y) * fb.planes[s][pl].pitch;
        out.insert(out.end(), row, row + w);
      }
    }
  }
  lumo_free(block);
  return out;
}

// First differing frame, plane and pixel, described for the failure message.
std::string first_difference(const std::vector<uint8_t>& file, const std::vector<uint8_t>& got,
                             const std::vector<uint8_t>& want) {
  lumo::ContainerFile cf;
  // The error is ignored here because decode_file has already reported it.
  lumo::read_container_memory(file.data(), file.size(), &cf);
  const bool alpha = (cf.header.video_flags & lumo::kVideoAlpha) != 0;
  FrameBuffers fb;
  lumo::frame_buffers_describe(&fb, false, cf.header.width, cf.header.height, cf.header.frame_count,
                               alpha);
  const size_t n = std::min(got.size(), want.size());
  size_t i = 0;
  while (i < n && got[i] == want[i]) ++i;
  // When the common prefix matches completely, only the lengths differ.
  if (i == n)
    return "sizes differ: " + std::to_string(got.size()) + " vs " + std::to_string(want.size());
  size_t off = i;
  // Whole plane sizes are subtracted until the offset falls inside one plane. For example, with
  // 40x24 luma (960 bytes) and 24x16 chroma, offset 1000 leaves 40 in plane 1, which is x 16, y 1.
  for (uint32_t frame = 0;; ++frame) {
    for (int pl = 0; pl < 4; ++pl) {
      if (pl == LUMO_PLANE_ALPHA && !alpha) continue;
      const bool chroma = pl == LUMO_PLANE_CR || pl == LUMO_PLANE_CB;
      const size_t w = chroma ? fb.chroma_width : fb.y_width;
      const size_t size = w * (chroma ? fb.chroma_height : fb.y_height);
      if (off < size) {
        return "frame " + std::to_string(frame) + " plane " + std::to_string(pl) + " x " +
               std::to_string(off % w) + " y " + std::to_string(off / w) + ": got " +
               std::to_string(got[i]) + " want " + std::to_string(want[i]);
      }
      off -= size;
    }
  }
}

TEST(Gen1Fixtures, DecodeMatchesReference) {
  const std::string dir = lumo::test::fixtures_dir();
  // The test is skipped when no fixture directory is configured.
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  const auto files = lumo::test::list_files(dir + "/gen1", ".lum");
  ASSERT_FALSE(files.empty());
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const auto file = lumo::test::read_file(path);
    // The expected dump sits beside each file, with the four characters ".lum" replaced by
    // ".planes".
    const auto want = lumo::test::read_file(path.substr(0, path.size() - 4) + ".planes");
    const auto got = decode_file(file);
    EXPECT_TRUE(got == want) << first_difference(file, got, want);
  }
}

}  // namespace
