// The player's command text from start to file targets: the embedded command
// line and its slot in an executable image, the process arguments, the
// switches with "/-" and "/!", the screen-saver forms and the file list.
//
// Input: lines separated by "\n":
//   0  embedded command line (also written into a slot and read back)
//   1  process command line
//   2  executable name (a name ending in "scr" runs as a screen saver)
//   3  saved quick-play switches
//   4+ program arguments, joined into a second process command line
// Nothing touches the file system: a name "exists" when it ends in ".lm2".
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "player/command_line.h"
#include "player/embedded_command_line.h"
#include "player/file_list.h"
#include "player/process_arguments.h"

using namespace lumo::player;

// This program's own slot, as a tool finds it in the executable file.
extern "C" char lumo_embedded_command_slot[];

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t nl = text.find('\n', start);
    out.emplace_back(
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) return out;
    start = nl + 1;
  }
}

bool fake_exists(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".lm2") == 0;
}

// What the player does with a parsed command line before it opens anything.
void use(const CommandLine& cl) {
  const PlayerSettings& s = cl.settings;
  check(s.track_count >= 0 && s.track_count <= kMaxTracks);
  check(s.stretch_width.denominator != 0 && s.stretch_height.denominator != 0);
  for (const std::string& name : cl.files) {
    const FileTarget t = resolve_file_name(name, "/opt/lumoplay/lumoplay");
    if (t.form != FileForm::kOwnExecutable) (void)window_title(t.path);
    (void)has_extension(name);
  }
}

// An executable image: the input around a copy of this program's slot.
void embedded_slot(std::string_view text, std::span<const uint8_t> junk) {
  const size_t slot_bytes = std::strlen(lumo_embedded_command_slot) + 1;
  std::vector<uint8_t> image(junk.begin(), junk.end());
  const size_t slot_at = image.size() / 2;
  image.insert(image.begin() + static_cast<std::ptrdiff_t>(slot_at), lumo_embedded_command_slot,
               lumo_embedded_command_slot + slot_bytes);
  (void)find_embedded_slot(junk);  // the input itself, as an image with no slot or a damaged one
  const std::optional<std::vector<uint8_t>> patched = patch_embedded_command_line(image, text);
  if (!patched) return;
  const std::optional<std::string> back = read_embedded_slot(*patched);
  // A text the slot accepted reads back unchanged, unless the input around
  // the slot holds a second slot.
  if (back) check(*back == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = split_lines(input);
  lines.resize(std::max<size_t>(lines.size(), 4));

  embedded_slot(lines[0], std::span<const uint8_t>(data, size));

  CommandLineInput in;
  in.embedded = lines[0];
  in.process_command_line = lines[1];
  in.executable_name = lines[2];
  in.quick_play = lines[3];
  use(parse_command_line(in));

  if (lines.size() > 4) {
    const std::vector<std::string> args(lines.begin() + 4, lines.end());
    const ProcessArguments pa = build_process_arguments(args, fake_exists);
    in.process_command_line = pa.command_line;
    in.help_requested = pa.help_requested;
    use(parse_command_line(in));
  }
  return 0;
}
