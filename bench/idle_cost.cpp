// The idle client's processor cost under an X server: the real korvan of the build's game folder,
// pinned to one core, first on its loading splash while the manager it dials never answers, then
// standing still in the scripted world (tests/peer) after its log-in and arrival. For each, the
// process's user and system time (/proc/<pid>/stat) over a stretch of wall-clock time, several
// times, as a share of one core, with the machine's load beside each figure.
//
// Not a Google Benchmark program: the figure is the cost of a whole process left alone for tens
// of seconds, not of a call repeated in a loop.
//
//   bench_idle_cost [--seconds N] [--runs R] [--cpu C] [--settle S] [--shots FOLDER] [--perf FOLDER]
//                   [--keep]
//
// --shots keeps a screenshot of each phase (PNG, by ImageMagick's import) in FOLDER; --perf records each phase with
// `perf record --call-graph dwarf` after its figures, into FOLDER/splash.data and FOLDER/world.data; --keep
// leaves the run's folder (the game folder with the client's log, and its output) in place.
#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "peer/scripted_world.h"
#include "support/child_process.h"
#include "support/game_folder.h"
#include "support/xvfb.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using test_support::ScriptedWorld;
using test_support::WIRE;

struct Options {
  int seconds = 30;
  int runs = 3;
  int cpu = 5;
  int settle = 5;
  std::string shots;
  std::string perf;
  bool keep = false;
};

std::string Read(const fs::path& path) {
  std::stringstream s;
  s << std::ifstream(path, std::ios::binary).rdbuf();
  return s.str();
}

// The process's user plus system time in clock ticks; -1 when it is gone.
long long CpuTicks(pid_t pid) {
  const std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 14) utime = std::atoll(field.c_str());
    if (n == 15) stime = std::atoll(field.c_str());
  }
  return utime + stime;
}

std::string LoadAverage() {
  std::string text = Read("/proc/loadavg");
  const size_t third = text.find(' ', text.find(' ', text.find(' ') + 1) + 1);
  return third == std::string::npos ? text : text.substr(0, third);
}

