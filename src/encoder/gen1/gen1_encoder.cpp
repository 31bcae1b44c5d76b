/*
 * Turns a sequence of pictures and sound packets into a complete first-generation Lumo file image.
 * start checks the size and settings, allocates the frame buffers and an aligned decoder state,
 * and discards any earlier run. add_frame pads each plane to the buffer size, codes it with
 * encode_plane against the previously decoded picture, then runs the gen1 decoder on the payload
 * so that the next frame predicts from the decoded result, and stores the frame as a record.
 * finish wraps all records in the container, so the calls go start, add_frame at least once, then
 * finish; encode_gen1 makes that sequence in one call.
 */
#include "encoder/gen1/gen1_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/allocator.h"
#include "base/frame_buffers.h"
#include "container/container.h"
#include "gen1/gen1_decoder.h"

namespace lumo::enc::gen1 {
namespace {

// Handed to the decoder as its last argument only when the stream carries alpha.
constexpr uint32_t kAlphaFlag = 0x100000;

// Appends v least significant byte first: 0x00000108 becomes 08 01 00 00.
void put_word(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Copies a w x h picture into a plane of pw x ph, repeating the last column
// and row into the padding.
void pad_plane(const uint8_t* src, uint32_t src_pitch, uint32_t w, uint32_t h, uint32_t pw,
               uint32_t ph, std::vector<uint8_t>* out) {
  out->resize(static_cast<size_t>(pw) * ph);
  for (uint32_t y = 0; y < ph; ++y) {
    // Rows at or past h reuse row h - 1, so h must be at least 1, which start guarantees.
    const uint8_t* s = src + static_cast<size_t>(std::min(y, h - 1)) * src_pitch;
    uint8_t* d = out->data() + static_cast<size_t>(y) * pw;
    std::memcpy(d, s, w);
    // Columns w..pw-1 copy the last pixel of the row: with w = 5 and pw = 8, d[5..7] all take
    // s[4].
    std::fill(d + w, d + pw, s[w - 1]);
  }
}

}  // namespace

// Each 10 steps of quality halve the bound: 100 gives 2.5, 90 gives 5.0, and 1 gives 2.5 * 2^9.9,
// about 2388. Values outside 1..100 are clamped first.
double max_mse_for_quality(uint32_t quality) {
  const double q = std::clamp<double>(quality, 1, 100);
  return 2.5 * std::pow(2.0, (100.0 - q) / 10.0);
}

struct Gen1Encoder::Impl {
  uint32_t width = 0, height = 0;
  EncoderSettings settings;
  bool old_stream = false;
  FrameBuffers fb{};
  // Owned by Impl, allocated by frame_buffers_allocate and released with lumo_free in the
  // destructor.
  void* planes = nullptr;
  // Raw storage for the decoder state; `state` points into it at a 32-byte boundary, so the vector
  // must not be resized after start.
  std::vector<uint8_t> state_memory;
  lumo::gen1::Gen1DecoderState* state = nullptr;
  std::vector<FrameRecord> frames;
  // Frames since the last key frame, counting that key frame itself as 1.
  uint32_t since_key = 0;

  ~Impl() { lumo_free(planes); }

