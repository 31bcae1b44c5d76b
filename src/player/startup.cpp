// From the process's arguments to the window: the command text, the decode
// workers, the screen-saver modes, the help, the window and the sound output.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "lumo/lumo_version.h"
#include "player/embedded_command_line.h"
#include "player/help_text.h"
#include "player/player_state.h"
#include "player/process_arguments.h"
#include "player/saver_system.h"
#include "player/settings_store.h"
#include "platform/quit_signal.h"
#ifdef _WIN32
#include "lumo/lumo_win32_sound.h"
#else
#include "lumo/lumo_sdl_sound.h"
#include "player/sound_probe.h"
#endif

namespace lumo::player {
namespace {

constexpr uint32_t kMaxWorkers = 8;
constexpr size_t kQuickPlayMax = 256;

constexpr const char* kUsage =
    "usage: lumoplay [FILE...] [/SWITCH...]\n"
    "       lumoplay --bundle VIDEO -o OUT\n"
    "       lumoplay --help | --version\n";

// On a terminal, or with no display for a box, the help is read where it is
// printed.
bool help_without_box() {
  if (::isatty(STDOUT_FILENO)) return true;
#ifdef _WIN32
  return false;  // Windows always has a desktop for the box
#endif
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return !(x11 && *x11) && !(wayland && *wayland);
}

// The answers that need no window: the exit code, or -1 to go on.
int answer_terminal_options(const ProcessArguments& args) {
  if (args.help_requested) {
    if (!help_without_box()) return -1;  // the help box below
    const char* text = help_text();
    std::fputs(text, stdout);
    if (text[0] == '\0' || text[std::strlen(text) - 1] != '\n') std::fputc('\n', stdout);
    return 0;
  }
  if (args.version_requested) {
    std::printf("lumoplay %s\n", lumo_version_string());
    return 0;
  }
  if (!args.unknown_option.empty()) {
    std::fprintf(stderr, "lumoplay: unknown option %s\n%s", args.unknown_option.c_str(), kUsage);
    return 2;
  }
  return -1;
}

uint32_t processors() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

}  // namespace

bool start_player(Player& p, int argc, char** argv) {
  // Before anything starts SDL: a quit signal must also close a box.
  platform::install_quit_signals();
  const std::string embedded = embedded_command_line();
  const ProcessArguments args = build_process_arguments(argc, argv);
  if (const int answered = answer_terminal_options(args); answered >= 0) {
    p.exit_code = answered;
    return false;
  }
  std::string quick_play = read_setting(settings_files(), kQuickPlayValue).value_or("");
  if (quick_play.size() > kQuickPlayMax) quick_play.resize(kQuickPlayMax);
  CommandLineInput in;
  in.embedded = embedded;
  in.process_command_line = args.command_line;
  in.executable_name = args.executable_name;
  in.quick_play = quick_play;
  in.help_requested = args.help_requested;
  p.command = parse_command_line(in);
  p.own_executable = own_executable_path(argc > 0 ? argv[0] : "lumoplay");

  // One decode worker per processor, at most eight; without any, frames
  // decode on this thread.
  uint32_t list[kMaxWorkers];
  uint32_t started = 0;
  for (const uint32_t workers = std::min(processors(), kMaxWorkers); started < workers; ++started) {
    if (!lumo_start_async_thread(started)) break;
    list[started] = started;
  }
  lumo_set_async_dispatch(list, started);
  p.async_decoding = started > 0;

  const ScreenSaverMode mode = p.command.screen_saver.mode;
  if (mode == ScreenSaverMode::kConfigure) {
    platform::show_message_box(kNoSettingsTitle, kNoSettingsMessage,
                               platform::BoxKind::kInformation);
    p.exit_code = 0;
    return false;
  }
  if (mode == ScreenSaverMode::kInvalidPreview) {
    p.exit_code = 0;
    return false;
  }
  if (p.command.show_help) {
    platform::show_message_box(kHelpTitle, help_text(), platform::BoxKind::kInformation);
    // Help asked for is an answer; help for a mistake, or cut short, is not.
    p.exit_code = args.help_requested && !platform::quit_signalled() ? 0 : 1;
    return false;
  }

  if (!platform::platform_init()) {
    platform::show_message_box("Windows", "Error creating window.", platform::BoxKind::kError);
    p.exit_code = 1;
    return false;
  }
  platform::WindowOptions options;
  options.style = p.s.window_style;
  options.always_on_top = p.s.always_on_top;
  options.screen_saver = p.full_screen_saver();
  options.resizable = (p.s.blit_style == 0 || p.s.blit_style == 2) &&
                      (!p.s.black_background || p.s.window_style == 2);
  // A preview draws inside the given window; any other given window (or a
  // preview number too small to be a window) only owns the player's.
  if (p.s.parent_window != 0) {
    const uint64_t given = static_cast<uint64_t>(p.s.parent_window);
    if (mode == ScreenSaverMode::kPreview && p.s.parent_window > 16)
      options.parent_xid = given;
    else
      options.owner_xid = given;
  }
  p.window = platform::window_create(options);
  if (!p.window) {
    platform::show_message_box("Windows", "Error creating window.", platform::BoxKind::kError);
    p.exit_code = 1;
    return false;
  }
  if (p.s.hide_cursor) platform::set_cursor_visible(false);
  if (mode == ScreenSaverMode::kFullScreen) {
    tell_saver_running(true);
    p.saver_notice_given = true;
  }
  // Playback goes on while the system moves or sizes the window.
  platform::set_modal_event_handler(
      [](const platform::Event& e, void* player) {
        handle_event(*static_cast<Player*>(player), e);
      },
      &p);

#ifdef _WIN32
  // Without a sound device the files play silently.
  lumo_set_sound_system(lumo_win32_sound_system(p.s.sound_output));
#else
  // Without a sound device the files play silently; the user is told once.
  if (const std::string why = probe_sound_device(); !why.empty()) {
    std::fprintf(stderr, "lumoplay: sound is off: %s\n", why.c_str());
  }
  lumo_set_sound_system(lumo_sdl_sound_system(p.s.sound_output));
#endif
  load_volume(p);

  p.whole_list = p.command.files;
  p.list = p.whole_list;
  p.file_name = p.list.front();
  p.list.erase(p.list.begin());
  p.loop_count = p.s.loop_count;
  if (!p.list.empty()) {
    p.multi_file = true;
    p.pass_count = p.loop_count;
    p.loop_count = 1;
  }
  p.preview_start = lumo_milliseconds();
  p.last_activity = 0;
  return true;
}

}  // namespace lumo::player
