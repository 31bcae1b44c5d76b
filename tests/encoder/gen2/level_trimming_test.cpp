// Rate-distortion trimming of coefficient levels: it only ever lowers
// magnitudes, never flips a sign, never raises the block's cost (error plus
// lambda times the real code length), leaves nearest levels alone when bits
// are free, and the trimmed block still decodes to the levels it kept.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/bit_reader.h"
#include "encoder/common/bit_writer.h"
#include "encoder/gen2/video_encoder_impl.h"
#include "gen2/block_decoding.h"
#include "gen2/coefficient_tables.h"

namespace lumo::enc::gen2 {
namespace {

// The decoder's reading of one block's AC data, with unit steps so that the
// coefficients are the levels themselves.
void read_back_levels(std::vector<uint8_t> data, int table, int16_t* level) {
  data.resize(data.size() + 16, 0);
  lumo::BitReader r;
  lumo::bit_reader_init(r, data.data(), data.data() + data.size());
  uint16_t unit[4][64];
  for (auto& row : unit)
    for (uint16_t& v : row) v = 128;
  int16_t coeffs[64] = {};
  uint32_t last = 0;
  lumo::gen2::read_ac_block_int(r, table == 0, 0, unit, coeffs, &last);
  for (int pos = 1; pos < 64; ++pos) level[pos] = coeffs[lumo::gen2::kIntScan[pos]];
}

double block_cost(const double* mag, const double* weight, double lambda, const int16_t* level) {
  double err = 0;
  for (int pos = 1; pos < 64; ++pos) {
    const double d = mag[pos] - std::abs(level[pos]);
    err += d * d * weight[pos];
  }
  return err + lambda * block_ac_bits(level);
}

TEST(LevelTrimming, LowersLevelsOnlyWhereTheBlockGetsCheaper) {
  std::mt19937 rng(7);
  struct Case {
    double spread, lambda;  // magnitudes in steps; weight of a bit
  } cases[] = {{0.8, 0.0}, {0.8, 4.0}, {2.5, 4.0}, {6.0, 20.0}, {1.5, 200.0}};
  for (const Case& c : cases) {
    for (int trial = 0; trial < 200; ++trial) {
      double mag[64] = {}, weight[64] = {};
      int16_t level[64] = {}, before[64] = {};
      std::exponential_distribution<double> size(1.0 / c.spread);
      std::uniform_real_distribution<double> w(0.5, 30.0);
      for (int pos = 1; pos < 64; ++pos) {
        mag[pos] = pos < 40 || trial % 3 == 0 ? size(rng) : 0.0;
        weight[pos] = w(rng);
        const int l = static_cast<int>(mag[pos] + 0.5);
        level[pos] = before[pos] = static_cast<int16_t>(rng() & 1 ? -l : l);
      }
      const double cost_before = block_cost(mag, weight, c.lambda, before);
      trim_levels(mag, weight, c.lambda, level);
      for (int pos = 1; pos < 64; ++pos) {
        EXPECT_LE(std::abs(level[pos]), std::abs(before[pos])) << pos;
        EXPECT_TRUE(level[pos] == 0 || (level[pos] < 0) == (before[pos] < 0)) << pos;
        if (c.lambda == 0) {
          EXPECT_EQ(level[pos], before[pos]) << pos;
        }
      }
      EXPECT_LE(block_cost(mag, weight, c.lambda, level), cost_before + 1e-9);
    }
  }
}

TEST(LevelTrimming, TrimmedBlockReadsBackAsWritten) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 300; ++trial) {
    double mag[64] = {}, weight[64] = {};
    int16_t level[64] = {};
    std::exponential_distribution<double> size(trial % 2 ? 0.7 : 2.0);
    for (int pos = 1; pos < 64; ++pos) {
      mag[pos] = size(rng);
      weight[pos] = 4.0;
      const int l = static_cast<int>(mag[pos] + 0.5);
      level[pos] = static_cast<int16_t>(rng() & 1 ? -l : l);
    }
    trim_levels(mag, weight, 6.0 + trial % 20, level);
    for (int table = 0; table < 2; ++table) {
      BitWriter w;
      write_ac_block(w, level, table);
      const std::vector<uint8_t> data = w.finish();
      int16_t back[64] = {};
      read_back_levels(data, table, back);
      for (int pos = 1; pos < 64; ++pos) EXPECT_EQ(back[pos], level[pos]) << trial << " " << pos;
    }
  }
}

}  // namespace
}  // namespace lumo::enc::gen2
