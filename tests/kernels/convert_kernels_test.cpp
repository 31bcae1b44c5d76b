// Every vector kernel gives the bytes of the scalar reference: whole copies of
// random pictures of odd sizes through every type, mode and flag, and single
// runs starting at every column phase.
#include <gtest/gtest.h>

#include <random>

#include "convert/copy_engine.h"
#include "convert/row_kernels.h"
#include "convert/test_picture.h"

namespace lumo {
namespace {

using test::TestPicture;

// SSE2 is always in the list without a feature check. AVX2 joins only when lumo_cpu_features()
// reports it, so each listed level is run against the scalar reference.
std::vector<KernelLevel> vector_levels() {
  std::vector<KernelLevel> levels{KernelLevel::kSse2};
  if (lumo_cpu_features() & LUMO_CPU_AVX2) levels.push_back(KernelLevel::kAvx2);
  return levels;
}

// A fixed feature mask keeps select_converter's choice the same on every machine. The level that
// actually runs is set later, per copy, by run_copy.
constexpr uint32_t kAllFeatures = LUMO_CPU_FILLED | LUMO_CPU_MMX | LUMO_CPU_SSE2 | LUMO_CPU_AVX2;

// cs arrives by value, so setting its level changes only this call's copy. The same converter set
// can then run at each level in turn.
std::vector<uint8_t> run_copy(const ConvertSource& src, ConverterSet cs, KernelLevel level,
                              uint32_t flags, uint32_t pitch, uint32_t rows) {
  cs.level = level;
  // Twice the rows' bytes: room for the chroma planes of the planar layout.
  std::vector<uint8_t> dest(size_t{pitch} * rows * 2, 0x5A);
  // The destination is pre-filled with 0x5A, so the comparison also catches bytes a level writes
  // that the reference leaves alone.
  copy_with_converter(src, cs, dest.data(), static_cast<int32_t>(pitch), rows, flags, nullptr);
  return dest;
}

TEST(SimdEqualsScalar, WholeCopies) {
  const auto levels = vector_levels();
  std::mt19937 rng(2024);
  const uint32_t variants[] = {0, COPY_GRAYSCALE, COPY_SWAP_CHROMA, COPY_SHOW_ALPHA,
                               COPY_FULL_RANGE};
  size_t compared = 0;
  for (uint32_t width : {1u, 3u, 17u, 45u, 131u}) {
    for (uint32_t height : {1u, 7u}) {
      for (bool alpha : {false, true}) {
        TestPicture pic(width, height, alpha, rng() % 5);
        pic.randomize(rng);
        // One change-map byte per entry at pitch 16: the height is rounded up to whole rows of 16,
        // plus one byte. For example, height 7 gives 16 * 1 + 1 = 17 bytes, about a third of them
        // set.
        std::vector<uint8_t> map(16 * ((height + 15) / 16) + 1);
        for (auto& m : map) m = rng() % 3 == 0;
        for (bool partial : {false, true}) {
          // Partial runs hand the copy this random map; the other runs pass null.
          pic.src.change_map = partial ? map.data() : nullptr;
          pic.src.change_map_pitch = 16;
          pic.src.frame_change = 10;
          for (uint32_t type = 0; type < 16; ++type) {
            for (uint32_t mode = 0; mode < 8; ++mode) {
              for (uint32_t v : variants) {
                // The type fills the low bits, the variant adds one flag bit, and the mode is
                // shifted up by COPY_MODE_SHIFT. effective_copy_flags then adjusts the result for
                // the alpha case before a converter is chosen.
                const uint32_t flags =
                    effective_copy_flags(type | v | mode << COPY_MODE_SHIFT, 0, alpha);
                const ConverterSet cs = select_converter(flags, alpha, kAllFeatures);
                // Flag combinations for which no converter exists are skipped, not counted.
                if (cs.kind == RowKind::kNone) continue;
                // The pitch is wider than a row of width * 4 bytes and three bytes past an even
                // count. For example, width 17 gives 139, so rows start at odd offsets. The copy
                // is asked for twice the picture's rows.
                const uint32_t pitch = 2 * width * 4 + 3;
                const auto ref =
                    run_copy(pic.src, cs, KernelLevel::kScalar, flags, pitch, 2 * height);
                for (KernelLevel level : levels) {
                  ASSERT_EQ(ref, run_copy(pic.src, cs, level, flags, pitch, 2 * height))
                      << "level " << int(level) << " size " << width << "x" << height << " type "
                      << type << " mode " << mode << " flags " << std::hex << v << " alpha "
                      << alpha << " partial " << partial;
                  ++compared;
                }
              }
            }
          }
        }
      }
    }
  }
  // Guards against the loops comparing almost nothing, for example if select_converter returned
  // kNone for nearly every combination.
  EXPECT_GT(compared, 1000u);
}

TEST(SimdEqualsScalar, RunsAtEveryColumnPhase) {
  const auto levels = vector_levels();
  std::mt19937 rng(99);
  // Chroma rows are half the luma length. x0 of at most 3 plus n of at most 150 stays within the
  // 200 luma bytes.
  std::vector<uint8_t> y(200), cr(100), cb(100), a(200);
  for (int type = 0; type < 15; ++type) {
    for (uint32_t full : {0u, COPY_FULL_RANGE}) {
      const ConverterSet cs = select_converter(type | full, true, kAllFeatures);
      // Combinations with no converter, and 24-bit RGB rows, are left out of the single-run check.
      if (cs.kind == RowKind::kNone || cs.kind == RowKind::kRgb24) continue;
      for (int trial = 0; trial < 200; ++trial) {
        for (auto* v : {&y, &cr, &cb, &a}) {
          for (auto& b : *v) b = static_cast<uint8_t>(rng());
        }
        // x0 takes each column phase from 0 to 3 and n runs from 1 to 150 pixels; the last field
        // is 0 or 1.
        RowIn in{y.data(),
                 cr.data(),
                 cb.data(),
                 a.data(),
                 static_cast<uint32_t>(rng() % 4),
                 1 + static_cast<uint32_t>(rng() % 150),
                 static_cast<uint32_t>(rng() & 1)};
        // Maps the converter kind to the matching member of a kernel table; any other kind falls
        // to the rgb32 kernel.
        auto pick = [&](const RowKernels& k) {
          switch (cs.kind) {
            case RowKind::kRgb16:
              return k.rgb16;
            case RowKind::kRgb8:
              return k.rgb8;
            case RowKind::kYuv:
              return k.yuv;
            case RowKind::kFull32:
              return k.full32;
            default:
              return k.rgb32;
          }
        };
        // 150 * 4 bytes covers the longest run at four bytes per pixel. Both buffers start zeroed,
        // so bytes past the written span must match too.
        std::vector<uint8_t> ref(150 * 4, 0), got(150 * 4, 0);
        pick(scalar_row_kernels())(in, ref.data(), cs.layout);
        for (KernelLevel level : levels) {
          // Cleared before each level so one level's output cannot hide a difference in the next.
          std::fill(got.begin(), got.end(), 0);
          pick(row_kernels(level))(in, got.data(), cs.layout);
          ASSERT_EQ(ref, got) << "level " << int(level) << " type " << type << " full " << full
                              << " x0 " << in.x0 << " n " << in.n;
        }
      }
    }
  }
}

}  // namespace
}  // namespace lumo
