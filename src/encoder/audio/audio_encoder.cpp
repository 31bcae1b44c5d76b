/*
 * Encodes a sound into packets of transform-coded blocks that use the decoder's own tables. The
 * constructor fixes the block length from the rate, the band starts as coefficient indices and the
 * step-to-RMS ratio from quality. next_packet cuts the requested frames into hops, and
 * encode_block turns each hop into two packed floats, per-band quantizer indices and run-coded
 * coefficients. position_ carries the read position from one packet to the next, so packets follow
 * each other in order.
 */
#include "encoder/audio/audio_encoder.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_decoder_state.h"
#include "encoder/audio/fft.h"
#include "encoder/common/bit_writer.h"

namespace lumo::enc::audio {

namespace {

// The band edges, long-run lengths and quantizer steps are the decoder's own
// tables: a band quantised with a step the decoder does not multiply by
// would come back off scale.
using lumo::audio::kBandEdgesHz;
using lumo::audio::kMaxBands;
constexpr const uint8_t* kRunGroups = lumo::audio::kRunLengths;
constexpr int kQuantizerCount = static_cast<int>(lumo::audio::kQuantizerCount);

// Maps a quantizer index to its step size as a double.
double quantizer_value(int i) { return static_cast<double>(lumo::audio::kQuantizers[i]); }

// 29-bit packed float: 5-bit exponent e, 23-bit mantissa m, sign; value m * 2^(e - 23).
uint32_t pack_float(double v) {
  // e is the smallest exponent with |v| below 2^e, capped at 23, and m is |v| * 2^(23 - e)
  // rounded. v = 3 gives e = 2 and m = 6291456. e goes in bits 0-4, m in bits 5-27 and the sign in
  // bit 28.
  const uint32_t sign = v < 0 ? 1u : 0u;
  double a = std::fabs(v);
  uint32_t e = 0;
  while (e < 23 && a >= std::ldexp(1.0, static_cast<int>(e))) ++e;
  double m = std::nearbyint(std::ldexp(a, 23 - static_cast<int>(e)));
  // Values of 2^23 or more, or roundings up to 2^23, saturate at the 23-bit maximum.
  if (m > 0x7FFFFF) m = 0x7FFFFF;
  return e | static_cast<uint32_t>(m) << 5 | sign << 28;
}

// Writes coefficients 2..N-1 as runs, choosing run lengths and widths by
// dynamic programming over groups of 8.
void write_runs(BitWriter& w, const std::vector<int32_t>& q) {
  const size_t n = q.size();
  // Coefficients 0 and 1 go out as floats, so groups of eight cover index 2 onward; n must be at
  // least 2. n = 1024 gives 128 groups, the last holding 6.
  const size_t groups = (n - 2 + 7) / 8;
  std::vector<uint32_t> gwidth(groups), gnz(groups), gcount(groups);
  for (size_t g = 0; g < groups; ++g) {
    uint32_t mx = 0, nz = 0;
    const size_t end = std::min(n, 2 + 8 * (g + 1));
    for (size_t i = 2 + 8 * g; i < end; ++i) {
      const uint32_t a = static_cast<uint32_t>(std::abs(q[i]));
      mx = std::max(mx, a);
      nz += a != 0;
    }
    // The width is the bit count of the largest magnitude; each nonzero value adds one sign bit.
    gwidth[g] = bit_length(mx);
    gnz[g] = nz;
    gcount[g] = static_cast<uint32_t>(end - (2 + 8 * g));
  }
  // A quarter of the range, so adding run costs to it cannot wrap.
  const uint64_t kInf = ~uint64_t{0} / 4;
  std::vector<uint64_t> best(groups + 1, kInf);
  std::vector<int> choice(groups + 1, -1);  // -1 short run, else the long code
  best[groups] = 0;
  // best[g] is the fewest bits for groups g to the end, filled backwards from best[groups] = 0.
  for (size_t g = groups; g-- > 0;) {
    uint32_t width = 0, nz = 0, count = 0;
    size_t covered = 0;
    auto extend = [&](size_t to) {
      while (covered < to && g + covered < groups) {
        width = std::max(width, gwidth[g + covered]);
        nz += gnz[g + covered];
        count += gcount[g + covered];
        ++covered;
      }
    };
    extend(1);
    // A short run covers one group: 1 flag bit and 4 width bits, then width bits per coefficient
    // and a sign per nonzero.
    best[g] = best[g + 1] + 5 + (width ? width * count + nz : 0);
    choice[g] = -1;
    // A long run costs 9 bits (flag, 4-bit code, width) and grows cumulatively to kRunGroups[r]
    // groups or to the end; the loop stops once it reaches the end.
    for (int r = 0; r < 16 && covered < groups - g; ++r) {
      extend(kRunGroups[r]);
      const uint64_t c = best[g + covered] + 9 + (width ? width * count + nz : 0);
      if (c < best[g]) {
        best[g] = c;
        choice[g] = r;
      }
    }
  }
  for (size_t g = 0; g < groups;) {
    // Repeats the chosen lengths, clipping a long run to the groups left, as the cost pass counted
    // them.
    const size_t len = choice[g] < 0 ? 1 : std::min<size_t>(kRunGroups[choice[g]], groups - g);
    if (choice[g] < 0) {
      w.put_bit(0);
    } else {
      w.put_bit(1);
      w.put_bits(static_cast<uint32_t>(choice[g]), 4);
    }
    uint32_t width = 0;
    // The run's width is the widest group inside it.
    for (size_t k = g; k < g + len; ++k) width = std::max(width, gwidth[k]);
    w.put_bits(width, 4);
    // A zero width writes no coefficients, since every value in the run is zero.
    if (width) {
      const size_t end = std::min(n, 2 + 8 * (g + len));
      for (size_t i = 2 + 8 * g; i < end; ++i) {
        const uint32_t a = static_cast<uint32_t>(std::abs(q[i]));
        w.put_bits(a, width);
        if (a) w.put_bit(q[i] < 0 ? 1 : 0);
      }
    }
    g += len;
  }
}

}  // namespace

uint32_t audio_frame_length(uint32_t rate) {
  // 2048 samples at 44100 Hz and above, 1024 from 22050 Hz, else 512.
  return rate >= 44100 ? 2048 : rate >= 22050 ? 1024 : 512;
}

AudioEncoder::AudioEncoder(const Sound* sound, AudioForm form, int quality)
    : sound_(sound),
      form_(form),
      channels_(sound->channels),
      length_(audio_frame_length(sound->rate)) {
  // The variant form gives each channel its own transform of length_ samples; the other form
  // interleaves all channels into one transform of length_ * channels.
  const bool variant = form == AudioForm::kVariant;
  size_ = variant ? length_ : length_ * channels_;
  transforms_ = variant ? channels_ : 1;
  // Interleaving multiplies the rate the transform sees, so Nyquist comes from rate * channels.
  const uint32_t effective_rate = variant ? sound->rate : sound->rate * channels_;
  const uint32_t nyquist = (effective_rate + 1) / 2;
  uint32_t bands = 0;
  while (bands < kMaxBands && kBandEdgesHz[bands] < nyquist) ++bands;
  for (uint32_t j = 0; j < bands; ++j) {
    // Each edge maps to bin edge * (size/2) / nyquist, at least 1, then doubled: size 2048,
    // nyquist 22050 and edge 1000 Hz give 46 and start 92.
    uint32_t e = static_cast<uint32_t>(uint64_t{kBandEdgesHz[j]} * (size_ / 2) / nyquist);
    if (e == 0) e = 1;
    band_starts_.push_back(2 * e);
  }
  // size_ closes the last band.
  band_starts_.push_back(size_);
  quality = std::clamp(quality, 1, 100);
  // Step over RMS: 0.45 at quality 1 down to 0.02 at 100.
  noise_ratio_ = 0.45 * std::pow(0.02 / 0.45, (quality - 1) / 99.0);
}

uint32_t AudioEncoder::track_format() const {
  // Rate in the low 16 bits, bit 29 for stereo, bit 30 always set, and bit 28 or bit 31 chosen by
  // the form.
  uint32_t f = sound_->rate & 0xFFFF;
  if (channels_ == 2) f |= 1u << 29;
  f |= 1u << 30;
  f |= form_ == AudioForm::kVariant ? 1u << 28 : 1u << 31;
  return f;
}

double AudioEncoder::sample(uint32_t channel, int64_t pos) const {
  // Positions outside the sound read as silence, so blocks running past either end are
  // zero-padded.
  if (pos < 0 || static_cast<uint64_t>(pos) >= sound_->frames()) return 0.0;
  return sound_->samples[static_cast<size_t>(pos) * channels_ + channel];
}

void AudioEncoder::encode_block(uint64_t start, uint32_t delivered, std::vector<uint8_t>* out) {
  // The last sixteenth of a block is the held tail, so each block advances by hop: length 2048
  // gives tail 128 and hop 1920.
  const uint32_t tail = length_ / 16;
  const uint32_t hop = length_ - tail;
  // Block sample i: the sound at start + i while delivered, the sound that
  // follows the delivered part in the held tail, and a crossfade between the
  // two readings in between (never heard).
  const int64_t shift = static_cast<int64_t>(hop) - delivered;
  std::vector<std::vector<double>> ch(channels_, std::vector<double>(length_));
  for (uint32_t c = 0; c < channels_; ++c) {
    for (uint32_t i = 0; i < length_; ++i) {
      const int64_t pa = static_cast<int64_t>(start) + i;
      double v;
      // With hop 1920 and 1000 delivered, shift is 920: sample 1920 reads start + 1000, right
      // after the delivered sound.
      if (i < delivered || shift == 0) {
        v = sample(c, pa);
      } else if (i >= hop) {
        v = sample(c, pa - shift);
      } else {
        // t rises from near 0 to near 1 across the gap between delivered and hop.
        const double t = (i - delivered + 0.5) / static_cast<double>(hop - delivered);
        v = (1 - t) * sample(c, pa) + t * sample(c, pa - shift);
      }
      ch[c][i] = v;
    }
  }
  // At N = 2048 the factor is about 22.6.
  const double inv_scale =
      std::sqrt(static_cast<double>(size_)) / 2.0;  // decoder scales by 2/sqrt(N)
  BitWriter w;
  // The variant form starts with two zero bits before its transforms.
  if (form_ == AudioForm::kVariant) w.put_bits(0, 2);
  for (uint32_t t = 0; t < transforms_; ++t) {
    std::vector<double> x(size_);
    if (form_ == AudioForm::kVariant) {
      for (uint32_t i = 0; i < size_; ++i) x[i] = ch[t][i] * inv_scale;
    } else {
      // Channels are interleaved sample by sample, matching the rate the bands were laid out for.
      for (uint32_t i = 0; i < length_; ++i)
        for (uint32_t c = 0; c < channels_; ++c) x[i * channels_ + c] = ch[c][i] * inv_scale;
    }
    const std::vector<double> a =
        form_ == AudioForm::kVariant ? analyse_dct(x) : analyse_real_dft(x);
    // Band quantizers: a step proportional to the band's RMS, with a floor
    // tied to the whole block so that near-silent bands cost nothing.
    double total = 0;
    for (uint32_t i = 2; i < size_; ++i) total += a[i] * a[i];
    // Half of noise_ratio_ times the RMS of the whole block's coefficients from index 2 on.
    const double floor_step = std::sqrt(total / (size_ - 2)) * noise_ratio_ * 0.5;
    const size_t bands = band_starts_.size() - 1;
    std::vector<int> index(bands);
    std::vector<int32_t> q(size_, 0);
    for (size_t b = 0; b < bands; ++b) {
      // Coefficients 0 and 1 are left out of the first band because they are sent as floats.
      const uint32_t lo = std::max<uint32_t>(band_starts_[b], 2), hi = band_starts_[b + 1];
      double e = 0, peak = 0;
      for (uint32_t i = lo; i < hi; ++i) {
        e += a[i] * a[i];
        peak = std::max(peak, std::fabs(a[i]));
      }
      const double rms = hi > lo ? std::sqrt(e / (hi - lo)) : 0.0;
      const double step = std::max(rms * noise_ratio_, floor_step);
      int k = 0;
      while (k + 1 < kQuantizerCount && quantizer_value(k + 1) <= step) ++k;
      while (k + 1 < kQuantizerCount && peak / quantizer_value(k) > 32767.0) ++k;
      index[b] = k;
      const double qv = quantizer_value(k);
      // Rounded to nearest; indices 0 and 1 stay 0 in q.
      for (uint32_t i = lo; i < hi; ++i) q[i] = static_cast<int32_t>(std::nearbyint(a[i] / qv));
    }
    // Block layout: coefficients 0 and 1 as 29-bit floats, one 8-bit quantizer index per band,
    // then the runs.
    w.put_bits(pack_float(a[0]), 29);
    w.put_bits(pack_float(a[1]), 29);
    for (size_t b = 0; b < bands; ++b) w.put_bits(static_cast<uint32_t>(index[b]), 8);
    write_runs(w, q);
  }
  const std::vector<uint8_t> bytes = w.finish();
  out->insert(out->end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> AudioEncoder::next_packet(uint32_t frames) {
  std::vector<uint8_t> out;
  // Rounded down to a multiple of 8; fewer than 8 frames give an empty packet.
  frames &= ~7u;
  if (frames == 0) return out;
  // The packet opens with the 16-bit output size in 4 little-endian bytes: 1000 stereo frames give
  // 4000.
  const uint32_t bytes = frames * channels_ * 2;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(bytes >> (8 * i)));
  const uint32_t hop = samples_per_block();
  uint32_t left = frames;
  while (left > 0) {
    // Each block delivers up to one hop; a short last block is filled in encode_block from the
    // sound that follows.
    const uint32_t take = std::min(left, hop);
    encode_block(position_, take, &out);
    // position_ advances by the delivered frames only, so the next packet starts right after this
    // one's sound.
    position_ += take;
    left -= take;
  }
  return out;
}

}  // namespace lumo::enc::audio
