/*
 * Turns the program's arguments into one command-line string for the switch parser. Each argument
 * is handled on its own: help and version flags are noted, and other "--" words that name no file
 * are recorded as unknown. Switch-shaped words that name no file are passed bare. Everything else
 * is wrapped in double quotes. The existence check is passed in, so the argv overload uses the
 * real file system.
 */
#include "player/process_arguments.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <string_view>
#include <vector>

#include "player/command_text.h"
#include "player/file_list.h"

namespace lumo::player {
namespace {

// Lower-case letters that may follow "/" in a switch; capitals match through to_lower.
constexpr std::string_view kSwitchLetters = "lftmeuizsqjrcngpkaxywhdb";

bool is_switch_character(char c) {
  return (is_letter(c) && kSwitchLetters.find(to_lower(c)) != std::string_view::npos) || c == '-' ||
         c == '!' || c == '#' || c == '+';
}

// "/L", "/W-1", "/-L"; not "/home/me/video.lm2" nor "/video.lm2".
bool looks_like_switch(const std::string& arg) {
  // A further "/" marks a path, so "/W-1" passes but "/home/x" does not.
  return arg.size() >= 2 && arg[0] == '/' && is_switch_character(arg[1]) &&
         arg.find('/', 1) == std::string::npos;
}

bool path_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A name given without extension, or with "|offset", never exists as typed;
// it names a file when what the file list would open exists.
bool names_file(const std::string& arg, const FileExists& exists) {
  // Trying the name as typed first keeps a plain existing file from being resolved again.
  if (exists(arg)) return true;
  const FileTarget target = resolve_file_name(arg, {});
  return exists(target.path) || (!target.fallback_path.empty() && exists(target.fallback_path));
}

}  // namespace

ProcessArguments build_process_arguments(std::span<const std::string> args,
                                         const FileExists& exists) {
  ProcessArguments out;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      out.help_requested = true;
      continue;
    }
    if (arg == "--version" || arg == "-V") {
      out.version_requested = true;
      continue;
    }
    // Only the first unknown "--" word is kept; later ones are dropped, but none reaches the
    // command line.
    if (arg.size() > 2 && arg.starts_with("--") && !names_file(arg, exists)) {
      if (out.unknown_option.empty()) out.unknown_option = arg;
      continue;
    }
    if (!out.command_line.empty()) out.command_line += ' ';
    // Even a word shaped like a switch is quoted when a file by that name exists, so the parser
    // treats it as a name.
    if (looks_like_switch(arg) && !names_file(arg, exists)) {
      out.command_line += arg;
    } else {
      std::string name = arg;
      // Quotes inside a name would end the quoted run early, so each is swapped for kQuoteStandIn
      // before wrapping.
      std::replace(name.begin(), name.end(), '"', kQuoteStandIn);
      out.command_line += '"';
      out.command_line += name;
      out.command_line += '"';
    }
  }
  return out;
}

ProcessArguments build_process_arguments(int argc, const char* const* argv) {
  std::vector<std::string> args;
  // argv[0] is skipped here and kept as executable_name; a null entry becomes an empty argument.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  ProcessArguments out = build_process_arguments(args, path_exists);
  if (argc > 0 && argv[0]) out.executable_name = argv[0];
  return out;
}

std::string own_executable_path(const char* argv0) {
#ifdef _WIN32
  char path[MAX_PATH * 4];
  // A result equal to the buffer size means the path was cut off, so only a shorter result is
  // used.
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n > 0 && n < sizeof path) return std::string(path, n);
  return argv0 ? argv0 : "";
#else
  std::vector<char> buf(4096);
  // readlink writes no terminator, and one byte is held back: a result filling the rest counts as
  // possibly cut off and falls back to argv0.
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n > 0 && static_cast<size_t>(n) < buf.size() - 1)
    return std::string(buf.data(), static_cast<size_t>(n));
  return argv0 ? argv0 : "";
#endif
}

}  // namespace lumo::player
