/*
 * Tests parse_command_line, which merges an embedded command text, the process command line and
 * optional quick-play switches into player settings, leftover names and a help decision, along
 * with screen-saver detection and the help text. SwitchTable drives a table of Case rows: each
 * row's Edit is applied to a default PlayerSettings to build the expected settings, which are then
 * compared whole with the parser's output. Other tests cover saturation of oversized numbers, very
 * long input, a seeded random fuzz that checks invariants, the screen-saver modes and overrides,
 * and agreement between the help text and the parser.
 */
#include "player/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "player/help_text.h"
#include "settings_printer.h"

namespace lumo::player {
namespace {

using Edit = std::function<void(PlayerSettings&)>;

// One table row: the embedded and process texts given to the parser, the edit that turns default
// settings into the expected ones, the names expected to be left over (unconsumed switches
// included), and whether the help must show.
struct Case {
  const char* embedded;
  const char* process;
  Edit expect;                     // applied to the defaults
  std::vector<std::string> files;  // the names left over
  bool help;
};

// An embedded text as the rows use it: the parser reports the leading name as a file and applies
// the switches after it.
constexpr const char* kAppended = ":447488 /L /w-1 /h-1";

// Edit for rows whose expected settings are exactly the defaults.
void none(PlayerSettings&) {}

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // No switches: every default.
      {"", "a.lm2", none, {"a.lm2"}, false},

      // Loop count: alone is forever, a number counts the plays.
      {"", "/L a.lm2", [](auto& s) { s.loop_count = 0; }, {"a.lm2"}, false},
      {"", "/L3 a.lm2", [](auto& s) { s.loop_count = 3; }, {"a.lm2"}, false},
      {"", "a.lm2 /l", [](auto& s) { s.loop_count = 0; }, {"a.lm2"}, false},

      // Frame rate: alone is as fast as possible; decimals and ";" are reduced.
      {"",
       "/F a.lm2",
       [](auto& s) {
         // Per this row a bare /F sets both parts of the rate to 0 yet still sets the frame-rate
         // open flag.
         s.frame_rate = 0;
         s.frame_rate_div = 0;
         s.open_flags = kOpenFrameRate;
       },
       {"a.lm2"},
       false},
      {"",
       "/F15 a.lm2",
       [](auto& s) {
         s.frame_rate = 15;
         s.frame_rate_div = 1;
         s.open_flags = kOpenFrameRate;
       },
       {"a.lm2"},
       false},
      {"",
       "/F30000;1001 a.lm2",
       [](auto& s) {
         s.frame_rate = 30000;
         s.frame_rate_div = 1001;
         s.open_flags = kOpenFrameRate;
       },
       {"a.lm2"},
       false},
      {"",
       "/F29.97 a.lm2",
       [](auto& s) {
         // The decimal becomes a fraction and is reduced: 29.97 is 2997/100, which has no common
         // factor left.
         s.frame_rate = 2997;
         s.frame_rate_div = 100;
         s.open_flags = kOpenFrameRate;
       },
       {"a.lm2"},
       false},
      {"",
       "/F12.50 a.lm2",
       [](auto& s) {
         // 12.50 is 1250/100, reduced by 50 to 25/2.
         s.frame_rate = 25;
         s.frame_rate_div = 2;
         s.open_flags = kOpenFrameRate;
       },
       {"a.lm2"},
       false},
      {"",
       "/F60;2.5 a.lm2",
       [](auto& s) {
         // 60;2.5 is 60 divided by 2.5, that is 600/25, reduced to 24/1.
         s.frame_rate = 24;
         s.frame_rate_div = 1;
         s.open_flags = kOpenFrameRate;
       },
       {"a.lm2"},
       false},
      {"",
       "/F30;0 a.lm2",
       [](auto& s) {
         // A zero divisor is taken as 1 rather than rejected.
         s.frame_rate = 30;
         s.frame_rate_div = 1;
         s.open_flags = kOpenFrameRate;
       },
       {"a.lm2"},
       false},
      // A rate below zero is no rate: the switch stays and shows the help.
      {"", "/F-5 a.lm2", none, {"/F-5", "a.lm2"}, true},
      {"", "/F15;-1 a.lm2", none, {"/F15;-1", "a.lm2"}, true},

