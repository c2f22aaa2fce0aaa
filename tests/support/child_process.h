#pragma once
// The tests' one way of starting a child process (the client, the data tools, the python peers,
// Xvfb, ImageMagick): posix_spawn with an argument vector, never a shell, so that names with
// blanks, quotes or line ends reach the child as they are.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test_support {

struct ChildOptions {
  std::vector<std::string> argv;  // argv[0]: a path, or a bare name looked up in PATH
  std::vector<std::string> env;   // the child's environment; empty: the test's own
  std::string directory;          // the child's working folder; empty: the test's own
  std::string output;             // a file for its standard output and error; empty: the test's own
  bool quiet = false;             // its standard error (when not in `output`) goes to /dev/null
  int stdin_fd = -1;              // descriptors that become its standard input, output and error
  int stdout_fd = -1;
  int stderr_fd = -1;             // (`output`, when given, takes both output and error)
  std::vector<int> close_fds;     // descriptors of the test's that the child must not keep
};

// Starts the child; its process id, or -1 when it could not be started.
inline pid_t StartChild(const ChildOptions& options) {
  if (options.argv.empty()) return -1;
  std::vector<std::string> argv_text = options.argv, env_text = options.env;
  std::vector<char*> argv, envp;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : options.close_fds) posix_spawn_file_actions_addclose(&actions, fd);
  if (options.stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, options.stdin_fd, 0);
  if (options.stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, options.stdout_fd, 1);
  if (options.stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, options.stderr_fd, 2);
  if (!options.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());
  if (!options.output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else if (options.quiet) {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  char** env = options.env.empty() ? environ : envp.data();
  const bool bare = options.argv[0].find('/') == std::string::npos;
  const int rc = bare ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env)
                      : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Waits for the child: its exit status, or -1 when a signal ended it or it is still running after
// `limit_ms` (-1: no limit). `status` receives the raw wait status when given.
inline int WaitChild(pid_t pid, int limit_ms = -1, int* status = nullptr) {
  if (pid <= 0) return -1;
  int raw = 0;
  if (limit_ms < 0) {
    if (waitpid(pid, &raw, 0) != pid) return -1;
  } else {
    int waited = 0;
    while (waitpid(pid, &raw, WNOHANG) != pid) {
      if (waited >= limit_ms) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      waited += 20;
    }
  }
  if (status) *status = raw;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Starts the child and waits for it: its exit status, -1 when it did not start or did not exit.
inline int RunChild(const ChildOptions& options) { return WaitChild(StartChild(options)); }

// Runs a command line through /bin/sh, for the commands whose words a test writes itself.
inline int RunShell(const std::string& command) {
  ChildOptions child;
  child.argv = {"/bin/sh", "-c", command};
  return RunChild(child);
}

// Runs the child and answers what it wrote on its standard output.
inline std::string CaptureChild(ChildOptions options) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::string();
  options.stdout_fd = out[1];
  pid_t pid = StartChild(options);
  close(out[1]);
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  WaitChild(pid);
  return text;
}

// Whether a program of that name is found in PATH.
inline bool InPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Whether the `convert` found first in PATH is ImageMagick's: other programs (Windows-style
// filesystem converters, wrappers of other image libraries) also go by that name.
inline bool HaveImageMagickConvert() {
  if (!InPath("convert")) return false;
  ChildOptions child;
  child.argv = {"convert", "-version"};
  return CaptureChild(child).find("ImageMagick") != std::string::npos;
}

}  // namespace test_support
