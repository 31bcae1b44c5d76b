/*
 * Holds the settings that the lumo_set_* calls make, under one mutex, until the next open takes
 * them. take_pending_settings copies them into the caller's PendingOpen and then restores every
 * default except the track list and count. Those stay in place until reset_pending_tracks or
 * lumo_set_sound_tracks changes them.
 */
#include "core/open_settings.h"

#include <algorithm>
#include <mutex>

namespace lumo {
namespace {

// The all-ones values are the unset defaults; a fresh Settings restores them after each take.
struct Settings {
  uint64_t start_offset = 0;
  uint32_t rate = 0xFFFFFFFFu;
  uint32_t rate_div = 1;
  uint32_t io_size = 0xFFFFFFFFu;
  uint32_t sim_speed = 0xFFFFFFFFu;
  uint32_t track_count = 1;
  int32_t tracks[kMaxPendingTracks] = {0};
  LumoIoOpen io_open = nullptr;
};

std::mutex g_mutex;
Settings g_settings;

}  // namespace

void take_pending_settings(PendingOpen* out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const Settings& s = g_settings;
  std::copy(std::begin(s.tracks), std::end(s.tracks), out->tracks);
  // The record's track pointer refers to out->tracks, so it is valid only while *out lives.
  out->record = LumoOpenRecord{s.start_offset, s.rate,        s.rate_div,  s.io_size,
                               s.sim_speed,    s.track_count, out->tracks, s.io_open};
  const uint32_t count = s.track_count;
  // A default Settings with the old tracks copied back, so the next open asks for the same tracks
  // again.
  Settings fresh;
  std::copy(std::begin(s.tracks), std::end(s.tracks), fresh.tracks);
  fresh.track_count = count;
  g_settings = fresh;
}

void reset_pending_tracks() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_settings.track_count = 1;
  std::fill(std::begin(g_settings.tracks), std::end(g_settings.tracks), 0);
}

}  // namespace lumo

using lumo::g_mutex;
using lumo::g_settings;

extern "C" void lumo_set_file_offset(uint64_t offset) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_settings.start_offset = offset;
}

extern "C" void lumo_set_frame_rate(uint32_t rate, uint32_t rate_div) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_settings.rate = rate;
  g_settings.rate_div = rate_div;
}

extern "C" void lumo_set_io_size(uint32_t bytes) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_settings.io_size = bytes;
}

extern "C" void lumo_set_simulate(uint32_t bytes_per_second) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_settings.sim_speed = bytes_per_second;
}

extern "C" void lumo_set_sound_tracks(uint32_t count, const int32_t* track_ids) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Counts above kMaxPendingTracks are cut, e.g. 40 stores 32 entries; a null track_ids stores n
  // zeros.
  const uint32_t n = std::min(count, lumo::kMaxPendingTracks);
  for (uint32_t i = 0; i < n; ++i) g_settings.tracks[i] = track_ids ? track_ids[i] : 0;
  g_settings.track_count = n;
}

extern "C" void lumo_set_io(LumoIoOpen io_open) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_settings.io_open = io_open;
}
