// The decoder's set-up, block syntax and block joining, on hand-built packets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/audio_coefficients.h"
#include "audio/audio_decoder.h"
#include "audio/audio_decoder_state.h"
#include "audio/trig_table.h"
#include "bit_writer.h"

namespace {

using namespace lumo::audio;
using lumo::audio::test::BitWriter;
using lumo::audio::test::put_packed_float;
using lumo::audio::test::put_run_header;
using lumo::audio::test::put_value;
using lumo::audio::test::put_zero_runs;

// Owns 16-byte-aligned storage of at least audio_decoder_size bytes and builds the decoder in it;
// begin and bytes expose that block so tests can check where the decoder's buffers lie.
class Decoder {
 public:
  Decoder(uint32_t rate, uint32_t channels, uint32_t variant)
      : memory_(audio_decoder_size(rate, channels, variant) / 16 + 1) {
    d_ = audio_decoder_init(memory_.data(), rate, channels, variant);
  }
  AudioDecoder* operator->() { return d_; }
  AudioDecoder* get() { return d_; }
  const uint8_t* begin() const { return reinterpret_cast<const uint8_t*>(memory_.data()); }
  size_t bytes() const { return memory_.size() * 16; }

  // Decodes one block of [data, data + size); returns the PCM.
  std::vector<int16_t> decode(const std::vector<uint8_t>& data, size_t size, uint32_t* used) {
    // The same buffer is passed as work area and as output, so the PCM is written over the floats;
    // the first block_bytes of it are copied out as samples.
    std::vector<float> work(d_->transform_size * d_->transform_count);
    *used = audio_decode_block(d_, data.data(), data.data() + size, work.data(), work.data());
    // block_bytes / 2 samples: 22050 Hz mono has 2048 bytes, so 1024 samples.
    std::vector<int16_t> pcm(d_->block_bytes / 2);
    std::memcpy(pcm.data(), work.data(), d_->block_bytes);
    return pcm;
  }

