// The file list left in the command text after the switches: names and the
// four forms a name can take.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::player {

// A double quote inside a file name given as a program argument: the command
// text cannot hold one inside a quoted name, so it travels as this character
// (which no sensible file name holds) and is turned back in the names.
constexpr char kQuoteStandIn = '\x1f';

// Names in order: runs of non-blank characters, or the characters between a
// pair of double quotes.
std::vector<std::string> split_file_list(std::string_view text);

enum class FileForm {
  kOwnExecutable,     // ":offset": video appended to the player's own executable
  kEnclosed,          // "name|offset": a file inside another file
  kWithExtension,     // opened as named
  kWithoutExtension,  // ".lm2" appended, then ".lum" when that fails
};

struct FileTarget {
  FileForm form = FileForm::kWithExtension;
  std::string path;           // what to open first
  std::string fallback_path;  // kWithoutExtension only: what to open when `path` fails
  uint64_t start_offset = 0;  // kOwnExecutable and kEnclosed
  uint32_t open_flags = 0;    // the start-offset flag for the offset forms
};

// `own_executable` is the path of the running player, opened for ":offset".
FileTarget resolve_file_name(std::string_view name, std::string_view own_executable);

// True when a "." follows the last path separator ("/", ":" or "\").
bool has_extension(std::string_view name);

// Last path component followed by " - Lumo Video Player"; used for every form
// but kOwnExecutable.
std::string window_title(std::string_view path);

}  // namespace lumo::player
