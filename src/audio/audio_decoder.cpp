/*
 * Sets up and runs the audio decoder of one track. audio_decoder_size and audio_decoder_init both
 * go through layout_for, so the memory the caller sizes matches the layout init fills: the
 * AudioDecoder record, its overlap buffer right behind it, and, for transforms larger than the
 * constant table, a trigonometric table built in place. audio_decode_block reads each transform's
 * coefficients, inverts them, turns them into PCM, crossfades with the tail saved from the
 * previous block and saves the new tail. audio_restart makes the next block skip that crossfade.
 */
#include "audio/audio_decoder.h"

#include <cmath>
#include <cstring>
#include <new>

#include "audio/audio_coefficients.h"
#include "audio/audio_decoder_state.h"
#include "audio/audio_pcm.h"
#include "audio/audio_kernels.h"
#include "audio/audio_transforms.h"
#include "audio/trig_table.h"

namespace lumo::audio {

const uint32_t kBandEdgesHz[kMaxBands] = {0,    100,  200,  300,  400,  510,   630,  770,  920,
                                          1080, 1270, 1480, 1720, 2000, 2320,  2700, 3150, 3700,
                                          4400, 5300, 6400, 7700, 9500, 12000, 15500};

const uint8_t kRunLengths[16] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};

// For example, 48000 gives 2048 samples, 32000 gives 1024 and 8000 gives 512.
uint32_t frame_length(uint32_t rate) {
  if (rate >= 44100) return 2048;
  if (rate >= 22050) return 1024;
  return 512;
}

namespace {

constexpr size_t round_up16(size_t v) { return (v + 15) & ~static_cast<size_t>(15); }

// Only mono and stereo exist; anything else is taken as stereo so that the
// transform sizes stay powers of two.
uint32_t channel_count(uint32_t channels) { return channels >= 2 ? 2 : 1; }

struct Layout {
  uint32_t length;  // L
  uint32_t channels;
  uint32_t transform_size;  // N
  uint32_t block_bytes;
  size_t tables_offset;  // state and overlap buffer, rounded
  size_t total;
};

Layout layout_for(uint32_t rate, uint32_t channels, uint32_t variant) {
  Layout l{};
  l.length = frame_length(rate);
  l.channels = channel_count(channels);
  // The variant form runs one transform of L per channel; otherwise one transform covers every
  // channel. For 44100 stereo that is N = 2048 or 4096, with block_bytes 8192.
  l.transform_size = (variant & 1) ? l.length : l.channels * l.length;
  l.block_bytes = l.channels * l.length * 2;
  // The overlap buffer sits directly behind the record and takes a sixteenth of a block. The table
  // region is rounded to 16 bytes.
  l.tables_offset = round_up16(sizeof(AudioDecoder) + l.block_bytes / 16);
  l.total = l.tables_offset;
  if (l.transform_size > kConstantTableSize) {
    // N/4 + N floats are reserved; the table takes N + 1 of them.
    l.total = round_up16(l.total + (l.transform_size / 4 + l.transform_size) * sizeof(float));
  }
  return l;
}

// The result becomes crossfade_shift, and 0 means no crossfade. The argument is the overlap length
// in samples; for example, 512 overlap bytes give 256 samples and shift 8.
uint32_t log2_exact(uint32_t v) {
  switch (v) {
    case 32:
      return 5;
    case 64:
      return 6;
    case 128:
      return 7;
    case 256:
      return 8;
    default:
      return 0;
  }
}

}  // namespace

size_t audio_decoder_size(uint32_t rate, uint32_t channels, uint32_t variant) {
  return layout_for(rate, channels, variant).total;
}