  // Both chroma planes use the chroma size of the buffers; luma and alpha use the luma size.
  uint32_t plane_width(int k) const {
    return (k == LUMO_PLANE_CR || k == LUMO_PLANE_CB) ? fb.chroma_width : fb.y_width;
  }
  uint32_t plane_height(int k) const {
    return (k == LUMO_PLANE_CR || k == LUMO_PLANE_CB) ? fb.chroma_height : fb.y_height;
  }
};

Gen1Encoder::Gen1Encoder() = default;
Gen1Encoder::~Gen1Encoder() { delete impl_; }

// Every failure leaves impl_ null, so a later add_frame or finish reports that no encoder is
// running.
bool Gen1Encoder::start(uint32_t width, uint32_t height, const EncoderSettings& settings) {
  delete impl_;
  impl_ = nullptr;
  stats_ = {};
  error_.clear();
  if (width == 0 || height == 0 || width >= kMaxDimension || height >= kMaxDimension) {
    error_ = "The picture size cannot be written.";
    return false;
  }
  if (settings.version < 'f' || settings.version > 'i') {
    error_ = "The version letter must be f, g, h or i.";
    return false;
  }
  if (settings.frame_rate == 0 || settings.frame_rate_div == 0) {
    error_ = "The frame rate must not be zero.";
    return false;
  }
  if (settings.tracks.size() > kMaxAudioTracks) {
    error_ = "Too many sound tracks.";
    return false;
  }
  auto* m = new Impl;
  m->width = width;
  m->height = height;
  m->settings = settings;
  m->settings.quality = std::clamp<uint32_t>(settings.quality, 1, 100);
  // Versions f, g and h are written as old streams; only i uses the new form.
  m->old_stream = settings.version != 'i';
  frame_buffers_describe(&m->fb, false, width, height, 2, settings.alpha);
  m->planes = frame_buffers_allocate(&m->fb);
  if (!m->planes) {
    delete m;
    error_ = "Not enough memory for the pictures.";
    return false;
  }
  // The 32 spare bytes let the start be rounded up to a 32-byte boundary inside the vector: an
  // address ending in 0x05 rounds up to the next one ending in 0x20.
  m->state_memory.resize(lumo::gen1::gen1_state_size(width) + 32);
  const auto at = reinterpret_cast<uintptr_t>(m->state_memory.data());
  m->state =
      lumo::gen1::gen1_state_init(reinterpret_cast<void*>((at + 31) & ~uintptr_t{31}), width);
  impl_ = m;
  return true;
}

bool Gen1Encoder::add_frame(const Picture& picture,
                            const std::vector<std::vector<uint8_t>>& packets) {
  if (!impl_) {
    error_ = "The encoder was not started.";
    return false;
  }
  Impl& m = *impl_;
  const EncoderSettings& s = m.settings;
  if (!picture.y || !picture.cb || !picture.cr || (s.alpha && !picture.alpha)) {
    error_ = "A plane of the picture is missing.";
    return false;
  }
  if (packets.size() > s.tracks.size()) {
    error_ = "More sound packets than tracks.";
    return false;
  }
  // With key_interval 50, frame 0 is a key frame and sets since_key to 1; frames 1..49 raise it to
  // 50, so frame 50 is the next key frame.
  const bool key = m.frames.empty() || (s.key_interval != 0 && m.since_key >= s.key_interval);
  // Chroma sizes round up: a 7 x 5 picture has 4 x 3 chroma planes.
  const uint32_t cw = (m.width + 1) / 2, ch = (m.height + 1) / 2;
  // First-generation files of versions f and g show the chroma planes the
  // other way round.
  const bool swapped = s.version == 'f' || s.version == 'g';
  struct Source {
    int kind;
    const uint8_t* data;
    uint32_t pitch, w, h;
  };
  // The order of this list is the order of the sections in the payload: alpha first, then luma,
  // then the two chroma planes.
  std::vector<Source> order;
  if (s.alpha)
    order.push_back({LUMO_PLANE_ALPHA, picture.alpha, picture.alpha_pitch, m.width, m.height});
  order.push_back({LUMO_PLANE_Y, picture.y, picture.y_pitch, m.width, m.height});
  order.push_back({LUMO_PLANE_CR, swapped ? picture.cb : picture.cr,
                   swapped ? picture.cb_pitch : picture.cr_pitch, cw, ch});
  order.push_back({LUMO_PLANE_CB, swapped ? picture.cr : picture.cb,
                   swapped ? picture.cr_pitch : picture.cb_pitch, cw, ch});

  const uint32_t current = m.fb.current_set;
  const double max_mse = max_mse_for_quality(s.quality);
  std::vector<uint8_t> payload;
  std::vector<uint8_t> padded;
  // One expected picture per plane kind, filled by encode_plane with what the decoder should show.
  std::vector<uint8_t> expected[4];
  for (const Source& src : order) {
    const uint32_t pw = m.plane_width(src.kind), ph = m.plane_height(src.kind);
    pad_plane(src.data, src.pitch, src.w, src.h, pw, ph, &padded);
    PlaneInput in;
    in.width = pw;
    in.height = ph;
    in.target = padded.data();
    in.target_pitch = pw;
    // Key frames leave `previous` unset, so encode_plane offers only intra codings.
    if (!key) {
      in.previous = m.fb.planes[current][src.kind].buffer;
      in.previous_pitch = m.fb.planes[current][src.kind].pitch;
    }
    in.max_mse = max_mse;
    in.old_colours = m.old_stream;
    expected[src.kind].assign(static_cast<size_t>(pw) * ph, 0);
    in.expected = expected[src.kind].data();
    const std::vector<uint8_t> bytes = encode_plane(in, &stats_.blocks);
    // The alpha section and, in new streams, the luma section start with
    // their length, counted from the length word.
    if (src.kind == LUMO_PLANE_ALPHA || (src.kind == LUMO_PLANE_Y && !m.old_stream)) {
      // The length includes the word itself: 100 bytes of plane data are preceded by the value
      // 104.
      put_word(payload, static_cast<uint32_t>(bytes.size() + 4));
    }
    payload.insert(payload.end(), bytes.begin(), bytes.end());
  }

  // Decode what was written: the next frame predicts from exactly what a
  // player shows.
  uint32_t flags = m.old_stream ? lumo::gen1::kDecodeOldBitstream : 0;
  if (s.alpha) flags |= lumo::gen1::kDecodeAlpha;
  lumo::gen1::gen1_decode_frame(&m.fb, nullptr, 0, payload.data(), key ? 1 : 0,
                                payload.data() + payload.size(), m.state, flags,
                                s.alpha ? kAlphaFlag : 0);
  // The flip makes the freshly decoded set current, so the check below and the next frame's
  // prediction read it.
  m.fb.current_set ^= 1;
  for (const Source& src : order) {
    const LumoPlane& p = m.fb.planes[m.fb.current_set][src.kind];
    const uint32_t pw = m.plane_width(src.kind), ph = m.plane_height(src.kind);
    for (uint32_t y = 0; y < ph; ++y) {
      for (uint32_t x = 0; x < pw; ++x) {
        // Each pixel where the decoded plane and the expected plane differ adds 1.
        stats_.unexpected_pixels +=
            p.buffer[static_cast<size_t>(y) * p.pitch + x] != expected[src.kind][y * pw + x];
      }
    }
  }

  FrameRecord rec;
  rec.key_frame = key;
  // Tracks without a packet in `packets` get an empty one, so each record has one packet per
  // track.
  rec.packets.resize(s.tracks.size());
  for (size_t t = 0; t < packets.size(); ++t) rec.packets[t] = packets[t];
  // Frame offsets share their lowest bit with the key-frame mark, so every
  // record keeps an even length (here a whole number of words): zero bytes
  // after the last plane are never read.
  size_t record = payload.size();
  // Each packet adds 4 bytes to its size. Example: a 1001-byte payload with one 10-byte packet
  // gives 1015, so 1 zero byte is added and the record becomes 1016.
  for (const auto& packet : rec.packets) record += 4 + packet.size();
  payload.resize(payload.size() + (4 - record % 4) % 4, 0);
  rec.video = std::move(payload);
  m.frames.push_back(std::move(rec));
  m.since_key = key ? 1 : m.since_key + 1;
  ++stats_.frames;
  if (key) ++stats_.key_frames;
  return true;
}

// impl_ is left in place, so finish can be called again and returns the same file.
std::vector<uint8_t> Gen1Encoder::finish() {
  if (!impl_ || impl_->frames.empty()) {
    error_ = "No frame was encoded.";
    return {};
  }
  const Impl& m = *impl_;
  ContainerLayout layout;
  // The magic is made of L, U, M and the version letter.
  layout.magic = make_magic('L', 'U', 'M', m.settings.version);
  layout.width = m.width;
  layout.height = m.height;
  layout.frame_rate = m.settings.frame_rate;
  layout.frame_rate_div = m.settings.frame_rate_div;
  layout.video_flags = m.settings.alpha ? kVideoAlpha : 0;
  layout.tracks = m.settings.tracks;
  return write_container(layout, m.frames);
}

// Stops at the first failing call; pictures beyond `packets` get no sound. Stats and the error
// text are copied out even on failure, when the result is empty.
std::vector<uint8_t> encode_gen1(uint32_t width, uint32_t height,
                                 const std::vector<Picture>& pictures,
                                 const EncoderSettings& settings,
                                 const std::vector<std::vector<std::vector<uint8_t>>>& packets,
                                 EncoderStats* stats, std::string* error) {
  Gen1Encoder e;
  std::vector<uint8_t> out;
  bool ok = e.start(width, height, settings);
  for (size_t k = 0; ok && k < pictures.size(); ++k) {
    ok = e.add_frame(pictures[k],
                     k < packets.size() ? packets[k] : std::vector<std::vector<uint8_t>>{});
  }
  if (ok) out = e.finish();
  if (stats) *stats = e.stats();
  if (error) *error = e.error();
  return out;
}

}  // namespace lumo::enc::gen1
