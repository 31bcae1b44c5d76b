// Opening one name of the list: the pending open settings from the switches,
// the file in its form, and the first decode.
#include <sys/stat.h>

#include <algorithm>

#include "player/file_list.h"
#include "player/player_state.h"
#include "player/settings_store.h"
#include "player/speaker_assignment.h"
#include "player/version_check.h"
#include "player/web_page.h"

namespace lumo::player {
namespace {

void set_pending_open_settings(const PlayerSettings& s) {
  // Only values whose flag is set are passed on, and they are passed before lumo_open, which
  // receives the same flags.
  if (s.open_flags & kOpenFrameRate) {
    lumo_set_frame_rate(static_cast<uint32_t>(s.frame_rate),
                        static_cast<uint32_t>(s.frame_rate_div));
  }
  if (s.open_flags & kOpenBufferSize) lumo_set_io_size(static_cast<uint32_t>(s.read_buffer_size));
  if (s.open_flags & kOpenSimulatedSpeed) lumo_set_simulate(static_cast<uint32_t>(s.read_speed));
  if (s.open_flags & kOpenTrackList) {
    // The track count is held within 0 ... kMaxTracks before it goes with the list.
    const auto count = static_cast<uint32_t>(std::clamp<int32_t>(s.track_count, 0, kMaxTracks));
    lumo_set_sound_tracks(count, s.track_list.data());
  }
}

HLUMO open_path(const PlayerSettings& s, const std::string& path, const FileTarget& target) {
  // Runs before every attempt, the fallback path included, so both opens get the same settings.
  set_pending_open_settings(s);
  // Only the two offset forms carry the start-offset flag, so only they set a file offset.
  if (target.open_flags & kOpenStartOffset) lumo_set_file_offset(target.start_offset);
  return lumo_open(path.c_str(), s.open_flags | target.open_flags);
}

bool regular_file(const std::string& name) {
  struct stat st;
  // A failed stat, a directory or any other non-regular file gives false.
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// True when the user chose to look for a newer version.
bool run_version_check(Player& p) {
  // Without the suite beside the player no check runs and opening goes on.
  if (!suite_beside(p.own_executable)) return false;
  VersionCheckActions actions;
  actions.ask = [&p] {
    return platform::ask_yes_no(kVersionCheckTitle, kVersionCheckText, p.window);
  };
  actions.open = [](const std::string& url) { open_web_page(url); };
  actions.before_exit = [&p] {
    sleep_ms(250);
    destroy_window(p);
  };
  return version_check(local_date(), settings_files(), actions);
}

}  // namespace

bool open_current_file(Player& p) {
  FileTarget target = resolve_file_name(p.file_name, p.own_executable);
  // A dropped name is a file's real name, whatever it looks like.
  if (std::find(p.dropped_names.begin(), p.dropped_names.end(), p.file_name) !=
      p.dropped_names.end()) {
    // The default target is kWithExtension with no fallback, offset or flags, so the name opens
    // exactly as given.
    target = FileTarget{};
    target.path = p.file_name;
  }
  // The player's own executable skips the check; a yes answer ends the player with exit code 1
  // before anything opens.
  if (target.form != FileForm::kOwnExecutable && run_version_check(p)) {
    p.exit_code = 1;
    return false;
  }
  // A file that really has no extension is opened as named.
  if (target.form == FileForm::kWithoutExtension && regular_file(p.file_name)) {
    target.path = p.file_name;
    target.fallback_path.clear();
  }
  p.handle = open_path(p.s, target.path, target);
  // Points at the path that succeeded, so the title names the file really opened.
  const std::string* opened = &target.path;
  // Only kWithoutExtension has a fallback: ".lum" after ".lm2" fails.
  if (!p.handle && !target.fallback_path.empty()) {
    p.handle = open_path(p.s, target.fallback_path, target);
    opened = &target.fallback_path;
  }
  if (!p.handle) {
    const std::string error = lumo_last_error();
    platform::show_message_box("Lumo Error", error.c_str(), platform::BoxKind::kError, p.window,
                               p.file_name.c_str());
    destroy_window(p);
    p.exit_code = 1;
    return false;
  }
  // The ":offset" form keeps the window's title, since its path is the player itself.
  if (target.form != FileForm::kOwnExecutable && p.window) {
    platform::window_set_title(p.window, window_title(*opened).c_str());
  }
  if (p.s.sound_output == 2) apply_speakers(p.handle);
  apply_volume(p, true);
  decode_start(p);
  // On failure the handle stays in p.handle, and main closes it on the way out because the player
  // is not quitting.
  if (!place_picture(p)) {
    p.exit_code = 1;
    return false;
  }
  return true;
}

}  // namespace lumo::player
