// On an 8-bit display no style is offered.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/present_buffer.h"
#include "xvfb_display.h"

namespace lumo {
namespace {

TEST(Present8BitDisplay, EveryStyleRefused) {
  LUMO_REQUIRE_DISPLAY();
  platform::WindowOptions o;
  o.client_width = 64, o.client_height = 48;
  platform::Window* window = platform::window_create(o);
  if (!window) GTEST_SKIP() << "no window on an 8-bit display";
  platform::DisplayInfo info;
  ASSERT_TRUE(platform::display_info(window, &info));
  // SDL describes no palette display mode: it reports an unknown layout (0
  // bits), which counts as a palette display all the same.
  ASSERT_LE(info.bits_per_pixel, 8u);
  for (uint32_t style = 0; style < PRESENT_STYLE_COUNT; ++style) {
    SCOPED_TRACE(style);
    EXPECT_EQ(present_buffer_open(window, 64, 48, style), nullptr);
    EXPECT_STREQ(present_buffer_last_error(), "256 color mode not supported.");
  }
  platform::window_destroy(window);
}

}  // namespace
}  // namespace lumo
