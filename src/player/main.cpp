// lumoplay: plays Lumo videos in a window, full screen or as a screen saver.
// "lumoplay --bundle VIDEO -o OUT" writes a copy of the player that plays
// VIDEO, appended to it, full screen in an endless loop.
#include <cstdio>
#include <cstring>
#include <string>

#include "lumo/lumo.h"
#include "player/bundle.h"
#include "player/player_state.h"
#include "player/process_arguments.h"

namespace {

int bundle(int argc, char** argv) {
  if (argc != 5 || std::strcmp(argv[3], "-o") != 0) {
    std::fprintf(stderr, "usage: lumoplay --bundle VIDEO -o OUT\n");
    return 1;
  }
  // A copy that cannot play its video is no use: the video must open first.
  HLUMO video =
      lumo_open(argv[2], lumo::player::kOpenNoInitialFill | lumo::player::kOpenNoReadThread);
  if (!video) {
    std::fprintf(stderr, "lumoplay: %s: %s\n", argv[2], lumo_last_error());
    return 1;
  }
  lumo_close(video);
  const std::string player = lumo::player::own_executable_path(argv[0]);
  return lumo::player::write_bundle(player, argv[2], argv[4]) ? 0 : 1;
}

int play(int argc, char** argv) {
  using namespace lumo::player;
  Player p;
  if (!start_player(p, argc, argv)) return p.exit_code;
  while (!p.quit) {
    if (!open_current_file(p)) break;
    p.next_file = false;
    message_loop(p);
    if (p.quit) break;
  }
  // Anything still open after an error.
  if (!p.quit) {
    lumo_close(p.handle);
    present_buffer_close(p.buffer);
    present_buffer_close(p.spare);
  }
  end_saver_notice(p);
  // A quit request can end the player while its window still stands.
  if (p.window) lumo::platform::window_destroy(p.window);
  lumo::platform::platform_quit();
  return p.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--bundle") == 0) return bundle(argc, argv);
  return play(argc, argv);
}
