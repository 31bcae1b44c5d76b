// Whole files through the project's decoder: picture quality at the default
// setting, every block type in use, every version letter, alpha and sound.
#include <gtest/gtest.h>

#include <cstdio>

#include "gen1_test_support.h"

namespace lumo::enc::gen1::test {
namespace {

struct Size {
  uint32_t w, h;
};

TEST(Gen1EncRoundTrip, KeyFramesOfPhotoLikePicturesReach32dB) {
  for (const Size s : {Size{64, 64}, Size{176, 144}, Size{100, 75}, Size{320, 240}}) {
    const TestPicture pic = make_photo(s.w, s.h, s.w + s.h);
    EncoderSettings settings;
    EncoderStats stats;
    const std::vector<uint8_t> file = encode_gen1(s.w, s.h, {pic.view()}, settings, {}, &stats);
    const DecodedFile d = decode_file(file);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.frames.size(), 1u);
    const double py = psnr(d.frames[0][LUMO_PLANE_Y], pic.y);
    const double pcb = psnr(decoded_cb(d, 0), pic.cb);
    const double pcr = psnr(decoded_cr(d, 0), pic.cr);
    std::printf("%ux%u: %zu bytes, %.2f bits/pixel, PSNR Y %.2f Cb %.2f Cr %.2f\n", s.w, s.h,
                file.size(), 8.0 * file.size() / (s.w * s.h), py, pcb, pcr);
    EXPECT_GE(py, 32.0) << s.w << "x" << s.h;
    EXPECT_GE(pcb, 32.0) << s.w << "x" << s.h;
    EXPECT_GE(pcr, 32.0) << s.w << "x" << s.h;
    EXPECT_EQ(stats.unexpected_pixels, 0u);
  }
}

// Pictures smaller than a block or a 16x16 area, and odd sizes, over two
// frames so that inter blocks meet the plane edges.
TEST(Gen1EncRoundTrip, TinyAndOddSizesRoundTrip) {
  for (const Size s : {Size{1, 1}, Size{8, 8}, Size{17, 9}, Size{24, 40}, Size{33, 17}}) {
    const TestPicture a = make_photo(s.w, s.h, 6), b = make_photo(s.w, s.h, 6, 1, 1);
    EncoderSettings settings;
    settings.version = (s.w % 2) ? 'g' : 'i';
    EncoderStats stats;
    const DecodedFile d =
        decode_file(encode_gen1(s.w, s.h, {a.view(), b.view()}, settings, {}, &stats));
    ASSERT_TRUE(d.ok) << s.w << "x" << s.h;
    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_EQ(stats.unexpected_pixels, 0u) << s.w << "x" << s.h;
    EXPECT_GE(psnr(d.frames[1][LUMO_PLANE_Y], b.y), 32.0) << s.w << "x" << s.h;
    EXPECT_GE(psnr(decoded_cb(d, 1), b.cb), 32.0) << s.w << "x" << s.h;
  }
}

// 4096 wide with detail everywhere (no half-resolution areas): two rows of
// block types reach the count limit, which is one more than the count field
// can hold, so refills must stop short of it.
TEST(Gen1EncRoundTrip, RowsOfTheWidestPlanesStayWithinTheCountField) {
  const uint32_t w = 4096, h = 16;
  const TestPicture p = make_picture(
      w, h, [](int x, int y) { return static_cast<uint8_t>(hash(x, y, 5) % 64 + 96); },
      [](int x, int) { return static_cast<uint8_t>(128 + x % 7); },
      [](int, int y) { return static_cast<uint8_t>(120 + y); });
  EncoderStats stats;
  const DecodedFile d = decode_file(encode_gen1(w, h, {p.view()}, EncoderSettings{}, {}, &stats));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(stats.unexpected_pixels, 0u);
  EXPECT_EQ(stats.blocks.types[kScaled], 0u);
  EXPECT_GE(psnr(d.frames[0][LUMO_PLANE_Y], p.y), 32.0);
}

}  // namespace
}  // namespace lumo::enc::gen1::test

