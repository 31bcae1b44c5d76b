// Files dropped on the player's window, through the window system's own drop
// events: they play next, the rest of the list after them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "player/player_state.h"
#include "support/test_support.h"
#include "xvfb_display.h"

namespace lumo::player {
namespace {

std::string fixture(const char* name) {
  const char* fixtures = std::getenv("LUMO_FIXTURES");
  return fixtures ? std::string(fixtures) + "/gen1/" + name : "";
}

void push_drop(const std::string& name) {
  SDL_Event e{};
  e.type = SDL_DROPBEGIN;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_DROPFILE;
  e.drop.file = SDL_strdup(name.c_str());
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_DROPCOMPLETE;
  SDL_PushEvent(&e);
}

TEST(DroppedFiles, PlayNextBeforeTheRestOfTheList) {
  LUMO_REQUIRE_DISPLAY();
  // A real name that the list's forms would read as a file inside another
  // ("name|offset"): a dropped name is opened as it is.
  const std::string dropped = lumo::test::temp_path("dropped clip|2");
  std::filesystem::copy_file(fixture("s952_100x70_i_a1.lum"), dropped,
                             std::filesystem::copy_options::overwrite_existing);
  Player p;
  platform::WindowOptions options;
  p.window = platform::window_create(options);
  ASSERT_NE(p.window, nullptr);
  p.file_name = fixture("s951_64x48_i_a0.lum");
  p.list = {fixture("s953_48x40_h_a0.lum")};
  p.whole_list = {p.file_name, p.list.front()};
  p.loop_count = 0;  // would play for ever
  ASSERT_TRUE(open_current_file(p));
  ASSERT_EQ(p.handle->width, 64u);

  push_drop(dropped);
  message_loop(p);  // returns when the next file is due
  EXPECT_TRUE(p.next_file);
  EXPECT_EQ(p.file_name, dropped);
  EXPECT_EQ(p.list, std::vector<std::string>{fixture("s953_48x40_h_a0.lum")});

  p.next_file = false;
  ASSERT_TRUE(open_current_file(p));
  EXPECT_EQ(p.handle->width, 100u);
  EXPECT_EQ(p.handle->height, 70u);

  lumo_close(p.handle);
  present_buffer_close(p.buffer);
  present_buffer_close(p.spare);
  platform::window_destroy(p.window);
}

}  // namespace
}  // namespace lumo::player