      // Track list: digit runs, at most eight; a quoted value with both quotes.
      {"",
       "/T2;0 a.lm2",
       [](auto& s) {
         s.track_list = {2, 0};
         s.track_count = 2;
         s.open_flags = kOpenTrackList;
       },
       {"a.lm2"},
       false},
      {"",
       "/T1;2;3;4;5;6;7;8;9 a.lm2",
       [](auto& s) {
         // Nine values are given but only the first eight are kept, and the dropped ninth does not
         // make the help show.
         s.track_list = {1, 2, 3, 4, 5, 6, 7, 8};
         s.track_count = 8;
         s.open_flags = kOpenTrackList;
       },
       {"a.lm2"},
       false},
      {"",
       "/t\"3 14\" a.lm2",
       [](auto& s) {
         // Inside quotes the digit runs are separated by a space instead of ';'.
         s.track_list = {3, 14};
         s.track_count = 2;
         s.open_flags = kOpenTrackList;
       },
       {"a.lm2"},
       false},

      // Read speed and buffer: "+" adds; a zero speed sets no flag.
      {"",
       "/E100000+50000 a.lm2",
       [](auto& s) {
         // 100000+50000 is summed into the buffer size; no simulated-speed flag is set.
         s.read_buffer_size = 150000;
         s.open_flags = kOpenBufferSize;
       },
       {"a.lm2"},
       false},
      {"", "/M0 a.lm2", none, {"a.lm2"}, false},
      {"",
       "/M500000 a.lm2",
       [](auto& s) {
         s.read_speed = 500000;
         s.open_flags = kOpenSimulatedSpeed;
       },
       {"a.lm2"},
       false},

      // Number switches and flags, written in every way they can be joined.
      {"",
       "/U15 /Z2/I101 /#4242 /X-20 /Y30 /B3 a.lm2",
       [](auto& s) {
         s.disabled_controls = 15;
         s.sound_output = 2;
         // Per this row /I101 gives window style 1 plus always_on_top, while /I201 in the next row
         // gives style 1 alone; /I101 is read even though it follows /Z2 with no space.
         s.window_style = 1;
         s.always_on_top = true;
         s.parent_window = 4242;
         s.window_x = -20;
         s.window_y = 30;
         s.blit_style = 3;
       },
       {"a.lm2"},
       false},
      {"", "/I201 a.lm2", [](auto& s) { s.window_style = 1; }, {"a.lm2"}, false},
      {"",
       "/s/Q /j,/C- /N. /G+ /P /K a.lm2",
       [](auto& s) {
         // Flags take no value, so the characters after them stay as names: the ',' after /j and
         // the '-' after /C join into one name ',-', then '.' and '+' follow in order.
         s.show_summary = s.show_statistics = s.pause_on_focus_loss = s.hide_cursor = true;
         s.open_flags = kOpenNeverSkip | kOpenNoInitialFill | kOpenPreload | kOpenNoReadThread;
       },
       // What follows a flag stays in the text.
       {",-", ".", "+", "a.lm2"},
       false},
      {"",
       "/I0 /R a.lm2",
       [](auto& s) {
         // Per this row /I0 together with /R gives window style 2 and a black background.
         s.black_background = true;
         s.window_style = 2;
       },
       {"a.lm2"},
       false},
      {"",
       "/+\"trace all\" a.lm2",
       [](auto& s) {
         s.profiler_enabled = true;
         s.profiler_argument = "trace all";
       },
       {"a.lm2"},
       false},

      // Display options: alpha (+1000), grey (+100), scaling mode limited to 7.
      {"",
       "/A1105 a.lm2",
       [](auto& s) {
         // 1105 splits into 1000 (alpha, which also sets the show-alpha copy flag), 100 (grey) and
         // 5, the scaling mode placed at bit 28.
         s.open_flags = kOpenAlpha | kOpenGreyScale | (5u << 28);
         s.copy_flags = kCopyShowAlpha;
       },
       {"a.lm2"},
       false},
      {"", "/A9 a.lm2", [](auto& s) { s.open_flags = 7u << 28; }, {"a.lm2"}, false},
      {"", "/A2000 a.lm2", [](auto& s) { s.open_flags = 7u << 28; }, {"a.lm2"}, false},

