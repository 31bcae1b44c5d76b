// Frame setup and the frame record: slices, edge arrays, macroblock rows.
#include "encoder/gen2/video_encoder_impl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gen2/gen2_decoder.h"

namespace lumo::enc::gen2 {

VideoEncoder::Impl::Impl(const VideoSettings& settings, FrameDecoder* d)
    : cfg(settings), decoder(d) {
  dw = (cfg.width + 31) & ~31u;
  dh16 = (cfg.height + 15) & ~15u;
  dh32 = (cfg.height + 31) & ~31u;
  mbw = dw / 32;
  mbh = dh32 / 32;
  planes = cfg.alpha ? 4 : 3;
  const int quality = std::clamp(cfg.quality, 1, 100);
  q = static_cast<int>(std::lround((100 - quality) * 0.36));
  double step = std::pow(2.0, q / 4.0);
  fm = cfg.float_mode;
  if (fm) {
    // The floating quantizer whose coefficient step is nearest.
    int best = 0;
    for (int k = 1; k <= kFloatMaxQuant; ++k)
      if (std::fabs(std::log(1.6 * lumo::gen2::kFloatAcMultiplier[k] / step)) <
          std::fabs(std::log(1.6 * lumo::gen2::kFloatAcMultiplier[best] / step)))
        best = k;
    q = best;
    step = 1.6 * lumo::gen2::kFloatAcMultiplier[q];
  }
  // Bits weigh more in the integer mode, whose levels are trimmed by their
  // real code lengths: at this weight a noisy camera pan takes about 5 %
  // fewer bits for the same luma error. Heavier weights save a little more
  // but let inter frames of small pictures fall well below their key frame.
  lambda = (fm ? 0.15 : 0.2) * step * step;
  lambda_sad = 0.5 * step;
  // The decoder's own slice table: a layout of ours that differed from it
  // would put slices where the decoder does not look for them.
  lumo::gen2::SliceTable table;
  lumo::gen2::compute_slice_table(cfg.version, cfg.slices_code, cfg.width, cfg.height, &table);
  slice_ends.assign(table.end_row, table.end_row + table.slice_count);
  for (int p = 0; p < 4; ++p) {
    const uint32_t div = luma_like(p) ? 1 : 2;
    src[p].allocate(dw / div, dh32 / div);
    rec[p].allocate(dw / div, dh32 / div);
    ref[p].allocate(dw / div, dh16 / div);
    ctx[p].assign(static_cast<size_t>(mbw) * grid_of(p) * mbh * grid_of(p), 0);
  }
  mv.assign(static_cast<size_t>(mbw) * mbh * 8, 0);
  prev_mv = mv;
  qpair.assign(static_cast<size_t>(mbw) * mbh * 2, 16);
}

void VideoEncoder::Impl::load_source(const Picture& pic) {
  const std::vector<uint8_t>* from[4] = {&pic.y, &pic.u, &pic.v, &pic.a};
  for (int p = 0; p < planes; ++p) {
    const uint32_t div = luma_like(p) ? 1 : 2;
    const uint32_t sw = (pic.width + div - 1) / div, sh = (pic.height + div - 1) / div;
    Plane& d = src[p];
    const std::vector<uint8_t>& v = *from[p];
    for (uint32_t y = 0; y < d.h; ++y) {
      const uint8_t* row = v.data() + static_cast<size_t>(std::min(y, sh - 1)) * sw;
      uint8_t* out = d.at(0, y);
      for (uint32_t x = 0; x < d.w; ++x) out[x] = row[std::min(x, sw - 1)];
    }
  }
}

uint32_t VideoEncoder::Impl::edge_bits(bool rows, std::vector<uint8_t>* bits) const {
  // A block edge that lies on a sharp edge of the picture itself is left
  // unfiltered: smoothing it would only blur real detail.
  const Plane& p = src[0];
  const uint32_t lines = rows ? dh16 / 8 : dw / 8;
  const uint32_t along = rows ? cfg.width : std::min(cfg.height, dh16);
  bits->assign(lines, 0);
  uint32_t set = 0;
  for (uint32_t j = 1; j < lines; ++j) {
    const uint32_t e = 8 * j;
    if (e + 1 >= (rows ? dh16 : dw)) continue;
    double step = 0, inner = 0;
    for (uint32_t t = 0; t < along; ++t) {
      auto at = [&](uint32_t k) -> int { return rows ? *p.at(t, k) : *p.at(k, t); };
      step += std::abs(at(e) - at(e - 1));
      inner += (std::abs(at(e - 1) - at(e - 2)) + std::abs(at(e + 1) - at(e))) / 2.0;
    }
    if (step >= 14.0 * along && step >= 4.0 * inner) {
      (*bits)[j] = 1;
      ++set;
    }
  }
  return set;
}

std::vector<uint8_t> VideoEncoder::Impl::encode_frame(bool key) {
  std::vector<uint8_t> row_bits, col_bits;
  const uint32_t set = edge_bits(true, &row_bits) + edge_bits(false, &col_bits);
  // Edge arrays steer the edge filter, which is then on; otherwise the frame
  // keeps the last frame's setting. Residual reconstruction follows it.
  coded_edge_filter_off = set ? 0 : edge_filter_off;
  uint32_t flags =
      (fm ? 0u : kFlagInteger) | kFlagParityClamp | coded_edge_filter_off | (threshold & 0xFF);
  if (set) flags |= kFlagEdgeArrays;
  const uint32_t slices = static_cast<uint32_t>(slice_ends.size());
  std::vector<std::vector<uint8_t>> data;
  for (uint32_t sl = 0; sl < slices; ++sl) {
    BitWriter w;
    if (sl == 0 && set) {
      for (const auto* arr : {&row_bits, &col_bits}) {
        w.put_bit(0);  // raw bits
        for (size_t j = 1; j < arr->size(); ++j) w.put_bit((*arr)[j]);
      }
    }
    const uint32_t start = sl == 0 ? 0 : slice_ends[sl - 1];
    for (uint32_t y = start; y < slice_ends[sl]; y += 32) {
      RowState rs;
      const uint32_t r = y / 32;
      const bool first_row = y == start;
      uint8_t qp[2] = {16, 16};
      if (!first_row) std::memcpy(qp, &qpair[2 * (static_cast<size_t>(r - 1) * mbw)], 2);
      for (uint32_t c = 0; c < mbw; ++c) {
        Mb m{c, r, 32 * c, y, first_row, c == 0, key, qp};
        code_macroblock(m, &rs, w);
        const size_t at = static_cast<size_t>(r) * mbw + c;
        if (first_row) {
          qp[0] = qpair[2 * at];
          qp[1] = qpair[2 * at + 1];
        } else if (c + 1 < mbw) {
          const size_t up = at - mbw;
          for (int i = 0; i < 2; ++i)
            qp[i] = static_cast<uint8_t>(
                median3(qpair[2 * at + i], qpair[2 * up + i], qpair[2 * (up + 1) + i]));
        }
      }
    }
    data.push_back(w.finish());
  }
  std::vector<uint8_t> record;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) record.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put32(flags);
  const uint32_t header = slices <= 2 ? 8 : 4 * slices;
  uint32_t offset = header + static_cast<uint32_t>(data[0].size());
  for (uint32_t sl = 1; sl < slices; ++sl) {
    put32(offset);
    offset += static_cast<uint32_t>(data[sl].size());
  }
  while (record.size() < header) record.push_back(0);
  for (const auto& d : data) record.insert(record.end(), d.begin(), d.end());
  return record;
}

double VideoEncoder::Impl::plane_error(const DecodedPlanes& d, int p) const {
  const uint32_t div = luma_like(p) ? 1 : 2;
  const uint32_t w = (cfg.width + div - 1) / div, h = (cfg.height + div - 1) / div;
  double e = 0;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* a = src[p].at(0, y);
    const uint8_t* b = d.plane[p] + static_cast<size_t>(y) * d.pitch[p];
    for (uint32_t x = 0; x < w; ++x) e += (a[x] - b[x]) * (a[x] - b[x]);
  }
  return e;
}

void VideoEncoder::Impl::take_reference(const DecodedPlanes& d) {
  for (int p = 0; p < planes; ++p) {
    if (!d.plane[p]) continue;
    Plane& r = ref[p];
    for (uint32_t y = 0; y < r.h; ++y)
      std::memcpy(r.at(0, y), d.plane[p] + static_cast<size_t>(y) * d.pitch[p], r.w);
  }
}

}  // namespace lumo::enc::gen2
