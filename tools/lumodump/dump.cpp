/*
 * Drives one lumodump run. run() starts decode workers and the sound capture when asked, then
 * opens the file with alpha decoding and, for a WAV output, the requested track, and hands the
 * handle to decode_all(). decode_all() opens every requested output. For each frame it decodes the
 * frame, prints its key flag and size, writes the planes, the pixel copy and the captured sound,
 * then advances the handle. Once installed, the capture is removed on every later return, after
 * the handle, if any, is closed.
 */
#include "dump.h"

#include <memory>

#include "lumo/lumo.h"
#include "lumo/lumo_inspect.h"
#include "threaded_decode.h"
#include "planes_output.h"
#include "pixels_output.h"
#include "sound_capture.h"

namespace lumodump {
namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The header's video flag of files with an alpha plane.
constexpr uint32_t kVideoAlpha = 0x100000u;

File open_output(const std::string& path, FILE* err) {
  if (path.empty()) return nullptr;
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) std::fprintf(err, "lumodump: cannot write %s\n", path.c_str());
  return f;
}

int decode_all(HLUMO h, const Options& options, FILE* out, FILE* err) {
  File planes = open_output(options.planes, err);
  File pixels = open_output(options.pixels, err);
  File wav_file = open_output(options.wav, err);
  // All three are opened before any check, so each failing one prints its own message; the File
  // holders close whatever was opened on every return.
  if ((!options.planes.empty() && !planes) || (!options.pixels.empty() && !pixels) ||
      (!options.wav.empty() && !wav_file)) {
    return 1;
  }
  WavWriter wav;
  if (wav_file) {
    if (h->played_track_count == 0) {
      std::fprintf(err, "lumodump: no sound track with id %d\n", options.track);
      return 1;
    }
    uint32_t rate = 0, channels = 0;
    first_track_format(h, &rate, &channels);
    if (!wav.start(wav_file.get(), rate, channels)) {
      std::fprintf(err, "lumodump: cannot write %s\n", options.wav.c_str());
      return 1;
    }
  }
  PixelBuffer buffer;
  if (pixels)
    buffer = make_pixel_buffer(h, static_cast<uint32_t>(options.surface), options.copy_flags);

  const uint32_t frames = options.frames ? options.frames : h->frame_count;
  const bool with_alpha = (h->type_flags & kVideoAlpha) != 0;
  for (uint32_t i = 0; i < frames; ++i) {
    // Read before decoding, so the printed number is that of the frame being decoded.
    const uint32_t n = h->frame_num;
    decode_current_frame(h, options.threads);
    if (h->read_error) {
      std::fprintf(err, "lumodump: Error reading frame %u.\n", n);
      return 1;
    }
    LumoFrameInspection frame{};
    lumo_inspect_frame(h, &frame);
    std::fprintf(out, "frame %u key %u size %u\n", n, frame.key_frame, frame.frame_size);
    bool ok = true;
    FrameBuffers fb;
    // When lumo_inspect_planes returns false, this frame adds nothing to the planes file and ok
    // stays true.
    if (planes && lumo_inspect_planes(h, &fb))
      ok = write_planes(fb, fb.current_set, with_alpha, planes.get());
    // Each later output runs only while the earlier ones succeeded.
    if (pixels) ok = ok && copy_and_write(h, &buffer, pixels.get());
    if (wav_file) ok = ok && drain_first_track(h, &wav);
    if (!ok) {
      std::fprintf(err, "lumodump: error writing the output\n");
      return 1;
    }
    lumo_advance_frame(h);
  }
  if (wav_file && !wav.finish()) {
    std::fprintf(err, "lumodump: cannot write %s\n", options.wav.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int run(const Options& options, FILE* out, FILE* err) {
  // Workers start before the file is opened; with threads 0 every frame is decoded on this thread.
  if (options.threads && !start_workers(options.threads, err)) return 1;
  const bool capture = !options.wav.empty();
  if (capture) {
    if (!install_sound_capture(true)) {
      std::fprintf(err, "lumodump: cannot install the sound capture\n");
      return 1;
    }
  }
  // Alpha planes are decoded whenever the file has them, for the planes dump.
  LumoOpenRecord record{};
  record.track_request_count = 1;
  // Points into options, which lives through the whole open call.
  record.track_requests = &options.track;
  HLUMO h = lumo_open_with_record(options.file.c_str(),
                                  LUMO_OPEN_ALPHA | (capture ? LUMO_OPEN_TRACK_LIST : 0), &record);
  if (!h) {
    std::fprintf(err, "lumodump: %s\n", lumo_last_error());
    if (capture) install_sound_capture(false);
    return 1;
  }
  const int rc = decode_all(h, options, out, err);
  lumo_close(h);
  if (capture) install_sound_capture(false);
  return rc;
}

}  // namespace lumodump