      // Stretch fractions; -1 stays -1/1 however it is written.
      {"",
       "/W-1.0 /H-1 a.lm2",
       [](auto& s) {
         // -1.0 and -1 both give -1/1.
         s.stretch_width = {-1, 1};
         s.stretch_height = {-1, 1};
       },
       {"a.lm2"},
       false},
      {"",
       "/W640 /H480;2 a.lm2",
       [](auto& s) {
         s.stretch_width = {640, 1};
         // 480;2 is 480 over 2, reduced to 240/1.
         s.stretch_height = {240, 1};
       },
       {"a.lm2"},
       false},

      // Display mode: resolution = value mod 100, depth = value / 100.
      {"",
       "/D211 a.lm2",
       [](auto& s) {
         // 211 splits into depth part 2 and resolution part 11, which this row expects as 1024 by
         // 768 with depth code 32.
         s.display_mode_given = true;
         s.display_width = 1024;
         s.display_height = 768;
         s.display_depth_code = 32;
       },
       {"a.lm2"},
       false},
      {"",
       "/D8 a.lm2",
       [](auto& s) {
         // 8 has depth part 0 and resolution part 8, expected as 640 by 480 with depth code 16.
         s.display_mode_given = true;
         s.display_width = 640;
         s.display_height = 480;
         s.display_depth_code = 16;
       },
       {"a.lm2"},
       false},
      {"",
       "/D613 a.lm2",
       [](auto& s) {
         s.display_mode_given = true;
         s.display_width = 1280;
         s.display_height = 1024;
         s.display_depth_code = 3;
       },
       {"a.lm2"},
       false},
      {"",
       "/D399 a.lm2",
       [](auto& s) {
         // Resolution part 99 leaves width and height at their defaults, while depth part 3 still
         // sets depth code 8.
         s.display_mode_given = true;
         s.display_depth_code = 8;
       },
       {"a.lm2"},
       false},
      {"",
       "/D701 a.lm2",
       [](auto& s) {
         // Depth part 7 leaves the depth code at its default, while resolution part 1 still
         // applies.
         s.display_mode_given = true;
         s.display_width = 320;
         s.display_height = 200;
       },
       {"a.lm2"},
       false},

      // Help: a switch left over (unknown, repeated, valueless) or no file.
      {"", "/S5 a.lm2", none, {"/S5", "a.lm2"}, true},
      {"", "/L3 /L2 a.lm2", [](auto& s) { s.loop_count = 3; }, {"/L2", "a.lm2"}, true},
      {"", "/V a.lm2", none, {"/V", "a.lm2"}, true},
      {"", "/T a.lm2", none, {"/T", "a.lm2"}, true},
      {"", "/S", [](auto& s) { s.show_summary = true; }, {}, true},
      {"", "  \t ", none, {}, true},
      {"", "", none, {}, true},

      // Quoted names: switches are never taken from inside quotes.
      {"", "\"/L3 b.lm2\" /-L \"c/d.lum\"", none, {"/L3 b.lm2", "c/d.lum"}, false},

      // The embedded command line and its cancelling.
      {kAppended,
       "",
       [](auto& s) {
         // With no process text the embedded /L, /w-1 and /h-1 apply, and the embedded leading
         // name becomes the file.
         s.loop_count = 0;
         s.stretch_width = s.stretch_height = {-1, 1};
       },
       {":447488"},
       false},
      {kAppended,
       "/-L",
       [](auto& s) {
         // /-L in the process text cancels the embedded /L, so the loop count returns to its
         // default.
         s.stretch_width = s.stretch_height = {-1, 1};
       },
       {":447488"},
       false},
      {kAppended,
       "/-l /L3",
       [](auto& s) {
         // A cancel followed by a new value lets the process text replace an embedded switch.
         s.loop_count = 3;
         s.stretch_width = s.stretch_height = {-1, 1};
       },
       {":447488"},
       false},
      {kAppended,
       "/L3",
       [](auto& s) {
         // Without a cancel the process /L3 repeats the embedded /L, so it is left over, the help
         // shows and the embedded value stays.
         s.loop_count = 0;
         s.stretch_width = s.stretch_height = {-1, 1};
       },
       {":447488", "/L3"},
       true},
      {kAppended,
       "/-W/-H /S",
       [](auto& s) {
         // /-W and /-H, written with no space between, cancel the embedded lower-case /w and /h.
         s.loop_count = 0;
         s.show_summary = true;
       },
       {":447488"},
       false},
      {":100 /L~~~~/S~~~", "", [](auto& s) { s.loop_count = 0; }, {":100"}, false},
      {"", "/L2 /T\"1 2\" a.lm2 /L5 /-T/-l", none, {"a.lm2"}, false},
      {"", "a.lm2 /S/-", [](auto& s) { s.show_summary = true; }, {"a.lm2"}, false},
      {"", "/-5 a.lm2", none, {"/-5", "a.lm2"}, true},
  };
  return table;
}

