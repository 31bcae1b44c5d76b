#include "player/web_page.h"

#ifdef _WIN32
#include "platform/platform.h"
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

#include "player/help_text.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace lumo::player {

std::string closing_link(const std::string& web_site) {
  return web_site + "/?from=lumoplay64&ver=" + kVersion;
}

#ifdef _WIN32
// The shell's "open" verb starts the browser and returns at once.
bool open_web_page(const std::string& url) { return platform::open_url(url.c_str()); }
#else
bool open_web_page(const std::string& url) {
  // xdg-open may wait for the browser it starts: a shell starts it in the
  // background and ends at once, so the player neither waits nor leaves a
  // zombie behind. The address reaches it as an argument, never as shell text.
  std::string shell = "/bin/sh";
  std::string dash_c = "-c";
  std::string script =
      "command -v xdg-open >/dev/null 2>&1 || exit 1; xdg-open \"$1\" >/dev/null 2>&1 </dev/null &";
  std::string name = "lumoplay-open";
  std::string argument = url;
  char* argv[] = {shell.data(), dash_c.data(),   script.data(),
                  name.data(),  argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#endif

}  // namespace lumo::player
