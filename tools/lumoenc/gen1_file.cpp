/*
 * Writes a first-generation file from Y4M input. The whole picture stream, and an optional alpha
 * stream, are read into memory, and every sound track is cut into one packet per frame. The
 * encoder is then started, fed each frame with its packets, and finished into a byte buffer that
 * is written to the output. Settings, including each track's buffer size, must be complete before
 * start, which is why all audio is encoded before the first picture. Every failure prints a
 * message and yields exit code 1.
 */
#include "gen1_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

#include "encoder/audio/sound_schedule.h"
#include "encoder/audio/track_buffer.h"
#include "encoder/common/wav_reader.h"
#include "encoder/common/y4m_reader.h"
#include "encoder/gen1/gen1_encoder.h"

namespace lumoenc {
namespace {

// Prints with the tool prefix and returns exit code 1, so callers can return fail(...) directly.
int fail(const std::string& message) {
  std::fprintf(stderr, "lumoenc: %s\n", message.c_str());
  return 1;
}

// A whole picture stream: the first-generation encoder needs the frame count
// before the first frame (the sound is cut up front).
struct Sequence {
  uint32_t width = 0, height = 0, rate = 25, rate_div = 1;
  std::vector<lumo::enc::Picture> pictures;
};

// Reads until read returns false: an empty error then means the end of the stream, and a non-empty
// one a read failure, reported with the path in front. At least one picture is required.
bool load_y4m(const std::string& path, Sequence* seq, std::string* error) {
  lumo::enc::Y4mReader reader;
  if (!reader.open(path, error)) {
    *error = path + ": " + *error;
    return false;
  }
  seq->width = reader.width();
  seq->height = reader.height();
  seq->rate = reader.rate();
  seq->rate_div = reader.rate_div();
  lumo::enc::Picture p;
  while (reader.read(&p, error)) seq->pictures.push_back(std::move(p));
  if (!error->empty()) {
    *error = path + ": " + *error;
    return false;
  }
  if (seq->pictures.empty()) {
    *error = path + " holds no pictures.";
    return false;
  }
  return true;
}

}  // namespace

int encode_gen1_file(const Gen1Options& o) {
  std::string error;
  Sequence video, alpha;
  if (!load_y4m(o.input, &video, &error)) return fail(error);
  const bool has_alpha = !o.alpha.empty();
  if (has_alpha) {
    if (!load_y4m(o.alpha, &alpha, &error)) return fail(error);
    if (alpha.width != video.width || alpha.height != video.height)
      return fail("the alpha stream must have the picture size of the input.");
    // Extra alpha pictures are ignored; only as many as the input has are used.
    if (alpha.pictures.size() < video.pictures.size()) return fail("the alpha stream ends early.");
  }

  std::vector<std::unique_ptr<lumo::enc::Sound>> sounds;
  for (const std::string& path : o.audio) {
    auto s = std::make_unique<lumo::enc::Sound>();
    if (!lumo::enc::read_wav_file(path, s.get(), &error)) return fail(path + ": " + error);
    sounds.push_back(std::move(s));
  }

  const size_t frames = video.pictures.size();
  lumo::enc::gen1::EncoderSettings settings;
  settings.version = o.version;
  settings.quality = static_cast<uint32_t>(o.quality);
  settings.frame_rate = video.rate;
  settings.frame_rate_div = video.rate_div;
  settings.key_interval = o.keyint;
  settings.alpha = has_alpha;

  // Cut every track into one packet per frame up front: the track table needs
  // the largest packet's decoded size.
  std::vector<std::vector<std::vector<uint8_t>>> packets(frames);
  for (size_t t = 0; t < sounds.size(); ++t) {
    lumo::enc::audio::AudioEncoder enc(sounds[t].get(), o.form);
    // The same cut as the second-generation writer makes, sound stored ahead.
    lumo::enc::audio::SoundSchedule plan;
    plan.rate = sounds[t]->rate;
    plan.frame_rate = video.rate;
    plan.frame_rate_div = video.rate_div;
    plan.frame_count = frames;
    uint32_t max_decoded = 0;
    for (size_t f = 0; f < frames; ++f) {
      const uint32_t count = plan.count(f);
      packets[f].push_back(enc.next_packet(count));
      // Decoded bytes are samples times channels times 2 (16-bit): a frame of 1764 stereo samples
      // gives 7056 bytes.
      max_decoded = std::max(max_decoded, count * sounds[t]->channels * 2);
    }
    // The track id is the track's position in the audio list.
    settings.tracks.push_back(
        {lumo::enc::audio::track_buffer_bytes(max_decoded, sounds[t]->rate, sounds[t]->channels),
         enc.track_format(), static_cast<int32_t>(t)});
  }

  lumo::enc::gen1::Gen1Encoder encoder;
  if (!encoder.start(video.width, video.height, settings)) return fail(encoder.error());
  // Chroma rows are half the width rounded up: 641 columns give 321.
  const uint32_t cw = (video.width + 1) / 2;
  for (size_t k = 0; k < frames; ++k) {
    const lumo::enc::Picture& f = video.pictures[k];
    // The plane pointers borrow from the stored pictures, which live until this function returns;
    // the Picture's u plane holds red-difference and v holds blue-difference, as demo::frame fills
    // them, so they are crossed over here.
    lumo::enc::gen1::Picture p;
    p.y = f.y.data();
    p.y_pitch = video.width;
    p.cb = f.v.data();  // blue-difference
    p.cb_pitch = cw;
    p.cr = f.u.data();  // red-difference
    p.cr_pitch = cw;
    if (has_alpha) {
      p.alpha = alpha.pictures[k].y.data();
      p.alpha_pitch = video.width;
    }
    if (!encoder.add_frame(p, packets[k])) return fail(encoder.error());
  }
  const std::vector<uint8_t> file = encoder.finish();
  // An empty buffer from finish means the encoder failed, and its error text is printed.
  if (file.empty()) return fail(encoder.error());
  std::ofstream out(o.output, std::ios::binary);
  if (!out || !out.write(reinterpret_cast<const char*>(file.data()),
                         static_cast<std::streamsize>(file.size())))
    return fail("cannot write " + o.output + ".");
  // stats() is read after finish, so key_frames covers every frame.
  std::printf("%s: %zu frames (%u key), %ux%u, version %c, %zu bytes\n", o.output.c_str(), frames,
              encoder.stats().key_frames, video.width, video.height, o.version, file.size());
  return 0;
}

}  // namespace lumoenc
