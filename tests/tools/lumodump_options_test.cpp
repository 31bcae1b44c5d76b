// lumodump's output options.
#include <gtest/gtest.h>

#include "options.h"

namespace lumo::test {
namespace {

// Puts a program name in front as argv[0], since parse_options takes a full argc and argv.
bool parse(std::vector<const char*> args, lumodump::Options* o, std::string* error) {
  args.insert(args.begin(), "lumodump");
  return lumodump::parse_options(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(LumodumpOptions, OutputsAndTheirValues) {
  lumodump::Options o;
  std::string error;
  // The copy flags are read as hex, so "80020000" gives 0x80020000, and the track takes a negative
  // number.
  ASSERT_TRUE(parse({"a.lm2", "--pixels", "p", "--surface", "13", "--copy-flags", "80020000",
                     "--wav", "w", "--track", "-2", "--planes", "q"},
                    &o, &error))
      << error;
  EXPECT_EQ(o.pixels, "p");
  EXPECT_EQ(o.surface, 13);
  EXPECT_EQ(o.copy_flags, 0x80020000u);
  EXPECT_EQ(o.wav, "w");
  EXPECT_EQ(o.track, -2);
  EXPECT_EQ(o.planes, "q");

  // 2147483648 is one past the largest 32-bit int, and 100000000 in hex needs 33 bits.
  const std::vector<std::vector<const char*>> bad = {
      {"a.lm2", "--pixels", "p"},                     // no surface
      {"a.lm2", "--pixels", "p", "--surface", "16"},  // no such surface
      {"a.lm2", "--surface", "3x"},
      {"a.lm2", "--copy-flags", "100000000"},  // more than 32 bits
      {"a.lm2", "--copy-flags", "-1"},
      {"a.lm2", "--track", "2147483648"},
      {"a.lm2", "--planes"},  // no value
  };
  // The same Options is reused and only the return value is checked; the last argument names the
  // failing case.
  for (const auto& args : bad) EXPECT_FALSE(parse(args, &o, &error)) << args.back();
}

}  // namespace
}  // namespace lumo::test
