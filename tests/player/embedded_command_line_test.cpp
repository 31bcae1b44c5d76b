/*
 * Tests the slot of '~' bytes inside an executable image that carries a command line: finding it,
 * reading it back and patching a copy. `run` starts a program through the shell and returns what
 * it wrote to stdout; the probe program prints the embedded text in brackets, then its saver mode,
 * help flag, loop count and files. The tests go from an unpatched build, through a patched copy
 * run plainly, with user switches and through a screen-saver link, to the longest text allowed and
 * the texts and images that are refused.
 */
#include "player/embedded_command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lumo/lumo_base.h"
#include "support/test_support.h"

namespace lumo::player {
namespace {

// Every patch test writes this text; the patched probe takes ":447488" as its one file, and its /L
// leaves loops at 0 in the probe's output.
const std::string kCommand = ":447488 /L /w-1 /h-1";

std::vector<uint8_t> probe_image() { return test::read_file(LUMO_COMMAND_PROBE); }

// The path is put in single quotes so names with blanks survive the shell; `args` goes in as it
// is, so each caller quotes its own arguments, as "'my clip.lm2'" below.
std::string run(const std::string& path, const std::string& args = "") {
  std::string out;
  FILE* p = ::popen(("'" + path + "' " + args).c_str(), "r");
  // When the program cannot be started the result is "", which fails the caller's comparison.
  if (!p) return out;
  char buf[1024];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

TEST(EmbeddedCommandLine, PlainExecutableHasOneEmptySlot) {
  // The test binary has never been patched, so the text it reads from its own slot is empty.
  EXPECT_EQ(embedded_command_line(), "");
  for (const char* path : {"/proc/self/exe", LUMO_COMMAND_PROBE}) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> image = test::read_file(path);
    ASSERT_FALSE(image.empty());
    const std::optional<size_t> at = find_embedded_slot(image);
    ASSERT_TRUE(at.has_value());
    ASSERT_LE(*at + kEmbeddedSlotSize, image.size());
    // An unpatched slot is kEmbeddedSlotSize '~' bytes; it reads back as "" rather than nullopt,
    // which is how an empty slot differs from no slot.
    for (size_t i = 0; i < kEmbeddedSlotSize; ++i) ASSERT_EQ(image[*at + i], '~') << i;
    EXPECT_EQ(read_embedded_slot(image), std::optional<std::string>(""));
  }
  // With an empty slot only the process arguments count: "[]" is the empty text, /L2 gives two
  // loops, and the quoted name stays one file despite its blank.
  EXPECT_EQ(run(LUMO_COMMAND_PROBE, "'my clip.lm2' /L2"),
            "[] saver 0 help 0 loops 2 files [my clip.lm2]\n");
  EXPECT_EQ(run(LUMO_COMMAND_PROBE, "--help"), "[] saver 0 help 1 loops 1 files\n");
}

TEST(EmbeddedCommandLine, PatchedCopyRunsWithTheCommand) {
  const std::vector<uint8_t> image = probe_image();
  ASSERT_FALSE(image.empty());
  // Patching builds a new image and leaves `image` as it was; nullopt means refused, with the
  // reason in lumo_last_error.
  const auto patched = patch_embedded_command_line(image, kCommand);
  ASSERT_TRUE(patched.has_value()) << lumo_last_error();
  ASSERT_EQ(patched->size(), image.size());

  // Only the slot changed: the command, then "~" to the slot's end.
  const size_t at = *find_embedded_slot(image);
  // Every changed byte lies in the first kCommand.size() bytes of the slot and exactly that many
  // changed, so the rest of the slot keeps its '~' padding and no byte outside the slot moved.
  size_t changed = 0;
  for (size_t i = 0; i < image.size(); ++i) {
    if ((*patched)[i] != image[i]) {
      ++changed;
      EXPECT_TRUE(i >= at && i < at + kCommand.size()) << i;
    }
  }
  EXPECT_EQ(changed, kCommand.size());
  EXPECT_EQ(read_embedded_slot(*patched), std::optional<std::string>(kCommand));

  // The copy reads its own slot when it runs, and the user's "/-L" cancels
  // the endless loop.
  const std::string path = test::temp_path("patched_probe");
  test::write_file(path, *patched);
  // Execute permission is needed before popen can start the copy.
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  EXPECT_EQ(run(path), "[" + kCommand + "] saver 0 help 0 loops 0 files [:447488]\n");
  // The user's switches are applied after the embedded text, so "/-L" undoes its /L and loops go
  // back to 1.
  EXPECT_EQ(run(path, "/-L"), "[" + kCommand + "] saver 0 help 0 loops 1 files [:447488]\n");

  // Started through a link named like a screen saver: the process command
  // line only picks the mode.
  const std::string link = test::temp_path("lumoplay.scr");
  // A link left by an earlier run would make symlink fail.
  std::remove(link.c_str());
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  // Through the ".scr" name "/s" only sets saver mode 2: "/L3" is not taken and loops stay 0 from
  // the embedded text.
  EXPECT_EQ(run(link, "/s /L3"), "[" + kCommand + "] saver 2 help 0 loops 0 files [:447488]\n");
  EXPECT_EQ(run(link, "/c"), "[" + kCommand + "] saver 1 help 0 loops 0 files [:447488]\n");

  // A patched image can be patched again, down to an empty slot.
  const auto again = patch_embedded_command_line(*patched, "");
  ASSERT_TRUE(again.has_value());
  // Patching with "" writes '~' over the whole slot again, giving back the original image byte for
  // byte.
  EXPECT_EQ(*again, image);
}

TEST(EmbeddedCommandLine, LongestTextFitsAndCutsAt510) {
  const std::vector<uint8_t> image = probe_image();
  const std::string longest(kEmbeddedTextMax, 'x');
  const auto patched = patch_embedded_command_line(image, longest);
  ASSERT_TRUE(patched.has_value());
  EXPECT_EQ(read_embedded_slot(*patched), std::optional<std::string>(longest));
  // One byte over kEmbeddedTextMax is refused outright, not cut short, and leaves a message in
  // lumo_last_error.
  EXPECT_FALSE(patch_embedded_command_line(image, longest + "x").has_value());
  EXPECT_NE(std::string(lumo_last_error()), "");
}

TEST(EmbeddedCommandLine, RefusesBadTextAndImages) {
  const std::vector<uint8_t> image = probe_image();
  // '~' is the padding byte of the slot, and a NUL or a newline are refused as well.
  EXPECT_FALSE(patch_embedded_command_line(image, ":1 /L~").has_value());
  // The explicit length 5 keeps the NUL in the string; the literal alone would end at ":1".
  EXPECT_FALSE(patch_embedded_command_line(image, std::string(":1\0/L", 5)).has_value());
  EXPECT_FALSE(patch_embedded_command_line(image, ":1\n/L").has_value());

  // The piece runs from 64 bytes before the slot to one byte past it, so inside the piece the slot
  // starts at 64.
  const size_t at = *find_embedded_slot(image);
  // A piece around the slot holds it once; two pieces hold it twice.
  const std::vector<uint8_t> piece(
      image.begin() + static_cast<std::ptrdiff_t>(at - 64),
      image.begin() + static_cast<std::ptrdiff_t>(at + kEmbeddedSlotSize + 1));
  EXPECT_EQ(find_embedded_slot(piece), std::optional<size_t>(64));
  std::vector<uint8_t> twice = piece;
  twice.insert(twice.end(), piece.begin(), piece.end());
  // Two slots make the image ambiguous: neither finding nor patching picks one of them.
  EXPECT_FALSE(find_embedded_slot(twice).has_value());
  EXPECT_FALSE(patch_embedded_command_line(twice, kCommand).has_value());

  // Cut short, or with a damaged slot, there is no slot.
  const std::vector<uint8_t> cut(piece.begin(), piece.end() - 2);
  // The piece ends one byte past the slot, so dropping two bytes cuts into the slot itself.
  EXPECT_FALSE(find_embedded_slot(cut).has_value());
  std::vector<uint8_t> damaged = piece;
  // A single byte inside the slot that is not '~' is enough for the slot not to be found.
  damaged[64 + 100] = 0x01;
  EXPECT_FALSE(find_embedded_slot(damaged).has_value());
  EXPECT_FALSE(find_embedded_slot(std::vector<uint8_t>{}).has_value());
}

}  // namespace
}  // namespace lumo::player
