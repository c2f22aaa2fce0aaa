#include "platform/web_page.h"

#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

bool is_web_page_address(const std::string& url) {
  size_t scheme = 0;
  if (url.size() > 7 && strncasecmp(url.c_str(), "http://", 7) == 0) scheme = 7;
  else if (url.size() > 8 && strncasecmp(url.c_str(), "https://", 8) == 0) scheme = 8;
  if (scheme == 0 || url[scheme] == '/') return false;
  for (unsigned char c : url)
    if (std::iscntrl(c) || c == ' ') return false;
  return true;
}

bool open_web_page(const std::string& url) {
  if (!is_web_page_address(url)) return false;
  std::string program = "xdg-open";
  std::string address = url;
  char* argv[] = {program.data(), address.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // The opener returns as soon as the browser is started; a detached waiter reaps it so that no
  // zombie is left behind.
  std::thread([child] {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace platform
