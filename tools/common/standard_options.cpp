/*
 * Handles the options shared by every tool before the tool parses its own. A first pass looks for
 * help anywhere in argv, so help wins over a version request. A second pass then looks for the
 * version. Output goes through put_line, which ends the text with exactly one newline whether or
 * not the text has its own.
 */
#include "standard_options.h"

#include <cstdio>
#include <cstring>

#include "lumo/lumo_version.h"

namespace lumo::tools {
namespace {

bool is(const char* arg, const char* a, const char* b) {
  return std::strcmp(arg, a) == 0 || std::strcmp(arg, b) == 0;
}

void put_line(const char* text, std::FILE* to) {
  const size_t length = std::strlen(text);
  std::fputs(text, to);
  if (length == 0 || text[length - 1] != '\n') std::fputc('\n', to);
}

}  // namespace

int answer_standard_options(const char* program, const char* usage, int argc,
                            const char* const* argv, bool version_takes_value) {
  for (int i = 1; i < argc; ++i) {
    if (is(argv[i], "--help", "-h")) {
      put_line(usage, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    // With version_takes_value, "--version 3" is not bare and its "3" is stepped over, while
    // "--version -x" or a "--version" at the end asks for the version.
    const bool bare = !version_takes_value || i + 1 == argc || argv[i + 1][0] == '-';
    if (std::strcmp(argv[i], "-V") == 0 || (std::strcmp(argv[i], "--version") == 0 && bare)) {
      print_version(program);
      return 0;
    }
    if (version_takes_value && std::strcmp(argv[i], "--version") == 0) ++i;  // the value
  }
  return -1;
}

int usage_error(const char* usage) {
  put_line(usage, stderr);
  return kUsageError;
}

void print_version(const char* program) { std::printf("%s %s\n", program, lumo_version_string()); }

}  // namespace lumo::tools
