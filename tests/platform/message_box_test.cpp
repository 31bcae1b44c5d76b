#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/box_window.h"
#include "platform/platform.h"
#include "platform/window_internal.h"

namespace lumo::platform {
namespace {

// Without a display the text still reaches the terminal (errors on stderr
// after their title, information alone on stdout), and the call returns
// instead of waiting for a box nobody can see.
TEST(MessageBox, TerminalOnlyWithoutADisplay) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(show_message_box("Lumo Error", "Not a Lumo file.", BoxKind::kError));
  EXPECT_FALSE(show_message_box("Lumo Playback Summary", "Video: 64 x 48\nTotal frames: 3\n",
                                BoxKind::kInformation));
  EXPECT_FALSE(show_message_box("Help", "no line end", BoxKind::kInformation));
  EXPECT_FALSE(ask_yes_no("Question", "Look now?"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Video: 64 x 48\nTotal frames: 3\nno line end\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Lumo Error: Not a Lumo file.\nQuestion: Look now?\n");
}

TEST(MessageBox, LinesEndAtLineEnds) {
  EXPECT_EQ(box_lines("a\nb\n"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(box_lines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(box_lines("a\r\n\tb"), (std::vector<std::string>{"a", "\tb"}));
  EXPECT_EQ(box_lines(""), (std::vector<std::string>{""}));
}

// The text after the first tab starts in one column for every line, right of
// the widest switch (the help's "/T##;##;##" is wider than one tab step).
TEST(MessageBox, FirstTabIsOneColumnForTheBox) {
  TTF_Font* font = line_font();
  if (!font) GTEST_SKIP() << "no font";
  const std::vector<std::string> lines = {"    /P  \t- Preload.", "    /T##;##;##\t- Tracks.",
                                          "         \t    continued", "no tab here"};
  const int column = box_tab_column(font, lines);
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const std::vector<int> starts = box_piece_starts(font, line, column);
    if (starts.size() < 2) continue;
    EXPECT_EQ(starts[1], column);
    int width = 0, height = 0;
    ASSERT_EQ(TTF_SizeUTF8(font, line.substr(0, line.find('\t')).c_str(), &width, &height), 0);
    EXPECT_GT(starts[1], width);
  }
}

}  // namespace
}  // namespace lumo::platform