class IdleRun {
 public:
  explicit IdleRun(Options options) : options_(std::move(options)) {}
  ~IdleRun() {
    if (display_) XCloseDisplay(display_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (!root_.empty() && !options_.keep) fs::remove_all(root_);
    if (options_.keep) std::printf("the run's folder (the client's log and output): %s\n", root_.c_str());
  }

  int Run() {
    if (!world_.Up()) return Fail("the scripted world did not start");
    if (!x_.Start("640x480x24")) return Fail("no X server");
    if (!MakeFolders()) return Fail("cannot lay out the game folder");
    std::ofstream(root_ / "Korvan.tcl") << world_.LogInScript();
    if (!StartClient()) return Fail("cannot start korvan");
    // The manager's listener takes the connection but nobody answers: the splash stays up.
    if (!WaitForWindow()) return Fail("no game window");
    Settle();
    Shot("splash");
    Measure("loading splash, no manager answering");
    Profile("splash");
    if (!LogInAndArrive()) return Fail("no arrival in the world\n" + Log());
    Settle();
    Shot("world");
    Measure("standing still in the world");
    Profile("world");
    return 0;
  }

 private:
  int Fail(const std::string& why) {
    std::fprintf(stderr, "idle_cost: %s\n", why.c_str());
    return 1;
  }
  std::string Log() const { return Read(root_ / "game" / "Korvan.log"); }

  bool MakeFolders() {
    std::string pattern = (fs::temp_directory_path() / "korvan_idle_XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    root_ = pattern;
    fs::create_directories(root_ / "elsewhere");
    fs::create_directories(root_ / "home");
    test_support::CopyBuiltGame(KORVAN_GAME_DIR, KORVAN_EXECUTABLE, root_ / "game");
    return true;
  }

  bool StartClient() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name != "KORVAN_HEADLESS" && name != "KORVAN_HOME") env.push_back(entry);
    }
    env.push_back("KORVAN_HOME=" + (root_ / "home").string());
    test_support::ChildOptions child;
    // taskset replaces itself with the client: the process measured is korvan's own.
    child.argv = {"taskset", "-c", std::to_string(options_.cpu), (root_ / "game" / "korvan").string()};
    child.env = env;
    child.directory = (root_ / "elsewhere").string();
    child.output = (root_ / "output.txt").string();
    pid_ = test_support::StartChild(child);
    return pid_ > 0;
  }

  bool WaitForWindow() {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    display_ = XOpenDisplay(x_.DisplayName().c_str());
    for (int waited = 0; display_ && waited < 60000; waited += 50) {
      if ((window_ = test_support::Xvfb::FindWindow(display_, "Korvan: "))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void Settle() const { std::this_thread::sleep_for(std::chrono::seconds(options_.settle)); }

  void Shot(const std::string& name) {
    if (options_.shots.empty()) return;
    fs::create_directories(options_.shots);
    test_support::ChildOptions import;
    import.argv = {"import", "-display", x_.DisplayName(), "-window", std::to_string(window_),
                   (fs::path(options_.shots) / (name + ".png")).string()};
    import.quiet = true;
    test_support::RunChild(import);
  }

  void Profile(const std::string& name) {
    if (options_.perf.empty()) return;
    fs::create_directories(options_.perf);
    test_support::ChildOptions perf;
    perf.argv = {"perf", "record", "--call-graph", "dwarf", "-F", "250", "-q", "-p", std::to_string(pid_),
                 "-o", (fs::path(options_.perf) / (name + ".data")).string(), "--", "sleep",
                 std::to_string(options_.seconds)};
    perf.quiet = true;
    test_support::RunChild(perf);
  }

  // The client's log-in to the scripted manager, the hand-over to its region server and the arrival.
  bool LogInAndArrive() {
    auto& peer = world_.peer;
    bool accepted = false;
    for (int tries = 0; tries < 4 && !accepted; ++tries) accepted = peer.Accept("manager");
    if (!accepted || peer.Expect("manager") != world_.Hello() || peer.Expect("manager") != world_.LogIn()) return false;
    if (!peer.SendMessage("manager", world_.Welcome()) ||
        !peer.SendMessage("manager", world_.HandOver(peer.region_port)) || !peer.Accept("region"))
      return false;
    if (peer.Expect("region") != std::string(1, '\x05')) return false;
    if (peer.Expect("region") != std::string(WIRE().Id(world_.ticket))) return false;
    if (!peer.SendMessage("manager", world_.RegionReady(world_.region))) return false;
    if (peer.Expect("region") != world_.RegionLogIn()) return false;
    if (!peer.SendMessage("region", world_.Tree())) return false;
    for (int waited = 0; waited < 60000; waited += 50) {
      if (Log().find("ARRIVED IN REGION ") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void Measure(const char* what) {
    const long hz = sysconf(_SC_CLK_TCK);
    std::printf("%s (korvan on core %d, %d s a run):\n", what, options_.cpu, options_.seconds);
    for (int run = 0; run < options_.runs; ++run) {
      const std::string load_before = LoadAverage();
      const long long before = CpuTicks(pid_);
      const auto start = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::seconds(options_.seconds));
      const long long after = CpuTicks(pid_);
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (before < 0 || after < 0) {
        std::printf("  korvan ended\n");
        return;
      }
      const double share = 100.0 * static_cast<double>(after - before) / static_cast<double>(hz) / wall;
      std::printf("  run %d: %.2f%% of a core (load %s .. %s)\n", run + 1, share, load_before.c_str(),
                  LoadAverage().c_str());
      std::fflush(stdout);
    }
  }

  Options options_;
  ScriptedWorld world_;
  test_support::Xvfb x_;
  Display* display_ = nullptr;
  Window window_ = 0;
  fs::path root_;
  pid_t pid_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto number = [&](int& into) {
      if (i + 1 < argc) into = std::atoi(argv[++i]);
    };
    if (arg == "--seconds") number(options.seconds);
    else if (arg == "--runs") number(options.runs);
    else if (arg == "--cpu") number(options.cpu);
    else if (arg == "--settle") number(options.settle);
    else if (arg == "--shots" && i + 1 < argc) options.shots = argv[++i];
    else if (arg == "--perf" && i + 1 < argc) options.perf = argv[++i];
    else if (arg == "--keep") options.keep = true;
    else {
      std::fprintf(stderr,
                   "usage: %s [--seconds N] [--runs R] [--cpu C] [--settle S] [--shots FOLDER] [--perf FOLDER] [--keep]\n",
                   argv[0]);
      return 2;
    }
  }
  return IdleRun(options).Run();
}
