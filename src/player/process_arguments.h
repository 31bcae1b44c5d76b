// The process command line on Linux, built from the program's arguments.
//
// Paths begin with and contain "/", so an argument counts as switch text only
// when it starts with "/" and a switch character (a switch letter, "-", "!",
// "#" or "+"), holds no further "/", and names no existing file, neither as
// typed nor as the file list would open it (".lm2" or ".lum" appended,
// "|offset" taken off). Every other argument is a file name and is passed in
// double quotes, where the parser never looks for switches; a double quote
// inside a name travels as kQuoteStandIn.
#pragma once

#include <functional>
#include <span>
#include <string>

namespace lumo::player {

struct ProcessArguments {
  std::string command_line;        // arguments joined by single blanks
  bool help_requested = false;     // "--help" or "-h" was given
  bool version_requested = false;  // "--version" or "-V" was given
  // The first argument that starts with "--", is none of the above and names
  // no file; empty when there is none.
  std::string unknown_option;
  // The name the program was started under: a link or copy named
  // "lumoplay.scr" runs as a screen saver.
  std::string executable_name;
};

using FileExists = std::function<bool(const std::string&)>;

ProcessArguments build_process_arguments(std::span<const std::string> args,
                                         const FileExists& exists);

// From main's arguments (the first is the program), against the real file system.
ProcessArguments build_process_arguments(int argc, const char* const* argv);

// The executable's own file for the ":offset" form: the running image when the
// system tells it, else `argv0`.
std::string own_executable_path(const char* argv0);

}  // namespace lumo::player
