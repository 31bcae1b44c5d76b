/*
 * Checks that the last-error text is cut to 255 characters, and that a reader polling it while
 * another thread rewrites it sees only whole texts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "lumo/lumo_base.h"

namespace {

TEST(ErrorText, KeepsAtMost255Characters) {
  lumo_set_error("Not a Lumo file.");
  EXPECT_STREQ(lumo_last_error(), "Not a Lumo file.");
  const std::string long_text(400, 'x');
  lumo_set_error(long_text.c_str());
  EXPECT_EQ(std::string(lumo_last_error()), std::string(255, 'x'));
  lumo_set_error("");
  EXPECT_STREQ(lumo_last_error(), "");
}

TEST(ErrorText, ReadersNeverSeeAMixOfTwoTexts) {
  const std::string a(200, 'a');
  const std::string b(150, 'b');
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) lumo_set_error((i & 1) ? a.c_str() : b.c_str());
    stop = true;
  });
  while (!stop) {
    const std::string seen = lumo_last_error();
    // The empty text is accepted because the reader may poll before the writer's first store.
    ASSERT_TRUE(seen.empty() || seen == a || seen == b) << seen;
  }
  writer.join();
}

}  // namespace