namespace lumo::enc::gen1::test {
namespace {

// Frames that need every block type: a still background (skip), a panned
// photo (motion), lighting that changes over a moving area (inter), a few
// changed dots (residue), flat and gently shaded areas (fill, scaled), text-
// like two-colour marks (pattern), stripes (run fill) and noise (raw).
TestPicture mixed_scene(uint32_t frame) {
  const uint32_t w = 128, h = 96;
  const TestPicture photo =
      make_photo(256, 256, 3, static_cast<int>(2 * frame), static_cast<int>(frame));
  auto luma = [&](int x, int y) -> uint8_t {
    if (y < 48 && x < 64) return photo.y[y * 256 + x];  // moving photo
    if (y < 48 && x < 96) {                             // moving, lit up
      const uint8_t v = photo.y[y * 256 + x];
      return clamp_byte(v + frame * (8 + 0.3 * (x - 64) + 0.4 * y));
    }
    if (y < 48)
      return clamp_byte(40 + ((x / 3 + y / 5) % 2) * 160 +
                        (frame && x == 100 + static_cast<int>(frame) && y == 20 ? 90 : 0));
    if (x < 32) return static_cast<uint8_t>(90 + 60 * ((x / 8 + y / 8) % 2));  // flat blocks
    if (x < 64) return ((x / 2 + y) % 7 < 3) ? 30 : 220;                       // marks
    if (x < 96) return static_cast<uint8_t>(((x - 64) / 4) % 2 ? 200 : 50);    // stripes
    return static_cast<uint8_t>(hash(x, y, 99));                               // noise
  };
  auto cb = [&](int x, int y) {
    return clamp_byte(128 + 20 * std::sin(x / 9.0 + frame * 0.0) + 0.1 * y);
  };
  auto cr = [&](int x, int y) { return clamp_byte(128 + ((x / 4 + y / 4) % 2) * 40); };
  return make_picture(w, h, luma, cb, cr);
}

TEST(Gen1EncRoundTrip, EveryBlockTypeOccursAndDecodesAsExpected) {
  std::vector<TestPicture> pics;
  std::vector<Picture> views;
  for (uint32_t k = 0; k < 4; ++k) pics.push_back(mixed_scene(k));
  for (const TestPicture& p : pics) views.push_back(p.view());
  EncoderSettings settings;
  settings.quality = 85;
  EncoderStats stats;
  const std::vector<uint8_t> file = encode_gen1(128, 96, views, settings, {}, &stats);
  const DecodedFile d = decode_file(file);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.frames.size(), pics.size());
  EXPECT_EQ(stats.unexpected_pixels, 0u);
  for (uint32_t t = 0; t < kBlockTypeCount; ++t) {
    std::printf("type %u: %llu (scaled sub-type %llu)\n", t,
                static_cast<unsigned long long>(stats.blocks.types[t]),
                static_cast<unsigned long long>(stats.blocks.sub_types[t]));
    EXPECT_GT(stats.blocks.types[t], 0u) << "block type " << t;
  }
  for (size_t k = 0; k < pics.size(); ++k) {
    EXPECT_GE(psnr(d.frames[k][LUMO_PLANE_Y], pics[k].y), 32.0) << "frame " << k;
  }
}

}  // namespace
}  // namespace lumo::enc::gen1::test

namespace lumo::enc::gen1::test {
namespace {

// Each version letter, with an alpha plane and a sound track whose packets
// must come back byte for byte; the chroma planes must land where the
// version's colour conversion looks for them.
TEST(Gen1EncRoundTrip, EveryVersionLetterDecodes) {
  const uint32_t w = 72, h = 40;  // neither a multiple of 16
  std::vector<TestPicture> pics;
  std::vector<Picture> views;
  std::vector<std::vector<std::vector<uint8_t>>> packets;
  for (uint32_t k = 0; k < 3; ++k) {
    TestPicture p = make_photo(w, h, 21, static_cast<int>(k), 0);
    p.alpha.resize(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) p.alpha[y * w + x] = clamp_byte(255 - 4.0 * x + 20 * k);
    pics.push_back(std::move(p));
    std::vector<uint8_t> packet;  // odd lengths: the records must still start at even offsets
    for (uint32_t i = 0; i < 5 + 3 * k; ++i) packet.push_back(static_cast<uint8_t>(k * 31 + i));
    packets.push_back({k == 1 ? std::vector<uint8_t>{} : packet});
  }
  for (const TestPicture& p : pics) views.push_back(p.view());
  for (char version : {'f', 'g', 'h', 'i'}) {
    EncoderSettings settings;
    settings.version = version;
    settings.alpha = true;
    settings.key_interval = 2;
    settings.frame_rate = 10;
    settings.tracks = {TrackEntry{1024, 0x80000000u | 22050u, 7}};
    EncoderStats stats;
    std::string error;
    const std::vector<uint8_t> file = encode_gen1(w, h, views, settings, packets, &stats, &error);
    ASSERT_FALSE(file.empty()) << error;
    const DecodedFile d = decode_file(file);
    ASSERT_TRUE(d.ok) << version;
    EXPECT_EQ(magic_version(d.header.magic), version);
    EXPECT_EQ(d.header.frame_rate, 10u);
    EXPECT_EQ(stats.key_frames, 2u);
    EXPECT_EQ(stats.unexpected_pixels, 0u) << version;
    ASSERT_EQ(d.frames.size(), pics.size());
    for (size_t k = 0; k < pics.size(); ++k) {
      EXPECT_EQ(d.packets[k], packets[k][0]) << version << " frame " << k;
      EXPECT_GE(psnr(d.frames[k][LUMO_PLANE_Y], pics[k].y), 32.0) << version << " frame " << k;
      EXPECT_GE(psnr(decoded_cb(d, k), pics[k].cb), 32.0) << version << " frame " << k;
      EXPECT_GE(psnr(decoded_cr(d, k), pics[k].cr), 32.0) << version << " frame " << k;
      EXPECT_GE(psnr(d.frames[k][LUMO_PLANE_ALPHA], pics[k].alpha), 32.0)
          << version << " frame " << k;
    }
  }
}

// Old streams cannot send the colour 0; black must still come out close.
TEST(Gen1EncRoundTrip, BlackAndWhiteSurviveOldColourMapping) {
  const uint32_t w = 32, h = 32;
  const TestPicture p = make_picture(
      w, h, [](int x, int y) -> uint8_t { return ((x / 8 + y / 8) % 2) ? 255 : 0; },
      [](int, int) -> uint8_t { return 0; }, [](int, int) -> uint8_t { return 255; });
  for (char version : {'h', 'i'}) {
    EncoderSettings settings;
    settings.version = version;
    const DecodedFile d = decode_file(encode_gen1(w, h, {p.view()}, settings));
    ASSERT_TRUE(d.ok);
    EXPECT_GE(psnr(d.frames[0][LUMO_PLANE_Y], p.y), 45.0) << version;
    EXPECT_GE(psnr(decoded_cb(d, 0), p.cb), 45.0) << version;
  }
}

TEST(Gen1EncRoundTrip, RefusesWhatCannotBeWritten) {
  const TestPicture p = make_photo(16, 16, 1);
  std::string error;
  EncoderSettings bad_version;
  bad_version.version = 'j';
  EXPECT_TRUE(encode_gen1(16, 16, {p.view()}, bad_version, {}, nullptr, &error).empty());
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(encode_gen1(0, 16, {p.view()}, EncoderSettings{}, {}, nullptr, &error).empty());
  EXPECT_TRUE(encode_gen1(16, 16, {}, EncoderSettings{}, {}, nullptr, &error).empty());
  EncoderSettings alpha;
  alpha.alpha = true;  // the picture has none
  EXPECT_TRUE(encode_gen1(16, 16, {p.view()}, alpha, {}, nullptr, &error).empty());
}

}  // namespace
}  // namespace lumo::enc::gen1::test

