/*
 * Tests how build_process_arguments joins program arguments into one command text that
 * parse_command_line can split again. Switch-like text is left bare, and other text is wrapped in
 * double quotes. An argument that a FileExists check accepts is also quoted, even if it looks like
 * a switch. The first tests pass a FileExists lambda over a fixed set. The real-paths test uses
 * the argc/argv overload on files it writes into a temp folder. It then checks the text
 * round-trips through parse_command_line and resolve_file_name.
 */
#include "player/process_arguments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "player/command_line.h"
#include "player/file_list.h"
#include "support/test_support.h"

namespace lumo::player {
namespace {

namespace fs = std::filesystem;

// The expected text shows the split. "/S" is quoted only because exists accepts it.
// "/tmp/none.lm2", "b c.lum" and "-x" are quoted with no file behind them. "/L3", "/-L", "/!",
// "/#12", "/+p", "/W-1" and "/T1;2" stay bare.
TEST(ProcessArguments, SwitchTextUnlessItNamesAFile) {
  const std::set<std::string> files = {"/S", "/tmp/a.lm2"};
  // Captures the set by reference; a path counts as existing only on an exact string match.
  const FileExists exists = [&](const std::string& p) { return files.count(p) > 0; };
  const std::vector<std::string> args = {
      "/L3", "/S", "/tmp/a.lm2", "/tmp/none.lm2", "b c.lum", "-x",       "/-L", "/!",  "/#12",
      "/+p", "/5", "/",          "/W-1",          "/T1;2",   "/vid.lm2", "/ok", "/L/x"};
  EXPECT_EQ(build_process_arguments(args, exists).command_line,
            "/L3 \"/S\" \"/tmp/a.lm2\" \"/tmp/none.lm2\" \"b c.lum\" \"-x\" /-L /! /#12 /+p \"/5\" "
            "\"/\" /W-1 /T1;2 "
            "\"/vid.lm2\" \"/ok\" \"/L/x\"");
}

// Both help spellings are dropped from the command text and only raise help_requested, which
// parse_command_line then turns into show_help.
TEST(ProcessArguments, HelpRequests) {
  const FileExists none = [](const std::string&) { return false; };
  for (const char* arg : {"--help", "-h"}) {
    const std::vector<std::string> args = {"a.lm2", arg};
    const ProcessArguments pa = build_process_arguments(args, none);
    EXPECT_TRUE(pa.help_requested) << arg;
    EXPECT_EQ(pa.command_line, "\"a.lm2\"");
    CommandLineInput in;
    in.process_command_line = pa.command_line;
    in.help_requested = pa.help_requested;
    EXPECT_TRUE(parse_command_line(in).show_help);
  }
  // Without a help spelling the flag stays false, so it is not set by the file name alone.
  const std::vector<std::string> args = {"a.lm2"};
  EXPECT_FALSE(build_process_arguments(args, none).help_requested);
}

// Real files in a folder with blanks and dots, one of them named like a switch.
TEST(ProcessArguments, RealPathsAreFilesAndSwitchesStaySwitches) {
  // The blank in the folder name forces quoting, and the dot must not be taken for the clip's
  // extension.
  const fs::path dir = fs::path(test::temp_path("my films.v2"));
  fs::create_directories(dir);
  const std::string clip = (dir / "clip").string();  // given without its ".lm2"
  const std::string like_switch = (dir / "L3").string();
  const std::string pack = (dir / "pack").string();
  test::write_file(clip + ".lm2", {1});
  test::write_file(like_switch, {1});
  test::write_file(pack + ".lum", {1});

  // argv[0] is the program name and is left out of the command text, as the expected string below
  // shows.
  const std::vector<std::string> argv_strings = {"lumoplay",  clip,         "/S",
                                                 like_switch, pack + "|16", "/L2"};
  std::vector<const char*> argv;
  for (const std::string& s : argv_strings) argv.push_back(s.c_str());
  const ProcessArguments pa = build_process_arguments(static_cast<int>(argv.size()), argv.data());
  // like_switch ends in "L3" but exists, so it is quoted while "/L2" stays a switch; "|16" stays
  // inside the quoted name.
  EXPECT_EQ(pa.command_line, "\"" + clip + "\" /S \"" + like_switch + "\" \"" + pack + "|16\" /L2");

  CommandLineInput in;
  in.process_command_line = pa.command_line;
  const CommandLine out = parse_command_line(in);
  EXPECT_FALSE(out.show_help);
  EXPECT_TRUE(out.settings.show_summary);
  EXPECT_EQ(out.settings.loop_count, 2);
  // Quotes are stripped, and files keep their order with switches removed.
  ASSERT_EQ(out.files, (std::vector<std::string>{clip, like_switch, pack + "|16"}));

  // resolve_file_name finds clip.lm2 from the name given without an extension.
  const FileTarget first = resolve_file_name(out.files[0], "");
  EXPECT_EQ(first.path, clip + ".lm2");
  EXPECT_EQ(window_title(first.path), "clip.lm2 - Lumo Video Player");
  // like_switch has no extension of its own, so it resolves with form kWithoutExtension.
  EXPECT_EQ(resolve_file_name(out.files[1], "").form, FileForm::kWithoutExtension);
  // The "|16" suffix is not part of the path; the name resolves to pack + ".lum".
  EXPECT_EQ(resolve_file_name(out.files[2], "").path, pack + ".lum");

  // An absolute path that names nothing is still a file name (its open then
  // fails with the file named), not switch text that shows the help.
  std::vector<const char*> missing = {"lumoplay", "/tmp/lumo-no-such-folder/x.lm2", "/home"};
  const ProcessArguments pm = build_process_arguments(3, missing.data());
  EXPECT_EQ(pm.command_line, "\"/tmp/lumo-no-such-folder/x.lm2\" \"/home\"");
  // Reuses `in` from above; only the command text changes.
  in.process_command_line = pm.command_line;
  EXPECT_FALSE(parse_command_line(in).show_help);
}

// A double quote in a name survives the command text, wherever it stands.
TEST(ProcessArguments, DoubleQuoteInsideAName) {
  const FileExists none = [](const std::string&) { return false; };
  // One quote sits mid-name and one inside a word; "/L" carries no count.
  const std::vector<std::string> args = {"say \"hi\".lm2", "a\"b", "/L"};
  CommandLineInput in;
  const ProcessArguments pa = build_process_arguments(args, none);
  in.process_command_line = pa.command_line;
  const CommandLine out = parse_command_line(in);
  EXPECT_FALSE(out.show_help);
  // A bare "/L" leaves loop_count at 0.
  EXPECT_EQ(out.settings.loop_count, 0);
  EXPECT_EQ(out.files, (std::vector<std::string>{"say \"hi\".lm2", "a\"b"}));
}

}  // namespace
}  // namespace lumo::player