// Every row uses the executable name lumoplay, which lacks a .scr ending, so the screen-saver mode
// must stay kNone.
TEST(CommandLine, SwitchTable) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(std::string("embedded [") + c.embedded + "] process [" + c.process + "]");
    CommandLineInput in;
    in.embedded = c.embedded;
    in.process_command_line = c.process;
    in.executable_name = "lumoplay";
    const CommandLine out = parse_command_line(in);
    PlayerSettings want;
    // Expected settings start from the defaults and only the row's edit changes them, so any other
    // field the parser touched makes the comparison fail.
    c.expect(want);
    EXPECT_EQ(out.settings, want);
    EXPECT_EQ(out.files, c.files);
    EXPECT_EQ(out.show_help, c.help);
    EXPECT_EQ(out.screen_saver.mode, ScreenSaverMode::kNone);
  }
}

TEST(CommandLine, QuickPlaySwitchesAreAppended) {
  CommandLineInput in;
  // /! at the end of the process line pulls in the saved quick-play switches and is itself
  // consumed, leaving only a.lm2 as a name.
  in.process_command_line = "a.lm2/!";
  in.quick_play = "/S /L2";
  const CommandLine out = parse_command_line(in);
  EXPECT_TRUE(out.settings.show_summary);
  EXPECT_EQ(out.settings.loop_count, 2);
  EXPECT_EQ(out.files, std::vector<std::string>{"a.lm2"});
  EXPECT_FALSE(out.show_help);

  in.process_command_line = "a.lm2";  // without /! the saved switches are ignored
  EXPECT_FALSE(parse_command_line(in).settings.show_summary);
}

// Numbers far beyond 32 bits must saturate rather than wrap, and a ';' divisor close to zero must
// not leave a zero or negative fraction.
TEST(CommandLine, HostileValuesStayBounded) {
  CommandLineInput in;
  in.process_command_line =
      "/L99999999999999999999999999+99999999999999999999 /X-99999999999999999999 "
      "/F99999999999999999999.99999999999999999999;0.000000000000000000001 /T\"99999999999 /E";
  const CommandLine out = parse_command_line(in);
  EXPECT_EQ(out.settings.loop_count, INT32_MAX);
  EXPECT_EQ(out.settings.window_x, INT32_MIN);
  EXPECT_GT(out.settings.frame_rate, 0);
  EXPECT_GT(out.settings.frame_rate_div, 0);
  // The unclosed quote makes everything after it, /E included, part of the track value, whose
  // digit run saturates to INT32_MAX.
  EXPECT_EQ(out.settings.track_count, 1);
  EXPECT_EQ(out.settings.track_list[0], INT32_MAX);
  EXPECT_TRUE(out.show_help);  // the unclosed quote swallowed the rest: no file
}

TEST(CommandLine, LongCancellingTextIsHandled) {
  std::string text;
  // 20000 repetitions make a 140000-character text in which each /L3 is cancelled by the next /-L,
  // so the loop count returns to its default, asserted here as 1.
  for (int i = 0; i < 20000; ++i) text += "/L3 /-L";
  text += " a.lm2";
  CommandLineInput in;
  in.process_command_line = text;
  const CommandLine out = parse_command_line(in);
  EXPECT_EQ(out.settings.loop_count, 1);
  EXPECT_EQ(out.files, std::vector<std::string>{"a.lm2"});
}

