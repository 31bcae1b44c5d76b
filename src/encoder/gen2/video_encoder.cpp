#include "encoder/gen2/video_encoder.h"

#include <cmath>

#include "encoder/gen2/video_encoder_impl.h"

namespace lumo::enc::gen2 {

VideoEncoder::VideoEncoder(const VideoSettings& settings, FrameDecoder* decoder)
    : impl_(std::make_unique<Impl>(settings, decoder)) {}
VideoEncoder::~VideoEncoder() = default;

int VideoEncoder::base_quantizer() const { return impl_->q; }

uint32_t VideoEncoder::video_flags() const {
  uint32_t f = impl_->cfg.slices_code & 3;
  if (impl_->cfg.alpha) f |= 1u << 20;
  return f;
}

std::vector<uint8_t> VideoEncoder::encode(const Picture& picture, bool force_key, bool* key) {
  Impl& m = *impl_;
  stats_ = FrameStats{};
  m.stats = &stats_;
  m.load_source(picture);
  const bool is_key = force_key || !m.have_ref || m.since_key + 1 >= m.cfg.keyint;
  std::vector<uint8_t> record = m.encode_frame(is_key);
  // Trial decodes settle what only changes how the decoder finishes the
  // picture. First the smoothing threshold of flat blocks, judged on luma.
  const uint32_t candidates[] = {0, 2, 4, 7, 11, 16, 24};
  double best = -1;
  uint32_t best_t = m.threshold;
  DecodedPlanes d;
  for (uint32_t t : candidates) {
    record[0] = static_cast<uint8_t>(t);
    if (!m.decoder->decode(record, is_key, &d)) continue;
    const double e = m.plane_error(d, 0);
    if (best < 0 || e < best) {
      best = e;
      best_t = t;
    }
  }
  record[0] = static_cast<uint8_t>(best_t);
  // Then the block-edge filter, judged on the colour planes too: it hides
  // block edges at low qualities, but at high ones it blurs as much detail
  // as it hides. Off where it does not lower the error, since the decoder
  // then skips the filter's work (ties go to the settings tried first).
  // The frame was reconstructed with the last frame's setting; another one
  // changes only how its residuals are smoothed, which the trial decode
  // weighs. A frame with edge arrays keeps the filter: the flags that turn
  // it off would also drop the arrays from the bitstream.
  constexpr uint32_t kEdgeFlags = kFlagNoVerticalEdges | kFlagNoHorizontalEdges;
  uint32_t best_off = m.coded_edge_filter_off;
  if ((record[2] & (kFlagEdgeArrays >> 16)) == 0) {
    double best_edges = -1;
    for (uint32_t off : {kEdgeFlags, kFlagNoHorizontalEdges, kFlagNoVerticalEdges, 0u}) {
      record[1] = static_cast<uint8_t>((record[1] & ~(kEdgeFlags >> 8)) | (off >> 8));
      if (!m.decoder->decode(record, is_key, &d)) continue;
      double e = 0;
      for (int p = 0; p < 3; ++p) e += m.plane_error(d, p);
      if (best_edges < 0 || e < best_edges) {
        best_edges = e;
        best_off = off;
      }
    }
    record[1] = static_cast<uint8_t>((record[1] & ~(kEdgeFlags >> 8)) | (best_off >> 8));
    m.edge_filter_off = best_off;
  }
  double luma_error = -1;
  if (m.decoder->decode(record, is_key, &d)) {
    luma_error = m.plane_error(d, 0);
    m.take_reference(d);
    m.decoder->commit();
  }
  m.threshold = best_t;
  m.have_ref = true;
  m.since_key = is_key ? 0 : m.since_key + 1;
  m.prev_mv = m.mv;
  stats_.key = is_key;
  stats_.bytes = static_cast<uint32_t>(record.size());
  stats_.threshold = best_t;
  stats_.edge_filter_off = best_off;
  const double pixels = static_cast<double>(m.cfg.width) * m.cfg.height;
  stats_.luma_psnr = luma_error > 0 ? 10 * std::log10(255.0 * 255.0 * pixels / luma_error) : 99.0;
  *key = is_key;
  return record;
}

}  // namespace lumo::enc::gen2
