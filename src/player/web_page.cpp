#include "player/web_page.h"

#include <spawn.h>
#include <sys/wait.h>

#include "player/help_text.h"

extern char** environ;

namespace lumo::player {

std::string closing_link(const std::string& web_site) {
  return web_site + "/?from=lumoplay64&ver=" + kVersion;
}

bool open_web_page(const std::string& url) {
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // xdg-open hands the address on and ends quickly; collecting it keeps no
  // zombie behind.
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace lumo::player
