#include "korvan_client/app/main.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "korvan_client/app/assembly.h"
#include "korvan_client/app/browser.h"
#include "korvan_client/app/object_factories.h"
#include "korvan_client/app/lobby.h"
#include "platform/crash_handler.h"
#include "platform/debug_output.h"
#include "platform/display_loss.h"
#include "platform/files.h"
#include "platform/game_window.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"

const char* const build_stamp = "2869 02/17/2000 15:41:26";
uint32_t version_change_number = 0;
bool browser_script_sourced = false;
bool browser_shutdown_on = false;
ReconnectListener* reconnect_listener = nullptr;

namespace {
int run_status = 0;
// The status of a run whose display went away.
constexpr int kDisplayLostStatus = 3;
}  // namespace

void KV_SetExitStatus(int status) { run_status = status; }

void KV_ShutdownStep(const char* text, const std::function<void()>& action) {
  KERNEL_LOG("SHUTDOWN: " << text);
  try {
    action();
  } catch (const KERNEL_DEBUG_STREAM& caught) {
    std::string line = caught.text;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    KERNEL::DebugWrite(KERNEL_DEBUG_STREAM(line) << " - EXCEPTION CAUGHT IN EXIT CODE: " << text << "\n");
  } catch (...) {
    KERNEL_LOG("UNKNOWN EXCEPTION CAUGHT IN EXIT CODE: " << text);
  }
}

void KV_CleanExit() { KV_DisassembleClient(); }

int KV_CrashFilter(const platform::CrashInfo& info) {
  // Runs in the signal handler: only the crash handler's own writers, no locks, no allocation.
  // The prefix is made at compile time in the log's own form, path(line) : .
#define KV_CRASH_LINE_TEXT(line) #line
#define KV_CRASH_LINE(line) KV_CRASH_LINE_TEXT(line)
  static const char kPrefix[] = __FILE__ "(" KV_CRASH_LINE(__LINE__) ") : ";
#undef KV_CRASH_LINE
#undef KV_CRASH_LINE_TEXT
  platform::crash_log_line(kPrefix, "EXCEPTION: Exception handler called.  Starting stack trace:");
  platform::crash_log_line(kPrefix, platform::crash_fault_reason(info));
  platform::crash_log_line(kPrefix, platform::crash_register_string(info));
  platform::crash_log_line(kPrefix);
  for (int i = 0; platform::crash_log_stack_frame(info, i, kPrefix); ++i) {
  }
  return 0;
}

