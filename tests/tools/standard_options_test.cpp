// Every tool and the player answer --help, --version (-V) and a wrong option
// alike: the help and the version on stdout with 0, the usage on stderr with 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lumo/lumo_version.h"
#include "support/test_support.h"

namespace {

struct Result {
  int code = -1;
  std::string out, err;
};

std::string text_of(const std::string& path) {
  const std::vector<uint8_t> bytes = lumo::test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// Without a display, so that nothing can wait in a box.
Result run(const std::string& program, const std::string& args, const std::string& dir = ".") {
  const std::string out = lumo::test::temp_path("standard_options.out");
  const std::string err = lumo::test::temp_path("standard_options.err");
  const std::string command = "cd " + dir + " && env -u DISPLAY -u WAYLAND_DISPLAY " + program +
                              " " + args + " >" + out + " 2>" + err + " </dev/null";
  const int status = std::system(command.c_str());
  Result r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = text_of(out);
  r.err = text_of(err);
  return r;
}

struct Program {
  const char* name;
  const char* path;
  const char* help_mark;  // a line of its help
};

std::vector<Program> programs() {
  std::vector<Program> list = {{"lumoinfo", LUMOINFO, "usage: lumoinfo"},
                               {"lumodump", LUMODUMP, "usage: lumodump"},
                               {"lumoenc", LUMOENC, "usage: lumoenc"},
                               {"lumoclip", LUMOCLIP, "usage: lumoclip"},
                               {"lumomake", LUMOMAKE, "usage: lumomake"}};
#ifdef LUMOPLAY
  list.push_back({"lumoplay", LUMOPLAY, "  SYNTAX: LumoPlay <Lumo1 Lumo2 ...> [/Switches]:"});
#endif
  return list;
}

enum class Answer { kHelp, kVersion, kUsageError };

TEST(StandardOptions, EveryProgramAnswersAlike) {
  const struct {
    const char* args;
    Answer answer;
  } cases[] = {
      {"--help", Answer::kHelp},        {"-h", Answer::kHelp},
      {"--version", Answer::kVersion},  {"-V", Answer::kVersion},
      {"--bogus", Answer::kUsageError}, {"--bogus --help", Answer::kHelp},
      {"--bogus -V", Answer::kVersion},
  };
  const std::string version_line = std::string(" ") + lumo_version_string() + "\n";
  for (const Program& p : programs()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(p.name) + " " + c.args);
      const Result r = run(p.path, c.args);
      switch (c.answer) {
        case Answer::kHelp:
          EXPECT_EQ(r.code, 0);
          EXPECT_NE(r.out.find(p.help_mark), std::string::npos) << r.out;
          EXPECT_EQ(r.err, "");
          break;
        case Answer::kVersion:
          EXPECT_EQ(r.code, 0);
          EXPECT_EQ(r.out, p.name + version_line);
          EXPECT_EQ(r.err, "");
          break;
        case Answer::kUsageError:
          EXPECT_EQ(r.code, 2);
          EXPECT_EQ(r.out, "");
          EXPECT_NE(r.err.find(std::string("usage: ") + p.name), std::string::npos) << r.err;
          break;
      }
    }
  }
}

// lumoenc's and lumomake's "--version" with a letter behind it is the file
// version to write, as before: here the output is missing, a usage error.
TEST(StandardOptions, VersionWithAValueIsTheFileVersion) {
  for (const auto& [program, mark] :
       {std::pair{LUMOENC, "usage: lumoenc"}, std::pair{LUMOMAKE, "usage: lumomake"}}) {
    SCOPED_TRACE(program);
    const Result r = run(program, "--version h");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(mark), std::string::npos) << r.err;
  }
}

#ifdef LUMOPLAY
// An existing file whose name starts with "--" is a file, not a wrong option
// (here it goes on to need a display, and ends for want of one).
TEST(StandardOptions, PlayerTakesAnExistingDashedNameAsAFile) {
  const std::string dir = lumo::test::temp_path("dashed");
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  lumo::test::write_file(dir + "/--odd.lm2", std::vector<uint8_t>(64, 'x'));
  const Result r = run(LUMOPLAY, "--odd.lm2", dir);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
}
#endif

}  // namespace