AudioDecoder* audio_decoder_init(void* memory, uint32_t rate, uint32_t channels, uint32_t variant) {
  const Layout l = layout_for(rate, channels, variant);
  auto* bytes = static_cast<uint8_t*>(memory);
  std::memset(bytes, 0, l.tables_offset);
  auto* d = new (memory) AudioDecoder{};

  const bool is_variant = (variant & 1) != 0;
  // When one transform spans both channels, its spectrum covers twice the rate. So 44100 stereo
  // gives nyquist 44100, and all 25 bands lie below it.
  const uint32_t effective_rate = is_variant ? rate : l.channels * rate;
  d->transform_size = l.transform_size;
  d->transform_count = is_variant ? l.channels : 1;
  d->variant = is_variant ? 1 : 0;

  const uint32_t nyquist = static_cast<uint32_t>((static_cast<uint64_t>(effective_rate) + 1) / 2);
  uint32_t bands = 0;
  while (bands < kMaxBands && kBandEdgesHz[bands] < nyquist) ++bands;
  d->band_count = bands;

  d->overlap_buffer = reinterpret_cast<int16_t*>(bytes + sizeof(AudioDecoder));
  d->block_bytes = l.block_bytes;
  d->overlap_bytes = l.block_bytes / 16;

  if (l.transform_size > kConstantTableSize) {
    auto* table = reinterpret_cast<float*>(bytes + l.tables_offset);
    build_trig_table(l.transform_size, table);
    d->tables = table;
    d->table_size = l.transform_size;
  } else {
    d->tables = kConstantTrigTable;
    d->table_size = kConstantTableSize;
  }

  d->crossfade_shift = log2_exact(d->overlap_bytes / 2);
  d->kernels = &audio_kernel_table();
  d->scale = 2.0f / std::sqrt(static_cast<float>(l.transform_size));

  const uint32_t half = l.transform_size / 2;
  for (uint32_t j = 0; j < bands; ++j) {
    // This converts Hz into coefficient pairs. For example, 100 Hz with half 2048 and nyquist
    // 44100 gives 4. An edge of 0 becomes 1, so no band starts before coefficient 2, where the two
    // packed floats end.
    const uint32_t edge = kBandEdgesHz[j] * half / nyquist;
    d->band_edges[j] = edge == 0 ? 1 : edge;
  }
  d->band_edges[bands] = half;
  d->memory_size = static_cast<uint32_t>(l.total);
  d->first_block = 1;
  return d;
}

uint32_t audio_block_bytes(const AudioDecoder* d) { return d->block_bytes; }
uint32_t audio_overlap_bytes(const AudioDecoder* d) { return d->overlap_bytes; }

void audio_restart(AudioDecoder* d) { d->first_block = 1; }

uint32_t audio_decode_block(AudioDecoder* d, const uint8_t* pos, const uint8_t* end, void* output,
                            float* coefficients) {
  const auto p = reinterpret_cast<uintptr_t>(pos);
  const auto e = reinterpret_cast<uintptr_t>(end);
  // An empty variant packet consumes nothing and leaves the output untouched.
  if (d->variant && p >= e) return 0;
  // Offset of the first word lying wholly at or past the end; the words
  // before it are the ones a block may use.
  const uintptr_t span = e > p ? e - p : 0;
  // This rounds the span up to whole 4-byte words, so a span of 10 gives 12. It is clamped so the
  // sum cannot overflow.
  const uintptr_t limit =
      span < UINT32_MAX - 3 ? (span + 3) & ~uintptr_t{3} : UINT32_MAX & ~uintptr_t{3};

  BitReader r;
  bit_reader_init(r, pos, end);
  // Variant packets begin with two bits that the decoder skips.
  if (d->variant) skip_bits(r, 2);

  const uint32_t n = d->transform_size;
  bool failed = false;
  for (uint32_t t = 0; t < d->transform_count; ++t) {
    float* a = coefficients + static_cast<size_t>(t) * n;
    if (!failed && decode_coefficients(*d, r, pos, limit, a)) {
      if (d->variant) {
        inverse_dct(*d->kernels, n, a, d->table_size, d->tables);
      } else {
        inverse_real_dft(*d->kernels, n, a, d->table_size, d->tables);
      }
    } else {
      // A transform whose bits ran out is silent; so is every later one.
      failed = true;
      std::memset(a, 0, static_cast<size_t>(n) * sizeof(float));
    }
  }

  auto* out = static_cast<uint8_t*>(output);
  if (d->transform_count == 2) {
    d->kernels->pcm_interleave_two(coefficients, coefficients + n, d->scale, n, out);
  } else {
    d->kernels->pcm_from_floats(coefficients, d->scale, n, out);
  }

  // No crossfade happens on the first block or after audio_restart. The saved tail is always the
  // last overlap_bytes of this block's PCM.
  if (!d->first_block && d->crossfade_shift != 0)
    crossfade(d->overlap_buffer, out, d->crossfade_shift);
  std::memcpy(d->overlap_buffer, out + d->block_bytes - d->overlap_bytes, d->overlap_bytes);
  d->first_block = 0;

  // A failed block counts as consuming the whole packet up to its last word.
  const uintptr_t used = failed ? limit : loaded_bytes(r, pos);
  return static_cast<uint32_t>(used);
}

}  // namespace lumo::audio
