#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.h"

namespace lumo::platform {
namespace {

// Without a display the text still reaches the terminal, and the call
// returns instead of waiting for a box nobody can see.
TEST(MessageBox, TerminalOnlyWithoutADisplay) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(show_message_box("Lumo Error", "Not a Lumo file.", BoxKind::kError));
  EXPECT_FALSE(show_message_box("Lumo Playback Summary", "Video: 64 x 48\nTotal frames: 3\n",
                                BoxKind::kInformation));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Lumo Error: Not a Lumo file.\n"
            "Lumo Playback Summary: Video: 64 x 48\nTotal frames: 3\n\n");
}

}  // namespace
}  // namespace lumo::platform