TEST(CommandLine, RandomTextsKeepInvariants) {
  // Texts made of the syntax's own characters, parsed under the sanitizers.
  const std::string alphabet = "/-\"+;.:|~ \t0123456789LlFfTtWwHhDdAaSs!#ZzEeBb";
  // A fixed seed makes the 5000 texts repeatable; next is a linear congruential step that wraps
  // modulo 2^32 through unsigned overflow.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int n = 0; n < 5000; ++n) {
    std::string embedded, process;
    // Embedded texts get up to 23 characters and process texts up to 39, each character drawn from
    // the alphabet.
    for (uint32_t len = next() % 24; len-- > 0;) embedded += alphabet[next() % alphabet.size()];
    for (uint32_t len = next() % 40; len-- > 0;) process += alphabet[next() % alphabet.size()];
    SCOPED_TRACE("[" + embedded + "] [" + process + "]");
    CommandLineInput in;
    in.embedded = embedded;
    in.process_command_line = process;
    // Quick-play switches are supplied so any /! the generator produces also exercises the
    // appending path.
    in.quick_play = "/S /L2";
    const CommandLine out = parse_command_line(in);
    const PlayerSettings& s = out.settings;
    ASSERT_GE(s.track_count, 0);
    ASSERT_LE(s.track_count, kMaxTracks);
    ASSERT_GT(s.stretch_width.denominator, 0);
    ASSERT_GT(s.stretch_height.denominator, 0);
    // With bits 28 to 30 cleared, where the /A rows place the scaling mode, every remaining set
    // bit must be one of the named open flags.
    ASSERT_EQ(s.open_flags & 0x8FFFFFFFu &
                  ~(kOpenFrameRate | kOpenPreload | kOpenTrackList | kOpenGreyScale |
                    kOpenNeverSkip | kOpenAlpha | kOpenNoInitialFill | kOpenSimulatedSpeed |
                    kOpenBufferSize | kOpenNoReadThread),
              0u);
    // The help shows exactly when a switch is left outside quotes or no name is.
    bool quoted = false, slash = false;
    // Recomputes the help rule from the leftover text: a '/' outside a quoted span counts as a
    // leftover switch.
    for (char c : out.file_list) {
      if (c == '"')
        quoted = !quoted;
      else if (c == '/' && !quoted)
        slash = true;
    }
    ASSERT_EQ(out.show_help, slash || out.files.empty());
  }
}

struct SaverCase {
  const char* process;
  ScreenSaverMode mode;
  int64_t preview_window;
};

TEST(ScreenSaver, ModesFromProcessCommandLine) {
  // Screen-saver switches accept '/' or '-' in either case, and ':' or a space before a preview
  // window id, which may be quoted; a leading quoted path is skipped, a missing or zero id gives
  // kInvalidPreview, and no recognised switch gives kFullScreenQuiet.
  const SaverCase table[] = {
      {"/s", ScreenSaverMode::kFullScreen, 0},
      {"-S", ScreenSaverMode::kFullScreen, 0},
      {"/c:1234", ScreenSaverMode::kConfigure, 0},
      {"/p 1234", ScreenSaverMode::kPreview, 1234},
      {"/P:77", ScreenSaverMode::kPreview, 77},
      {"/p \"88\"", ScreenSaverMode::kPreview, 88},
      {"/p", ScreenSaverMode::kInvalidPreview, 0},
      {"/p 0", ScreenSaverMode::kInvalidPreview, 0},
      {"", ScreenSaverMode::kFullScreenQuiet, 0},
      {"/x", ScreenSaverMode::kFullScreenQuiet, 0},
      {"\"/home/c/x\" /s", ScreenSaverMode::kFullScreen, 0},
  };
  for (const SaverCase& c : table) {
    SCOPED_TRACE(c.process);
    const ScreenSaverRequest r = screen_saver_request(c.process);
    EXPECT_EQ(r.mode, c.mode);
    EXPECT_EQ(r.preview_window, c.preview_window);
  }
}

TEST(ScreenSaver, ChosenByExecutableName) {
  // The check ignores case, directories and surrounding quotes, and needs .scr at the very end;
  // "cr" is shorter than that suffix.
  EXPECT_TRUE(is_screen_saver_name("lumoplay.scr"));
  EXPECT_TRUE(is_screen_saver_name("/usr/bin/LumoPlay.SCR"));
  EXPECT_TRUE(is_screen_saver_name("\"C:\\x\\lumo.Scr\""));
  EXPECT_FALSE(is_screen_saver_name("lumoplay"));
  EXPECT_FALSE(is_screen_saver_name("lumoplay.scr.bak"));
  EXPECT_FALSE(is_screen_saver_name("cr"));
}

