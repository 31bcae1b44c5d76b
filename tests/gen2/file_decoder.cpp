/*
 * Decodes every frame of a second-generation file held in memory into one FrameBuffers and copies
 * each frame's planes into a flat dump, then finds where a reference dump first differs.
 * decode_file parses the container, sizes and allocates the buffers and builds the slice table.
 * For each frame it steps over the audio packets, clears the seam words, lets the caller's
 * SliceRunner decode the video payload, filters the seams and switches buffer sets before dumping.
 * first_difference walks those dumps in the same plane order.
 */
#include "file_decoder.h"

#include <cstring>
#include <sstream>

#include "base/allocator.h"
#include "base/frame_buffers.h"
#include "container/container.h"

namespace lumo::gen2::test {

void run_all_slices(FrameBuffers* fb, const uint8_t* payload, const uint8_t* end,
                    uint32_t has_alpha, uint32_t keyframe, const SliceTable& table,
                    uint8_t* seams) {
  // The slice count is passed shifted left by 4, together with a null last argument.
  expand_frame(fb, payload, has_alpha, keyframe, end, &table, table.slice_count << 4, seams,
               nullptr);
}

namespace {

// Copies only the first w bytes of each row, skipping the pitch padding, so the dump is tightly
// packed.
void append_plane(std::vector<uint8_t>& out, const LumoPlane& pl, uint32_t w, uint32_t h) {
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = pl.buffer + static_cast<size_t>(y) * pl.pitch;
    out.insert(out.end(), row, row + w);
  }
}

}  // namespace

DecodedFile decode_file(const std::vector<uint8_t>& file, const SliceRunner& runner) {
  DecodedFile out;
  ContainerFile cf;
  // A container error returns at once with no frames.
  out.error = read_container_memory(file.data(), file.size(), &cf);
  if (!out.error.empty()) return out;
  const Header& h = cf.header;
  out.alpha = (h.video_flags & kVideoAlpha) != 0;
  FrameBuffers fb;
  frame_buffers_describe(&fb, true, h.width, h.height, h.frame_count, out.alpha);
  void* block = frame_buffers_allocate(&fb);
  if (!block) {
    out.error = "allocation failed";
    return out;
  }
  // The reported sizes are the buffers' own, which the dump and first_difference rely on, not the
  // header's.
  out.width = fb.y_width;
  out.height = fb.y_height;
  out.chroma_width = fb.chroma_width;
  out.chroma_height = fb.chroma_height;
  compute_slice_table(magic_version(h.magic), h.video_flags, h.width, h.height, &out.table);
  std::vector<uint8_t> seams(
      static_cast<size_t>(out.table.slice_count) * out.table.seam_record_size + 4);
  for (uint32_t k = 0; k < h.frame_count; ++k) {
    const uint64_t begin = cf.tables.frame_offset(k);
    const uint64_t end = cf.tables.frame_offset(k + 1);
    // Frame k lies between offsets k and k + 1. A bad pair stops decoding but keeps the frames
    // already dumped.
    if (begin > end || end > file.size()) {
      out.error = "frame outside the file";
      break;
    }
    const uint8_t* frame = file.data() + begin;
    const uint8_t* frame_end = file.data() + end;
    // Step over the audio packets: a length word and the packet per track.
    const uint8_t* p = frame;
    // Each track's packet is a length word read by load_le32 followed by that many bytes. For
    // example, one track of length 10 puts the video at offset 14. A length past the frame end
    // sends p to the end, so no video is decoded.
    for (uint32_t t = 0; t < h.audio_track_count && frame_end - p >= 4; ++t) {
      const uint32_t len = load_le32(p);
      if (len > static_cast<uint64_t>(frame_end - p) - 4) {
        p = frame_end;
        break;
      }
      p += 4 + len;
    }
    // The frame start clears the pending seam words.
    for (uint32_t s = 0; s + 1 < out.table.slice_count; ++s) {
      // Only the first 4 bytes of each record are cleared, and the last slice's record is left as
      // it is.
      std::memset(seams.data() + static_cast<size_t>(s) * out.table.seam_record_size, 0, 4);
    }
    const uint32_t key = cf.tables.is_key_frame(k) ? 1u : 0u;
    // With an empty video payload the runner is skipped, but seam filtering and the set switch
    // still run.
    if (p < frame_end) runner(&fb, p, frame_end, out.alpha ? 1u : 0u, key, out.table, seams.data());
    filter_slice_seams(&fb, &out.table, out.alpha ? 1u : 0u, key, seams.data());
    // Switches only when a second set exists and has a luma buffer; with a single set the same
    // planes are dumped each frame.
    const uint32_t other = fb.current_set ^ 1u;
    if (other < fb.set_count && fb.planes[other][LUMO_PLANE_Y].buffer) fb.current_set = other;
    const LumoPlane* set = fb.planes[fb.current_set];
    std::vector<uint8_t> dump;
    append_plane(dump, set[LUMO_PLANE_Y], fb.y_width, fb.y_height);
    append_plane(dump, set[LUMO_PLANE_CR], fb.chroma_width, fb.chroma_height);
    append_plane(dump, set[LUMO_PLANE_CB], fb.chroma_width, fb.chroma_height);
    if (out.alpha) append_plane(dump, set[LUMO_PLANE_ALPHA], fb.y_width, fb.y_height);
    out.frames.push_back(std::move(dump));
  }
  lumo_free(block);
  return out;
}

// "frame F plane P at (x, y)" of the first differing byte, or empty.
std::string first_difference(const DecodedFile& d, const std::vector<uint8_t>& expected) {
  size_t at = 0;
  for (size_t f = 0; f < d.frames.size(); ++f) {
    const auto& frame = d.frames[f];
    for (size_t i = 0; i < frame.size(); ++i, ++at) {
      if (at >= expected.size()) return "reference output ends early";
      if (frame[i] == expected[at]) continue;
      // For example, with 16x16 luma and 8x8 chroma, offset 300 lies 44 bytes into plane 1, at (4,
      // 5).
      const size_t luma = size_t{d.width} * d.height,
                   chroma = size_t{d.chroma_width} * d.chroma_height;
      const char* names[4] = {"Y", "U", "V", "A"};
      size_t off = i;
      int plane = 0;
      if (off >= luma) {
        off -= luma;
        plane = 1;
        if (off >= chroma) {
          off -= chroma;
          plane = 2;
          if (off >= chroma) {
            off -= chroma;
            plane = 3;
          }
        }
      }
      // Plane 3, the alpha plane, uses the luma width.
      const size_t w = (plane == 1 || plane == 2) ? d.chroma_width : d.width;
      std::ostringstream s;
      s << "frame " << f << " plane " << names[plane] << " at (" << off % w << ", " << off / w
        << "): got " << int(frame[i]) << ", reference " << int(expected[at]);
      return s.str();
    }
  }
  // Every decoded byte matched, but the reference has bytes left over.
  if (at != expected.size()) return "reference output is longer";
  return {};
}

}  // namespace lumo::gen2::test
