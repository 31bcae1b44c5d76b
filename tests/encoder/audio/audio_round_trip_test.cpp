// Sound packets from the encoder, decoded by the project's sound decoder the
// way the frame decode step does, must give back the source closely.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "audio/audio_decoder.h"
#include "encoder/audio/audio_encoder.h"

namespace lumo::enc::audio {
namespace {

// A few notes with harmonics and a slow envelope, different per channel.
Sound music(uint32_t rate, uint32_t channels, double seconds) {
  Sound s;
  s.rate = rate;
  s.channels = channels;
  const size_t n = static_cast<size_t>(rate * seconds);
  s.samples.resize(n * channels);
  const double notes[] = {220.0, 277.18, 329.63, 440.0, 392.0, 293.66};
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The note changes every quarter second through the six, and channel c plays two notes further
    // on.
    const int note = static_cast<int>(t * 4) % 6;
    const double env = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * 0.7 * t);
    for (uint32_t c = 0; c < channels; ++c) {
      const double f = notes[(note + 2 * c) % 6];
      double v = 0;
      // Five harmonics at 1/h squared amplitude, phase shifted by the channel index.
      for (int h = 1; h <= 5; ++h) v += std::sin(2 * std::numbers::pi * f * h * t + c) / (h * h);
      v += 0.3 * std::sin(2 * std::numbers::pi * 55.0 * t);
      // Peak of v is at most about 1.46 + 0.3 = 1.76 and env at most 1, so 9000 keeps samples near
      // 15900, inside int16.
      s.samples[i * channels + c] = static_cast<int16_t>(9000.0 * env * v);
    }
  }
  return s;
}

// Decodes packets as the playback core does: per block the first
// block - overlap bytes, fewer for the last block of a packet.
std::vector<int16_t> decode(const std::vector<std::vector<uint8_t>>& packets, uint32_t rate,
                            uint32_t channels, bool variant) {
  // 64 spare bytes so rounding the start up to 16 still leaves the decoder's full size.
  std::vector<uint8_t> memory(lumo::audio::audio_decoder_size(rate, channels, variant ? 1 : 0) +
                              64);
  // Adds 15 and clears the low four bits, the next 16-byte boundary.
  void* aligned =
      reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(memory.data()) + 15) & ~uintptr_t{15});
  lumo::audio::AudioDecoder* d =
      lumo::audio::audio_decoder_init(aligned, rate, channels, variant ? 1 : 0);
  const uint32_t block = lumo::audio::audio_block_bytes(d),
                 overlap = lumo::audio::audio_overlap_bytes(d);
  std::vector<float> work(block);  // block bytes of floats: ample for N floats
  std::vector<int16_t> out;
  for (const auto& p : packets) {
    // A packet too short for its 4-byte count carries no sound.
    if (p.size() < 4) continue;
    uint32_t remaining;
    std::memcpy(&remaining, p.data(), 4);
    // The count is rounded down to 16 bytes as playback does, so 3850 becomes 3840.
    remaining &= ~15u;
    const uint8_t* pos = p.data() + 4;
    const uint8_t* end = p.data() + p.size();
    // One block's worth of 16-bit samples.
    std::vector<int16_t> pcm(block / 2);
    while (pos < end && remaining > 0) {
      const uint32_t used = lumo::audio::audio_decode_block(d, pos, end, pcm.data(), work.data());
      // Each block yields block - overlap bytes; the last yields only what the count still allows.
      const uint32_t take = std::min(block - overlap, remaining);
      out.insert(out.end(), pcm.begin(), pcm.begin() + take / 2);
      remaining -= take;
      // A decode that consumed nothing would leave pos in place, so the packet ends here.
      if (used == 0) break;
      pos += used;
    }
  }
  return out;
}

// Signal energy over error energy in decibels across the shorter sequence; the 1e-9 floor keeps
// identical input finite.
double snr_db(const std::vector<int16_t>& ref, const std::vector<int16_t>& got) {
  double s = 0, e = 0;
  const size_t n = std::min(ref.size(), got.size());
  for (size_t i = 0; i < n; ++i) {
    s += double(ref[i]) * ref[i];
    e += (double(ref[i]) - got[i]) * (double(ref[i]) - got[i]);
  }
  return 10 * std::log10(s / std::max(e, 1e-9));
}

struct Case {
  uint32_t rate, channels;
  AudioForm form;
  uint32_t fps;
};

TEST(AudioRoundTrip, MusicKeepsThirtyDecibelsInBothForms) {
  const Case cases[] = {{44100, 2, AudioForm::kCommon, 25},  {44100, 2, AudioForm::kVariant, 25},
                        {44100, 1, AudioForm::kCommon, 30},  {22050, 1, AudioForm::kVariant, 24},
                        {48000, 2, AudioForm::kVariant, 60}, {11025, 2, AudioForm::kCommon, 25}};
  for (const Case& c : cases) {
    const Sound s = music(c.rate, c.channels, 2.0);
    AudioEncoder enc(&s, c.form);
    std::vector<std::vector<uint8_t>> packets;
    uint64_t delivered = 0;
    // Uneven per-frame counts, as frame rates that do not divide the sample rate give.
    for (uint32_t f = 1; delivered < s.frames(); ++f) {
      // Cumulative sample frames through frame f, rounded down to 8: 44100 at 30 fps gives 1470 to
      // 1464, then 2940 to 2936, so packets of 1464 and 1472.
      const uint64_t target = (uint64_t{f} * c.rate / c.fps) & ~uint64_t{7};
      packets.push_back(enc.next_packet(static_cast<uint32_t>(target - delivered)));
      delivered = target;
    }
    const std::vector<int16_t> got =
        decode(packets, c.rate, c.channels, c.form == AudioForm::kVariant);
    // Decoding must give back at least every source sample.
    ASSERT_GE(got.size(), s.samples.size()) << c.rate;
    std::vector<int16_t> ref(s.samples);
    const double snr = snr_db(ref, got);
    EXPECT_GE(snr, 30.0) << c.rate << " Hz, " << c.channels << " channels, form "
                         << (c.form == AudioForm::kVariant ? "variant" : "common");
    // Bytes per second is the packet total halved, since the sound lasts 2.0 seconds.
    std::printf("%u Hz %u ch %s: %.1f dB, %zu bytes/s\n", c.rate, c.channels,
                c.form == AudioForm::kVariant ? "variant" : "common", snr, [&] {
                  size_t b = 0;
                  for (auto& p : packets) b += p.size();
                  return b / 2;
                }());
  }
}

}  // namespace
}  // namespace lumo::enc::audio