TEST(ScreenSaver, OverridesSwitchesAndIgnoresProcessLine) {
  CommandLineInput in;
  in.embedded = ":447488 /L3 /B5 /T2 /D208 /I0";
  in.executable_name = "lumoplay.scr";

  // As a screen saver the process line only picks the mode, so /S here does not turn on the
  // summary.
  in.process_command_line = "/s /S";  // never parsed as switches
  CommandLine out = parse_command_line(in);
  EXPECT_EQ(out.screen_saver.mode, ScreenSaverMode::kFullScreen);
  EXPECT_FALSE(out.show_help);
  EXPECT_FALSE(out.settings.show_summary);
  EXPECT_EQ(out.files, std::vector<std::string>{":447488"});
  // The saver forces looping forever, a black background, window style 2, a hidden cursor, blit
  // style 2, always on top and disabled controls 15, overriding the embedded /B5 and /I0, while
  // the embedded /T2 and /D208 are kept.
  EXPECT_EQ(out.settings.loop_count, 0);
  EXPECT_TRUE(out.settings.black_background);
  EXPECT_EQ(out.settings.window_style, 2);
  EXPECT_TRUE(out.settings.hide_cursor);
  EXPECT_EQ(out.settings.blit_style, 2);
  EXPECT_TRUE(out.settings.always_on_top);
  EXPECT_EQ(out.settings.disabled_controls, 15);
  EXPECT_EQ(out.settings.track_count, 1);
  EXPECT_EQ(out.settings.track_list[0], 2);
  EXPECT_TRUE(out.settings.display_mode_given);

  in.process_command_line = "";
  out = parse_command_line(in);
  EXPECT_EQ(out.screen_saver.mode,
            ScreenSaverMode::kFullScreenQuiet);  // as "s", only the system is not told
  EXPECT_TRUE(out.settings.always_on_top);
  EXPECT_EQ(out.settings.disabled_controls, 15);

  // Preview: inside the given window, default track, no display mode change.
  in.process_command_line = "/p 5150";
  // Preview puts the player inside the given window and drops the embedded track list and display
  // mode.
  out = parse_command_line(in);
  EXPECT_EQ(out.screen_saver.mode, ScreenSaverMode::kPreview);
  EXPECT_EQ(out.settings.parent_window, 5150);
  EXPECT_EQ(out.settings.track_count, 1);
  EXPECT_EQ(out.settings.track_list[0], 0);
  EXPECT_EQ(out.settings.open_flags & kOpenTrackList, 0u);
  EXPECT_FALSE(out.settings.display_mode_given);
  EXPECT_EQ(out.settings.blit_style, 2);
}

// Splits text at newlines; a last line without a trailing newline is still kept.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(HelpText, NamesProgramAndVersionAndListsSwitches) {
  const std::vector<std::string> help = lines(help_text());
  // The help is fixed at 38 lines, and its first, second, third and last lines are checked word
  // for word.
  ASSERT_EQ(help.size(), 38u);
  EXPECT_NE(help[0].find("LumoPlay"), std::string::npos);
  EXPECT_NE(help[0].find("2.4c/1.994c"), std::string::npos);
  EXPECT_EQ(help[1], "  SYNTAX: LumoPlay <Lumo1 Lumo2 ...> [/Switches]:");
  EXPECT_EQ(help[2], "    /P  \t- Preload the entire Lumo video into memory.");
  EXPECT_EQ(help.back(), "        \t    10=DirectDraw RGB system memory off-screen.");
}

TEST(HelpText, EveryDocumentedSwitchIsParsed) {
  // Each "/X" the help documents must be consumed when given a typical value.
  int documented = 0;
  for (const std::string& line : lines(help_text())) {
    // rfind from position 0 is a starts-with test: only lines beginning with four spaces and '/'
    // document a switch, its letter at index 5 and a '#' at index 6 marking that it takes a
    // number.
    if (line.rfind("    /", 0) != 0) continue;
    const char letter = line[5];
    const bool takes_value = line[6] == '#';
    const std::string given = std::string("/") + letter + (takes_value ? "1" : "");
    SCOPED_TRACE(given);
    CommandLineInput in;
    const std::string text = given + " a.lm2";
    in.process_command_line = text;
    const CommandLine out = parse_command_line(in);
    EXPECT_FALSE(out.show_help);
    EXPECT_EQ(out.files, std::vector<std::string>{"a.lm2"});
    ++documented;
  }
  // 24 documented switches are expected; /!, /# and /+ are parsed but must not appear anywhere in
  // the help.
  EXPECT_EQ(documented, 24);
  const std::string help = help_text();
  for (const char* hidden : {"/!", "/#", "/+"})
    EXPECT_EQ(help.find(hidden), std::string::npos) << hidden;
}

}  // namespace
}  // namespace lumo::player