 private:
  struct alignas(16) Chunk {
    uint8_t b[16];
  };
  std::vector<Chunk> memory_;
  AudioDecoder* d_;
};

// Coefficient 0 = value, everything else 0: the inverse DCT of that is the
// constant value at every output.
void put_constant_transform(BitWriter& w, const AudioDecoder& d, uint32_t value, bool negative) {
  // Exponent 23 gives the mantissa as an integer (5 gives 5.0), so coefficient 0 is exactly value;
  // then coefficient 1 is zero, one zero quantizer index per band, and zero runs from coefficient
  // 2 to the transform size.
  put_packed_float(w, 23, value, negative);
  put_packed_float(w, 0, 0, false);
  for (uint32_t b = 0; b < d.band_count; ++b) w.put(0, 8);
  put_zero_runs(w, 2, d.transform_size);
}

std::vector<uint8_t> constant_block(const AudioDecoder& d, std::vector<uint32_t> values,
                                    std::vector<bool> negative) {
  BitWriter w;
  w.put(3, 2);  // the variant's two ignored bits
  // One transform per entry of values; negative must have at least as many entries.
  for (size_t t = 0; t < values.size(); ++t) put_constant_transform(w, d, values[t], negative[t]);
  // Byte alignment ends the block; the tests expect the decoder's used count to equal this size.
  w.align();
  return w.bytes();
}

struct SizeCase {
  uint32_t rate, channels, variant;
  uint32_t n, transforms, block_bytes, overlap_bytes, shift, table_size, bands;
};

TEST(AudioDecoderSetup, SizesFollowRateChannelsAndForm) {
  // Columns: rate, channels, variant, N, transforms, block bytes, overlap bytes, crossfade shift,
  // trig table size, bands. In every row overlap_bytes / 2 is 2 to the shift: 128 bytes is 64
  // samples, shift 6. 44100 Hz stereo takes one transform of 4096 in form 0 but two of 2048 in
  // form 1, the same 8192 bytes either way.
  const SizeCase cases[] = {
      {22050, 1, 1, 1024, 1, 2048, 128, 6, 2048, 23},
      {22050, 1, 0, 1024, 1, 2048, 128, 6, 2048, 23},
      {44100, 2, 0, 4096, 1, 8192, 512, 8, 4096, 25},
      {44100, 2, 1, 2048, 2, 8192, 512, 8, 2048, 25},
      {8000, 1, 0, 512, 1, 1024, 64, 5, 2048, 18},
      {11025, 2, 1, 512, 2, 2048, 128, 6, 2048, 20},
  };
  for (const SizeCase& c : cases) {
    // One number from the three inputs: 44100 Hz stereo variant 1 traces as 441005.
    SCOPED_TRACE(c.rate * 10 + c.channels * 2 + c.variant);
    Decoder d(c.rate, c.channels, c.variant);
    EXPECT_EQ(d->transform_size, c.n);
    EXPECT_EQ(d->transform_count, c.transforms);
    EXPECT_EQ(audio_block_bytes(d.get()), c.block_bytes);
    EXPECT_EQ(audio_overlap_bytes(d.get()), c.overlap_bytes);
    EXPECT_EQ(d->crossfade_shift, c.shift);
    EXPECT_EQ(d->table_size, c.table_size);
    EXPECT_EQ(d->band_count, c.bands);
    EXPECT_EQ(d->first_block, 1u);
    // Compared exactly: N = 1024 gives 2/32 = 1/16.
    EXPECT_EQ(d->scale, 2.0f / std::sqrt(static_cast<float>(c.n)));
    EXPECT_EQ(d->band_edges[c.bands], c.n / 2);
    // The state is the decoder struct plus the overlap, rounded up to 16. Own tables are present
    // only for N above 2048: for 4096 that is (1024 + 4096) × 4 = 20480 bytes. Smaller N share
    // kConstantTrigTable.
    const size_t state = (sizeof(AudioDecoder) + c.overlap_bytes + 15) / 16 * 16;
    const size_t tables = c.n > 2048 ? (c.n / 4 + c.n) * 4 : 0;
    EXPECT_EQ(audio_decoder_size(c.rate, c.channels, c.variant), state + tables);
    // The overlap buffer and any own tables lie inside the block.
    const auto* overlap = reinterpret_cast<const uint8_t*>(d->overlap_buffer);
    EXPECT_GE(overlap, d.begin() + sizeof(AudioDecoder));
    EXPECT_LE(overlap + c.overlap_bytes, d.begin() + state);
    if (c.n > 2048) {
      const auto* t = reinterpret_cast<const uint8_t*>(d->tables);
      EXPECT_GE(t, d.begin() + state);
      // The table's N + 1 floats must end inside the block.
      EXPECT_LE(t + (c.n + 1) * 4, d.begin() + audio_decoder_size(c.rate, c.channels, c.variant));
    } else {
      EXPECT_EQ(d->tables, kConstantTrigTable);
    }
  }
}

TEST(AudioDecoderSetup, BandEdgesOf8000HzMono) {
  Decoder d(8000, 1, 0);  // Nyquist 4000, N/2 = 256
  const uint32_t want[] = {1,  6,  12,  19,  25,  32,  40,  49,  58, 69,
                           81, 94, 110, 128, 148, 172, 201, 236, 256};
  // 19 edges bound 18 bands; the last is N/2 = 256.
  for (uint32_t j = 0; j <= 18; ++j) EXPECT_EQ(d->band_edges[j], want[j]) << j;
}

TEST(AudioDecoderSetup, ConstantTablesMatchTheirFormulas) {
  // Spot entries of the quantizer table, then a bytewise check that the constant trig table equals
  // one built at run time with kConstantTableSize.
  EXPECT_EQ(kQuantizers[0], 1.0f);
  EXPECT_EQ(kQuantizers[1], 1.1651987f);
  EXPECT_EQ(kQuantizers[95], 2032357.0f);
  std::vector<float> built(kConstantTableSize + 1);
  build_trig_table(kConstantTableSize, built.data());
  EXPECT_EQ(std::memcmp(built.data(), kConstantTrigTable, built.size() * 4), 0);
}

// 8000 Hz mono: N = 512; bands start at coefficients 2, 12, 24, 38, 50, 64, ...
class Coefficients : public ::testing::Test {
 protected:
  Coefficients() : d_(8000, 1, 0) {}
  void put_header(BitWriter& w, const uint8_t* indices) {
    put_packed_float(w, 23, 5, false);  // 5.0
    put_packed_float(w, 20, 3, true);   // -3 / 8
    for (uint32_t b = 0; b < d_->band_count; ++b) w.put(indices[b], 8);
  }
  bool decode(const std::vector<uint8_t>& bytes, size_t size, std::vector<float>* a,
              uint32_t* used) {
    // Every slot is prefilled with 12345 so that a coefficient the decoder leaves unwritten shows
    // up as a mismatch.
    a->assign(d_->transform_size, 12345.0f);
    lumo::BitReader r;
    lumo::bit_reader_init(r, bytes.data(), bytes.data() + size);
    const bool ok =
        decode_coefficients(*d_.get(), r, bytes.data(), (size + 3) & ~size_t{3}, a->data());
    *used = static_cast<uint32_t>(loaded_bytes(r, bytes.data()));
    return ok;
  }
  Decoder d_;
};

TEST_F(Coefficients, QuantizerFollowsTheBandOfEachCoefficient) {
  uint8_t indices[18];
  for (uint32_t b = 0; b < 18; ++b) indices[b] = static_cast<uint8_t>(10 + b);
  // The test expects such an index to fall back to kQuantizers[95].
  indices[1] = 200;  // beyond the table: the last entry
  BitWriter w;
  put_header(w, indices);
  put_run_header(w, false, 0, 0);  // 2..9 zero
  put_run_header(w, false, 0, 3);  // 10..17 across the start of band 1 at 12
  const int32_t v[8] = {1, -2, 3, -4, 0, 5, 6, -7};
  for (int32_t x : v) put_value(w, x, 3);
  put_run_header(w, true, 3, 0);   // 18..57: zero, passes the starts 24, 38 and 50
  put_run_header(w, false, 0, 1);  // 58..65: band 4, then band 5 from 64
  for (int i = 0; i < 8; ++i) put_value(w, 1, 1);
  put_zero_runs(w, 66, 512);
  w.align();
  const std::vector<uint8_t> bytes = w.bytes();

  std::vector<float> a;
  uint32_t used;
  ASSERT_TRUE(decode(bytes, bytes.size(), &a, &used));
  EXPECT_EQ(used, bytes.size());
  // Coefficients 0 and 1 are the two packed floats as written, not scaled by any quantizer.
  EXPECT_EQ(a[0], 5.0f);
  EXPECT_EQ(a[1], -0.375f);
  for (int i = 2; i < 10; ++i) EXPECT_EQ(a[i], 0.0f) << i;
  for (int i = 10; i < 18; ++i) {
    // Coefficients 10 and 11 are still in band 0 (index 10); 12 to 17 are in band 1, whose index
    // 200 falls back to entry 95.
    const float q = i < 12 ? kQuantizers[10] : kQuantizers[95];
    EXPECT_EQ(a[i], static_cast<float>(v[i - 10]) * q) << i;
  }
  for (int i = 18; i < 58; ++i) EXPECT_EQ(a[i], 0.0f) << i;
  // Bands take index 10 + b: 58 to 63 are in band 4 (entry 14), 64 and 65 in band 5 (entry 15).
  for (int i = 58; i < 66; ++i) EXPECT_EQ(a[i], i < 64 ? kQuantizers[14] : kQuantizers[15]) << i;
  for (int i = 66; i < 512; ++i) EXPECT_EQ(a[i], 0.0f) << i;
}

TEST_F(Coefficients, PackedFloatsAndRunsCutAtTheEnd) {
  uint8_t indices[18] = {};
  BitWriter w;
  put_packed_float(w, 0, 0x7FFFFF, false);  // just under 1
  put_packed_float(w, 27, 0x7FFFFF, true);  // exponent past the table: 0
  for (uint32_t b = 0; b < 18; ++b) w.put(indices[b], 8);
  put_zero_runs(w, 2, 498);
  // 64 × 8 would reach 1010, past N = 512, so only coefficients 498 to 511 are read.
  put_run_header(w, true, 15, 4);  // 64 x 8 from 498, cut to the 14 left
  for (int i = 0; i < 14; ++i) put_value(w, i - 7, 4);
  w.align();
  const size_t block_size = w.bit_count() / 8;
  // Words of a following block must not be read.
  for (int i = 0; i < 8; ++i) w.put(0xFFFFFFFFu, 32);
  const std::vector<uint8_t> bytes = w.bytes();

  std::vector<float> a;
  uint32_t used;
  ASSERT_TRUE(decode(bytes, bytes.size(), &a, &used));
  // The reader stops at the block's end even though eight words of all-ones follow it.
  EXPECT_EQ(used, block_size);
  EXPECT_EQ(a[0], 8388607.0f / 8388608.0f);
  EXPECT_EQ(a[1], 0.0f);
  // All indices are 0 and kQuantizers[0] is 1.0, so the values -7 to 6 come out unchanged.
  for (int i = 498; i < 512; ++i) EXPECT_EQ(a[i], static_cast<float>(i - 498 - 7)) << i;
}

TEST_F(Coefficients, ReadingAWordPastTheEndFails) {
  uint8_t indices[18] = {};
  BitWriter w;
  put_header(w, indices);
  put_zero_runs(w, 2, 512);
  w.align();
  const std::vector<uint8_t> bytes = w.bytes();
  std::vector<float> a;
  uint32_t used;
  // The whole packet decodes; the two cuts below show where a word stops being read.
  EXPECT_TRUE(decode(bytes, bytes.size(), &a, &used));
  // A last word partly inside the packet is still read (its missing bytes
  // are 0); one wholly outside is not.
  EXPECT_TRUE(decode(bytes, bytes.size() - 3, &a, &used));
  EXPECT_FALSE(decode(bytes, bytes.size() - 4, &a, &used));
}

TEST(AudioDecoderBlocks, VariantStereoInterleavesAndRoundsTiesToEven) {
  Decoder d(22050, 2, 1);  // two inverse DCTs of 1024, scale 1/16
  const std::vector<uint8_t> block = constant_block(*d.get(), {1000, 3000}, {false, true});
  uint32_t used;
  const std::vector<int16_t> pcm = d.decode(block, block.size(), &used);
  EXPECT_EQ(used, block.size());
  for (size_t k = 0; k < pcm.size(); k += 2) {
    // Even samples are channel 0 and odd samples channel 1. 1000/16 = 62.5 and -3000/16 = -187.5
    // go to the even neighbours 62 and -188.
    ASSERT_EQ(pcm[k], 62) << k;        // 62.5
    ASSERT_EQ(pcm[k + 1], -188) << k;  // -187.5
  }
}

TEST(AudioDecoderBlocks, BlockEndingInsideTheSecondChannelSilencesOnlyIt) {
  Decoder full(22050, 2, 1), cut(22050, 2, 1);
  BitWriter w;
  // The two leading bits are ignored in this form, so zeros work as well as ones.
  w.put(0, 2);
  // Channel 0: a few nonzero coefficients; channel 1 likewise.
  for (int t = 0; t < 2; ++t) {
    put_packed_float(w, 23, 700 + 100 * t, t == 1);
    put_packed_float(w, 22, 300, false);
    for (uint32_t b = 0; b < full->band_count; ++b) w.put(40, 8);
    put_run_header(w, false, 0, 5);
    for (int i = 0; i < 8; ++i) put_value(w, (i * 7 + t) % 31 - 15, 5);
    put_zero_runs(w, 10, 1024);
  }
  w.align();
  const std::vector<uint8_t> block = w.bytes();

  uint32_t used;
  const std::vector<int16_t> want = full.decode(block, block.size(), &used);
  EXPECT_EQ(used, block.size());
  // The second channel's bits take more than the last 8 words; cut there.
  const size_t size = block.size() - 32;
  const std::vector<int16_t> got = cut.decode(block, size, &used);
  // A cut block reports exactly the cut size as used.
  EXPECT_EQ(used, size);
  bool channel0_sounds = false;
  for (size_t k = 0; k < got.size(); k += 2) {
    ASSERT_EQ(got[k], want[k]) << k;
    ASSERT_EQ(got[k + 1], 0) << k;
    // Makes sure the full decode had samples where both channels sound, so the comparisons are not
    // just of silence.
    channel0_sounds |= want[k] != 0 && want[k + 1] != 0;
  }
  EXPECT_TRUE(channel0_sounds);
}

TEST(AudioDecoderBlocks, TruncatedBlockIsSilentAndConsumedToThePacketEnd) {
  Decoder d(22050, 1, 0);
  BitWriter w;
  put_packed_float(w, 23, 4000, false);
  put_packed_float(w, 23, 4000, false);
  for (uint32_t b = 0; b < d->band_count; ++b) w.put(60, 8);
  // 512 values of 7 bits cover coefficients 2 to 513; the zero runs then go on from 514.
  put_run_header(w, true, 15, 7);
  for (int i = 0; i < 512; ++i) put_value(w, i % 100 - 50, 7);
  put_zero_runs(w, 514, 1024);
  w.align();
  const std::vector<uint8_t> block = w.bytes();
  for (size_t size : {block.size() - 5, size_t{7}, size_t{0}}) {
    SCOPED_TRACE(size);
    uint32_t used;
    const std::vector<int16_t> pcm = d.decode(block, size, &used);
    // used is the size rounded up to whole words (7 gives 8, 0 gives 0), and every sample of a cut
    // block is 0.
    EXPECT_EQ(used, (size + 3) & ~size_t{3});
    for (size_t k = 0; k < pcm.size(); ++k) ASSERT_EQ(pcm[k], 0) << k;
  }
}

TEST(AudioDecoderBlocks, VariantAtThePacketEndConsumesNothing) {
  Decoder d(22050, 1, 1);
  std::vector<uint8_t> empty(4, 0xAB);
  std::vector<float> work(d->transform_size);
  // An empty range (begin equal to end) returns 0 used.
  EXPECT_EQ(audio_decode_block(d.get(), empty.data(), empty.data(), work.data(), work.data()), 0u);
}

TEST(AudioDecoderBlocks, CrossfadeJoinsEveryBlockButTheFirst) {
  Decoder d(22050, 1, 1);  // crossfade over 64 samples, shift 6
  // With scale 1/16 the levels are 1600/16 = 100 (negative), 800/16 = 50 and 4800/16 = 300.
  const std::vector<uint8_t> first = constant_block(*d.get(), {1600}, {true});       // -100
  const std::vector<uint8_t> second = constant_block(*d.get(), {800}, {false});      // 50
  const std::vector<uint8_t> third = constant_block(*d.get(), {16 * 300}, {false});  // 300
  uint32_t used;
  const std::vector<int16_t> a = d.decode(first, first.size(), &used);
  // The first block after init is not crossfaded.
  for (int16_t s : a) ASSERT_EQ(s, -100);
  const std::vector<int16_t> b = d.decode(second, second.size(), &used);
  // A linear fade over 64 samples from the previous level, shifted right by 6: at i = 32 the
  // sample is (-3200 + 1600) >> 6 = -25.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(b[i], (-100 * (64 - i) + 50 * i) >> 6) << i;
  for (size_t i = 64; i < b.size(); ++i) ASSERT_EQ(b[i], 50) << i;
  const std::vector<int16_t> c = d.decode(third, third.size(), &used);
  // The third block fades from the second block's 50, so the overlap carries over from one decode
  // call to the next.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(c[i], (50 * (64 - i) + 300 * i) >> 6) << i;
}

}  // namespace
