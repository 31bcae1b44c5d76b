#include "measure.h"

#include <barrier>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <time.h>
#include <vector>

#include "lumo/lumo.h"
#include "lumo/lumo_inspect.h"
#include "y4m.h"

namespace lumoclip {
namespace {

double psnr(const uint8_t* a, const uint8_t* b, uint32_t width, uint32_t height, uint32_t b_pitch) {
  uint64_t sum = 0;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* ra = a + static_cast<size_t>(y) * width;
    const uint8_t* rb = b + static_cast<size_t>(y) * b_pitch;
    for (uint32_t x = 0; x < width; ++x) {
      const int d = ra[x] - rb[x];
      sum += static_cast<uint64_t>(d * d);
    }
  }
  if (sum == 0) return 99.0;  // identical planes: shown as a cap, not infinity
  const double mse = static_cast<double>(sum) / (static_cast<double>(width) * height);
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

bool read_file(const std::string& path, std::vector<uint8_t>* out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t chunk[1 << 16];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
    out->insert(out->end(), chunk, chunk + n);
  std::fclose(f);
  return true;
}

// Processor time of the calling thread.
double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int measure_psnr(const std::string& source, const std::string& file,
                 const std::string& alpha_source) {
  const bool alpha = !alpha_source.empty();
  Y4mInput in;
  std::string error;
  if (!in.open(alpha ? alpha_source : source, &error))
    return std::fprintf(stderr, "lumoclip: %s\n", error.c_str()), 1;
  HLUMO h = lumo_open(file.c_str(), alpha ? LUMO_OPEN_ALPHA : 0);
  if (!h) return std::fprintf(stderr, "lumoclip: %s: %s\n", file.c_str(), lumo_last_error()), 1;
  if (h->width != in.width() || h->height != in.height()) {
    std::fprintf(stderr, "lumoclip: %s is %ux%u, the source %ux%u\n", file.c_str(), h->width,
                 h->height, in.width(), in.height());
    lumo_close(h);
    return 1;
  }
  // The decoded planes are read where the decoder left them: no conversion
  // stands between the decoder and the comparison.
  const uint32_t w = h->width, ht = h->height;
  double sum[3] = {0, 0, 0}, worst = 1e9;
  uint32_t frames = 0;
  Frame420 src;
  int rc = 0;
  for (uint32_t i = 0; i < h->frame_count; ++i) {
    if (!in.read(&src, &error)) {
      std::fprintf(stderr, "lumoclip: the source ends before frame %u%s%s\n", i + 1,
                   error.empty() ? "" : ": ", error.c_str());
      rc = 1;
      break;
    }
    lumo_decode_frame(h);
    FrameBuffers buffers;
    const FrameBuffers* fb = lumo_inspect_planes(h, &buffers) ? &buffers : nullptr;
    if (h->read_error || !fb || fb->current_set > 1) {
      std::fprintf(stderr, "lumoclip: error decoding frame %u\n", i + 1);
      rc = 1;
      break;
    }
    const LumoPlane* planes = fb->planes[fb->current_set];
    const LumoPlane& y = planes[alpha ? LUMO_PLANE_ALPHA : LUMO_PLANE_Y];
    if (!y.buffer || (!alpha && (!planes[LUMO_PLANE_CR].buffer || !planes[LUMO_PLANE_CB].buffer))) {
      std::fprintf(stderr, "lumoclip: frame %u lacks a decoded plane\n", i + 1);
      rc = 1;
      break;
    }
    const double py = psnr(src.y.data(), y.buffer, w, ht, y.pitch);
    sum[0] += py;
    worst = std::min(worst, py);
    if (!alpha) {
      // The second plane holds the red difference, the third the blue one.
      const LumoPlane& cr = planes[LUMO_PLANE_CR];
      const LumoPlane& cb = planes[LUMO_PLANE_CB];
      sum[1] += psnr(src.cb.data(), cb.buffer, src.chroma_width(), src.chroma_height(), cb.pitch);
      sum[2] += psnr(src.cr.data(), cr.buffer, src.chroma_width(), src.chroma_height(), cr.pitch);
    }
    ++frames;
    lumo_advance_frame(h);
  }
  lumo_close(h);
  if (rc == 0 && frames > 0) {
    if (alpha) {
      std::printf("psnr-alpha %.2f worst %.2f frames %u\n", sum[0] / frames, worst, frames);
    } else {
      std::printf("psnr %.2f %.2f %.2f worst %.2f frames %u\n", sum[0] / frames, sum[1] / frames,
                  sum[2] / frames, worst, frames);
    }
  }
  return rc;
}

int measure_speed(const std::string& file, uint32_t threads, uint32_t runs) {
  std::vector<uint8_t> image;
  if (!read_file(file, &image))
    return std::fprintf(stderr, "lumoclip: cannot read %s\n", file.c_str()), 1;
  // The second thread decodes the upper slices of each frame while this one
  // decodes the lower ones; the frame is ended once both are done.
  HLUMO h = nullptr;
  uint32_t split = 0, slices = 0;
  bool stop = false;
  double helper_cpu = 0;  // the helper's processor time for the current frame
  std::barrier sync(2);
  std::thread helper;
  if (threads == 2) {
    helper = std::thread([&] {
      for (;;) {
        sync.arrive_and_wait();
        if (stop) return;
        const double t = thread_seconds();
        lumo_decode_slices(h, split | ((slices - split) << 4));
        helper_cpu = thread_seconds() - t;
        sync.arrive_and_wait();
      }
    });
  }
  // Wall time depends on what else the machine runs; processor time does
  // not, so both are kept. With two threads the processor time of a frame
  // is that of the busier thread: the frame rate both cores would give
  // when nothing else ran.
  double best_wall = 0, best_cpu = 0;
  uint32_t frames = 0;
  int rc = 0;
  for (uint32_t run = 0; run < runs && rc == 0; ++run) {
    // Alpha planes are decoded whenever the file has them.
    h = lumo_open(reinterpret_cast<const char*>(image.data()), LUMO_OPEN_MEMORY | LUMO_OPEN_ALPHA);
    if (!h) {
      std::fprintf(stderr, "lumoclip: %s: %s\n", file.c_str(), lumo_last_error());
      rc = 1;
      break;
    }
    LumoFrameInspection frame{};
    lumo_inspect_frame(h, &frame);
    slices = std::max<uint32_t>(1, frame.slice_count);
    split = (slices + 1) / 2;
    frames = h->frame_count;
    double cpu = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < frames; ++i) {
      const double c0 = thread_seconds();
      if (threads == 2 && slices > 1) {
        if (!lumo_frame_start(h, lumo_milliseconds())) break;
        sync.arrive_and_wait();
        lumo_decode_slices(h, split << 4);
        sync.arrive_and_wait();
        lumo_frame_end(h, lumo_milliseconds());
        cpu += std::max(thread_seconds() - c0, helper_cpu);
      } else {
        lumo_decode_frame(h);
        cpu += thread_seconds() - c0;
      }
      if (h->read_error) {
        std::fprintf(stderr, "lumoclip: error reading frame %u\n", i + 1);
        rc = 1;
        break;
      }
      lumo_advance_frame(h);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    lumo_close(h);
    if (seconds > 0) best_wall = std::max(best_wall, frames / seconds);
    if (cpu > 0) best_cpu = std::max(best_cpu, frames / cpu);
  }
  if (helper.joinable()) {
    stop = true;
    sync.arrive_and_wait();
    helper.join();
  }
  if (rc == 0) {
    std::printf("fps %.1f cpu-fps %.1f frames %u threads %u slices %u\n", best_wall, best_cpu,
                frames, threads, slices);
  }
  return rc;
}

}  // namespace lumoclip
