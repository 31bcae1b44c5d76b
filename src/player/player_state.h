// The player's state from start to exit (one per process) and the steps of
// its life, each in its own file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumo/lumo.h"
#include "platform/platform.h"
#include "platform/present_buffer.h"
#include "player/command_line.h"
#include "player/sleep_rule.h"
#include "player/volume.h"

namespace lumo::player {

enum class StopRequest { kNone, kStop, kImmediate };

struct Player {
  CommandLine command;
  PlayerSettings& s = command.settings;
  std::string own_executable;
  bool async_decoding = false;  // workers are running

  platform::Window* window = nullptr;
  HLUMO handle = nullptr;
  PresentBuffer* buffer = nullptr;
  PresentBuffer* spare = nullptr;  // kept from the previous file for reuse

  std::vector<std::string> list;        // names still to play
  std::vector<std::string> whole_list;  // for the next pass
  std::string file_name;
  int32_t loop_count = 1;  // plays left; 0 or less: forever
  int32_t pass_count = 1;
  bool multi_file = false;

  bool finished = false;
  bool last_frame_held = false;   // the file played to its end: its last frame stays its period
  uint32_t last_frame_until = 0;  // and no longer than this
  bool tail_draining = false;     // the finished file's sound is playing out
  uint32_t tail_deadline = 0;
  StopRequest stop = StopRequest::kNone;
  bool next_file = false;
  uint32_t step_target = 0;
  bool user_pause = false;
  bool has_focus = true;
  int32_t balance = 0;
  bool sound_off_by_seek = false;

  // Picture inside the window.
  int32_t video_x = 0, video_y = 0;
  int32_t video_width = 0, video_height = 0;
  int32_t statistics_height = 0;
  int32_t client_width = 0, client_height = 0;  // as the player last sized it
  bool paint_borders = false;
  bool interlaced = false;  // scaling modes 2, 5, 6: repaint the picture black first
  uint32_t force_copy = 0;
  uint32_t copy_offset_x = 0,
           copy_offset_y =
               0;  // picture smaller than the buffer  // COPY_ALL while a full copy is due
  bool slider_was_visible = false;
  uint32_t shown_frame = 0;
  bool window_moving = false;  // a move timer would run on other systems

  bool closing_shown = false;
  uint32_t closing_deadline = 0;
  uint32_t last_activity = 0;
  uint32_t preview_start = 0;

  bool saver_notice_given = false;  // the system was told a screen saver runs

  // Screen-saver mouse tracking.
  int32_t saver_mouse_x = INT32_MIN, saver_mouse_y = INT32_MIN;
  int32_t saver_moves = 0;

  // A jump by time plays on once its target is shown (a seek by frame keeps
  // the pause).
  bool resume_after_seek = false;
  Volume volume;
  // A brief text (the volume) on the statistics line, or over the picture
  // without one, until the deadline; the line it stands in for.
  std::string notice;
  uint32_t notice_until = 0;
  std::string statistics_text;
  std::vector<platform::OverlayText> overlays;           // as last set
  int32_t pointer_x = INT32_MIN, pointer_y = INT32_MIN;  // in the client area
  // Names of a drop still arriving, and every dropped name: those are opened
  // as named, whatever form their text has.
  std::vector<std::string> dropping;
  std::vector<std::string> dropped_names;

  PlaybackSummary summary{};
  bool summary_captured = false;
  bool quit = false;
  bool file_failed = false;  // a file ended on a read error: the exit code tells
  int exit_code = 0;

  bool full_screen_saver() const {
    return command.screen_saver.mode == ScreenSaverMode::kFullScreen ||
           command.screen_saver.mode == ScreenSaverMode::kFullScreenQuiet;
  }
  bool screen_saver() const { return command.screen_saver.mode != ScreenSaverMode::kNone; }
};

// startup.cpp: everything up to the first file; false with exit_code set
// when the player ends there.
bool start_player(Player& p, int argc, char** argv);
// open_file.cpp: opens p.file_name, sizes and places the picture; false
// with exit_code 1 after telling the user.
bool open_current_file(Player& p);
// placement.cpp
bool place_picture(Player& p);
void relayout_for_size(Player& p, int32_t client_width, int32_t client_height);
// main_loop.cpp
void message_loop(Player& p);
void frame_check(Player& p);
void destroy_window(Player& p);
// show_frame.cpp
void show_next_frame(Player& p);
void decode_start(Player& p);
void decode_finish(Player& p);
bool slider_shows(const Player& p);
// read_failure.cpp: a file whose reading failed is ended through the error
// box; sets the finished mark.
void end_file_on_read_error(Player& p);
// closing_picture.cpp
void show_closing_picture(Player& p);
// sound_tail.cpp: true while a file that played to its end still has sound
// to play; the caller keeps its last picture up meanwhile.
bool sound_tail_playing(Player& p);
// last_frame_hold.cpp: the last frame of a file that played to its end is
// held for its period (armed as it is shown; true while it still shows).
void hold_last_frame(Player& p);
bool last_frame_showing(Player& p);
// controls.cpp
void handle_event(Player& p, const platform::Event& e);
void stop_playback(Player& p);
void toggle_pause(Player& p);
void seek_to_frame(Player& p, int64_t target, bool relative);
void repaint(Player& p);
// full_screen.cpp: the desktop's full-screen state, and the picture fitted
// to the window after each change.
void toggle_full_screen(Player& p);
void enter_full_screen_when_asked(Player& p);
void fit_picture_to_client(Player& p, int32_t client_width, int32_t client_height);
// volume_control.cpp
void load_volume(Player& p);
void apply_volume(Player& p, bool only_when_changed);
void set_volume(Player& p, const Volume& v);
// overlays.cpp: the slider's times and the brief notice.
void show_notice(Player& p, const std::string& text);
void update_overlays(Player& p, bool present);
void draw_statistics_text(Player& p);
void end_expired_notice(Player& p);
// shutdown.cpp
void shut_down(Player& p);
// The system learns that the screen saver's run is over, when it was told of it.
void end_saver_notice(Player& p);
void capture_summary(Player& p);

}  // namespace lumo::player
