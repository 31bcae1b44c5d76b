// The options every tool answers alike: "--help" or "-h" prints the usage to
// stdout, "--version" or "-V" prints one line with the library's version;
// both end the tool with 0. A wrong option prints the usage to stderr and
// ends it with 2.
#pragma once

namespace lumo::tools {

constexpr int kUsageError = 2;

// 0 when argv asks for the help or the version (answered here), -1 when
// the tool should go on. With `version_takes_value`, "--version" followed by
// a value is the tool's own option, and only a "--version" that ends the
// arguments or precedes another option asks for the version.
int answer_standard_options(const char* program, const char* usage, int argc,
                            const char* const* argv, bool version_takes_value = false);

// The usage on stderr; returns kUsageError.
int usage_error(const char* usage);

// "PROGRAM VERSION" on stdout.
void print_version(const char* program);

}  // namespace lumo::tools