namespace lumo::enc::gen1::test {
namespace {

// A panning photo: inter frames keep the quality and cost far less than the
// key frame.
TEST(Gen1EncRoundTrip, InterFramesOfAPanKeepQualityForLessData) {
  const uint32_t w = 176, h = 144, n = 8;
  std::vector<TestPicture> pics;
  std::vector<Picture> views;
  for (uint32_t k = 0; k < n; ++k)
    pics.push_back(make_photo(w, h, 4, static_cast<int>(3 * k), static_cast<int>(k)));
  for (const TestPicture& p : pics) views.push_back(p.view());
  EncoderSettings settings;
  settings.key_interval = 0;
  EncoderStats stats;
  const std::vector<uint8_t> file = encode_gen1(w, h, views, settings, {}, &stats);
  ContainerFile cf;
  ASSERT_EQ(read_container_memory(file.data(), file.size(), &cf), "");
  const DecodedFile d = decode_file(file);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(stats.unexpected_pixels, 0u);
  EXPECT_TRUE(cf.tables.is_key_frame(0));
  uint64_t inter_bytes = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const double py = psnr(d.frames[k][LUMO_PLANE_Y], pics[k].y);
    std::printf("frame %u: %u bytes, PSNR Y %.2f\n", k, cf.tables.frame_size(k), py);
    EXPECT_GE(py, 32.0) << "frame " << k;
    EXPECT_GE(psnr(decoded_cb(d, k), pics[k].cb), 32.0) << "frame " << k;
    EXPECT_GE(psnr(decoded_cr(d, k), pics[k].cr), 32.0) << "frame " << k;
    if (k > 0) {
      EXPECT_FALSE(cf.tables.is_key_frame(k));
      inter_bytes += cf.tables.frame_size(k);
    }
  }
  EXPECT_LT(inter_bytes / (n - 1), cf.tables.frame_size(0) * 3 / 4);
}

}  // namespace
}  // namespace lumo::enc::gen1::test

namespace lumo::enc::gen1::test {
namespace {

// Quality buys fidelity with data: both rise with the setting.
TEST(Gen1EncRoundTrip, HigherQualityGivesCloserPicturesAndLargerFiles) {
  const TestPicture p = make_photo(128, 96, 8);
  double last_psnr = 0;
  size_t last_size = 0;
  for (uint32_t quality : {1u, 30u, 60u, 75u, 90u, 100u}) {
    EncoderSettings settings;
    settings.quality = quality;
    const std::vector<uint8_t> file = encode_gen1(128, 96, {p.view()}, settings);
    const DecodedFile d = decode_file(file);
    ASSERT_TRUE(d.ok);
    const double py = psnr(d.frames[0][LUMO_PLANE_Y], p.y);
    std::printf("quality %u: %zu bytes, PSNR Y %.2f\n", quality, file.size(), py);
    EXPECT_GT(py, last_psnr) << "quality " << quality;
    EXPECT_GT(file.size(), last_size) << "quality " << quality;
    last_psnr = py;
    last_size = file.size();
  }
}

}  // namespace
}  // namespace lumo::enc::gen1::test