namespace {

// What the command line takes, and the environment that changes what the client does.
constexpr const char* kUsage =
    "usage: korvan [SCRIPT]\n"
    "       korvan --help (or -h): this text\n"
    "  SCRIPT  a Tcl script the client sources first (a relative name is taken from the game folder,\n"
    "          where the program lies); without one, the game folder's own browser.tcl\n"
    "environment:\n"
    "  KORVAN_HEADLESS=1  keep the window in memory (as without a display)\n"
    "  DISPLAY            the X server the window opens on (:0 is most often a desktop's own)\n"
    "  KORVAN_HOME        the folder of the registry file (default $XDG_CONFIG_HOME/korvan,\n"
    "                     ~/.config/korvan when XDG_CONFIG_HOME is unset)\n"
    "  KORVAN_SCRIPT_KEY  the key of the enciphered scripts (.ecl), in place of the build's\n"
    "exit status:\n"
    "  0    the client ended in order (the window closed, EXIT, Escape at the loading screen,\n"
    "       Ctrl+C), or printed this text\n"
    "  1    the run failed: start-up could not load the archive varnel0.vrn, the manager refused\n"
    "       the log-in (\"Login Failed\"), or it named no server (\"No Servers Detected\")\n"
    "  2    SCRIPT is not there or is a folder, an option is not one of the client's, or more\n"
    "       than one argument was given\n"
    "  3    the display went away (its X server ended, or the connection to it broke)\n"
    "  255  Cancel (or Escape) at the question of the renderer, before any window\n";

// What is wrong with the command line beyond its script: an option the client does not have, or
// arguments after the script, which it would not use. Empty when nothing is.
std::string ArgumentProblem(int argc, char** argv) {
  const std::string first = argv[1];
  if (first.size() > 1 && first[0] == '-')
    return first + " is not an option of the client (it takes --help, -h, or the name of a script)";
  if (argc == 2) return {};
  std::string extra;
  for (int i = 2; i < argc; ++i) extra += std::string(i > 2 ? " " : "") + (argv[i] ? argv[i] : "");
  return "too many arguments: the client takes one script, not also " + extra;
}

// Why the first archive would not load, and what to do: it is made by the build and lies in the
// game folder, where the client works.
std::string ArchiveProblem() {
  if (!platform::file_exists("varnel0.vrn"))
    return "start-up failed: " + KV_MissingFromGameFolder("archive", "varnel0.vrn") + "; the log is " + KV_LogPath();
  return "start-up failed: the archive " + platform::program_folder() +
         "/varnel0.vrn is damaged or not the game's (the log " + KV_LogPath() +
         " says what is wrong); build it again (scripts/run, or the build's target korvan_data), or copy it again "
         "from the game folder it came from";
}

// What is wrong with the start-up script named on the command line, as the start-up will source
// it (a relative name is taken from the program's folder, where the client works): empty when it
// is a file there.
std::string ScriptProblem(const std::string& name) {
  const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\');
  const std::string looked_for =
      platform::native_path((absolute ? name : platform::program_folder() + "/" + name).c_str());
  std::error_code ignored;
  if (std::filesystem::is_regular_file(looked_for, ignored)) return {};
  if (std::filesystem::is_directory(looked_for, ignored))
    return "the start-up script " + name + " is a folder, not a script (" + looked_for + ")";
  return "the start-up script " + name + " is not there (looked for " + looked_for + ")";
}

}  // namespace

int KV_Main(int argc, char** argv) {
  // Asked for its usage, or for a script that is not there (or is a folder), or given an option it
  // does not have or more than one argument, the client starts nothing (not even its log): the
  // usage on standard output, status 0; what is wrong and the usage on standard error, status 2.
  if (argc > 1 && argv[1]) {
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::string problem = ArgumentProblem(argc, argv);
    if (problem.empty()) problem = ScriptProblem(first);
    if (!problem.empty()) {
      KV_TellUser(problem);
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // The arguments come split already: they reach the kernel as given, never joined and split again.
  KERNEL::SetStartupArgs(nullptr, argc, argv, 1);
  // The display going away ends play in order, as the window's close does; only a connection of
  // the window system's library that the client cannot watch ends it at once.
  const std::string display_gone = "the display " + platform::display_name() +
                                    " went away (its X server ended, or the connection to it broke)";
  platform::set_unwatched_display_loss_end(kDisplayLostStatus, "korvan: " + display_gone + "; the client ended at once");
  try {
    if (!KV_AssembleClient()) {  // a start-up without archives has nothing to run
      KV_FreeObjectFactories();
      KV_TellUser(ArchiveProblem());
      return 1;
    }
    KERNEL::GetDispatcher()->Run();
  } catch (const DISPATCHER_EXIT&) {
    // The run ended in order (the window closed, EXIT, a refused log-in): nothing failed.
    KERNEL_LOG("MAIN: Dispatcher Exiting.");
  } catch (const KERNEL_DEBUG_STREAM& caught) {
    KERNEL::DebugWrite(KERNEL_DEBUG_STREAM(caught.text) << "\n");
  }
  KV_CleanExit();
  if (browser_script_sourced && browser_shutdown_on) OpenLobbyPage();
  KERNEL_LOG("SHUTDOWN: Destroying debug handler.");
  platform::set_debug_output_sink(nullptr);
  KERNEL::SetDebugHandler(nullptr);
  KV_FreeObjectFactories();
  KV_LeaveLobbyGame();
  if (platform::display_lost()) {
    KV_TellUser(display_gone + "; play ended as at the window's close");
    return kDisplayLostStatus;
  }
  return run_status;
}
