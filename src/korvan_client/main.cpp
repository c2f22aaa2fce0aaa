/*
 * Brings the client up, runs the dispatcher's loop and takes everything down again. KV_Main passes
 * the arguments to the kernel and calls StartUp, which sets up the log, the Tcl interpreter, the
 * archives, the display and the simulation, later steps relying on earlier ones. When the loop
 * ends, KV_CleanExit releases them, with most steps run through KV_ShutdownStep so that an
 * exception in one does not keep the next from running. The globals defined here, such as the
 * interpreter and the browser flags, are shared by start-up, exit and other parts of the client.
 */
#include "korvan_client/main.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "gui/gui_input.h"
#include "korvan_client/user_interface.h"
#include "korvan_client/userinput.h"
#include "gui/key_map.h"
#include "korvan_client/browser.h"
#include "korvan_client/game_states.h"
#include "korvan_client/gameplay_state.h"
#include "korvan_client/key_bindings.h"
#include "korvan_client/latency.h"
#include "korvan_client/log_secrets.h"
#include "korvan_client/main_commands.h"
#include "korvan_client/main_handlers.h"
#include "korvan_client/object_factories.h"
#include "korvan_client/options_window.h"
#include "korvan_client/ping_connection.h"
#include "korvan_client/screens.h"
#include "korvan_client/services.h"
#include "korvan_client/simtcl.h"
#include "korvan_client/simulation.h"
#include "korvan_client/timed_debug_file_handler.h"
#include "korvan_client/window_proc.h"
#include "korvan_scene/display.h"
#include "korvan_scene/scene.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/tcltk.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"
#include "shared_kernel/state.h"
#include "shared_kernel/tcl_interp.h"
#include "shared_kernel/thread.h"
#include "shared_kernel/varnel.h"

Tcl_Interp* interp = nullptr;
// StartUp reads the leading number, here 2869, into version_change_number, so the stamp must go on
// beginning with digits.
const char* const build_stamp = "2869 02/17/2000 15:41:26";
uint32_t version_change_number = 0;
bool browser_script_sourced = false;
bool browser_shutdown_on = false;
ReconnectListener* reconnect_listener = nullptr;

namespace {

constexpr const char* kWindowTitle = "Korvan: The Transium Frontier";

// The log's path, for the lines on standard error that point at it.
std::string log_path;

// One line on standard error, for what the user must see although it is not in a log.
void TellUser(const std::string& text) { std::fprintf(stderr, "korvan: %s\n", text.c_str()); }

// A failed script's result and errorInfo after the given text, with the log-in's secrets hidden.
void LogScriptFailure(const char* text) {
  // Result and errorInfo are joined before KV_HideSecrets sees them, so neither reaches the log
  // unfiltered.
  const std::string failure = std::string(tcl::GetResult(interp)) + "\n" + tcl::GetErrorInfo(interp);
  KERNEL_LOG(text << KV_HideSecrets(failure));
}

// Steps 1 to 31 of start-up; answers false when the archives failed (the shutdown has run).
bool StartUp() {
  platform::crt_srand(static_cast<unsigned>(std::time(nullptr)));
  platform::install_crash_handler(&KV_CrashFilter);
  KERNEL::Init();

  // The log lives in the program's folder from its first line on, wherever the client was
  // started from.
  log_path = platform::program_folder() + "/Korvan.log";
  auto* log = new TIMED_DEBUG_FILE_HANDLER(log_path.c_str(), "w");
  // Saved at once, because the calls that follow may overwrite errno before the message below uses
  // it.
  const int open_error = errno;
  KERNEL::SetDebugHandler(log);
  if (!log->Opened())
    TellUser("cannot write the log " + log_path + " (" + std::strerror(open_error) + "); running without it");
  // Gives the crash writers the same path as the log, so that KV_CrashFilter's lines land beside
  // the ordinary ones.
  platform::set_crash_log(log_path.c_str());

  idle_handler = new STATE_IDLE_HANDLER;

  // Keeps what stands before the last slash or backslash of the program's path: "games/bin/korvan"
  // gives "games/bin", and a bare "korvan" gives an empty text.
  std::string directory = KERNEL::GetArg(0) ? KERNEL::GetArg(0) : "";
  auto cut = directory.find_last_of("/\\");
  directory = cut == std::string::npos ? std::string() : directory.substr(0, cut);
  KERNEL_LOG("DIRECTORY: " << directory);
  // Must come before the scripts are sourced: a relative name such as ../Korvan.tcl is looked up
  // from the working directory.
  platform::set_working_directory(directory.c_str());
  KERNEL_LOG("RUNNING IN RELEASE MODE.");

  tcl::Initialise(KERNEL::GetArg(0));
  interp = tcl::CreateInterp();
  KV_RegisterMainCommands(interp);
  KV_RegisterObjectFactories();

  // The first argument names a script: it is sourced as a file name, never pasted into a command.
  const char* script = KERNEL::GetArg(1);
  // A missing or failing browser script is only logged and start-up goes on;
  // browser_script_sourced becomes true only when the script ran without error.
  if (!script) {
    KERNEL_LOG("FAILED TO SOURCE BROWSER SCRIPT.");
    KERNEL_LOG("NO BROWSER SCRIPT: the first argument names it.");
  } else if (tcl::EvalFile(interp, script) != TCL_OK) {
    KERNEL_LOG("FAILED TO SOURCE BROWSER SCRIPT.");
    KERNEL_LOG("BROWSER SCRIPT " << script << ": " << tcl::GetResult(interp));
  } else {
    browser_script_sourced = true;
  }
  if (browser_shutdown_on) StopBrowser();

  STATE::Manager() = new STATE_MANAGER;

  varnel = new Varnel(true);
  // The one failure that ends start-up. The clean exit runs here, so the caller must not run it a
  // second time after getting false.
  if (!varnel->IsOn()) {
    KERNEL_LOG("VARNEL Load failed!!!!!");
    KV_CleanExit();
    return false;
  }

  // Errors in this script and in the two Korvan calls below are logged and do not stop start-up.
  if (tcl::GlobalEval(interp, "dsource clientconfig.ecl") != TCL_OK)
    LogScriptFailure("SYSTEM FAILED: TCL/TK: Failed to load clientconfig.tcl: ");

  unsigned number = 0;
  // If no number can be read, version_change_number keeps its initial 0.
  if (std::sscanf(build_stamp, "%u", &number) == 1) version_change_number = number;
  KERNEL_LOG("KORVAN VERSION: " << build_stamp);
  KERNEL_LOG("VERSION CHANGE NUMBER: " << version_change_number);

  if (tcl::GlobalEval(interp, "source ../Korvan.tcl") != TCL_OK)
    LogScriptFailure("FAILED TO SOURCE ../Korvan.tcl SCRIPT: ");
  if (tcl::GlobalEval(interp, "Korvan") != TCL_OK) LogScriptFailure("FAILED TO INITIALIZE KORVAN: ");

  DISPLAY_RECT view{0, 0, 640, 360};
  DISPLAY::Acquire(kWindowTitle, kWindowTitle, &KV_WindowProc, view, false);
  // Needs the window that DISPLAY::Acquire has just made.
  InitDirectInput(DISPLAY::GetWindow());
  if (!CreateGlobalSoundManager()) KERNEL_LOG("SOUND: Failed to create SoundManager.");
  KV_JoinLobbyGame();

  LoadCursors();
  if (THREAD* main_thread = KERNEL::GetMainThread()) main_thread->SetPriority(2);
  options_window = new OPTIONS_WINDOW(0);
  reconnect_listener = new ReconnectListener;

  // The states must be registered before the lookup of "LoadingSplash" below, which finds its
  // state by name.
  RegisterGameStates();
  REF_HANDLE<STATE> splash(dynamic_cast<STATE*>(NAMED_OBJECT_REGISTRY::Find("LoadingSplash").Get()));
  STATE::Manager()->SetNext(splash);
  SIMULATION::Acquire();
  KV_InstallShellHooks();
  KV_InstallGamePlayHooks();
  // The simulation keeps its own copy of the number, so it is set only after the stamp has been
  // parsed.
  SIMULATION::version_change_number = version_change_number;
  KV_WriteIsANewbieOn();

  KV_OpenLatencySocket();
  DISPATCHER* dispatcher = KERNEL::GetDispatcher();
  keepalive_handler = new KEEPALIVE_HANDLER(KEEPALIVE_HANDLER::kPeriod);
  dispatcher->Register(keepalive_handler.Get());
  ReadNewbieFlag();
  KV_RegisterPolledActions();
  // Runs after the start-up scripts, which bind "default", so that a new "custom" copies their
  // bindings and not an empty set.
  KV_EnsureCustomBindings();
  KV_StartInterfaceTimerHandler();
  dispatcher->Register(idle_handler.Get());
  return true;
}

}  // namespace

// Logs the step's name, then runs the action and swallows whatever it throws. The name logged
// beforehand also shows which step was under way if the process dies inside it.
void KV_ShutdownStep(const char* text, const std::function<void()>& action) {
  KERNEL_LOG("SHUTDOWN: " << text);
  try {
    action();
  } catch (const KERNEL_DEBUG_STREAM& caught) {
    std::string line = caught.text;
    // Drops the caught text's own line end so that the step's name follows on the same line; a new
    // one is added below.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    KERNEL::DebugWrite(KERNEL_DEBUG_STREAM(line) << " - EXCEPTION CAUGHT IN EXIT CODE: " << text << "\n");
  } catch (...) {
    KERNEL_LOG("UNKNOWN EXCEPTION CAUGHT IN EXIT CODE: " << text);
  }
}

// Reached from KV_Main after the loop and from StartUp when the archives fail, so it must cope
// with objects that were not made yet: deleting a null pointer does nothing, and the handlers are
// tested first. The debug handler is left in place, because the steps log as they go; KV_Main
// removes it afterwards.
void KV_CleanExit() {
  KV_CloseLatencySocket();
  KERNEL_LOG("ENTERING CLEAN EXIT PATH.");
  delete options_window;
  options_window = nullptr;
  delete reconnect_listener;
  reconnect_listener = nullptr;
  DISPATCHER* dispatcher = KERNEL::GetDispatcher();
  if (keepalive_handler) {
    // Taken off the dispatcher before the reference is dropped, so the dispatcher is not left
    // calling a handler that is gone.
    if (dispatcher) dispatcher->Unregister(keepalive_handler.Get());
    keepalive_handler.Reset();
  }
  SCENE::Global().Clear();

  KV_ShutdownStep("DisableStateIdleHandler()", [&] {
    if (dispatcher && idle_handler) dispatcher->Unregister(idle_handler.Get());
  });
  KV_ShutdownStep("KV_CancelInterfaceTimerHandler()", [] { KV_CancelInterfaceTimerHandler(); });
  KV_ShutdownStep("KV_ReleaseKeyBindings()", [] {
    DeleteKeyMap("default");
    DeleteKeyMap("custom");
  });
  KV_ShutdownStep("DISPLAY::SetWinProc(0)", [] { DISPLAY::SetWinProc(nullptr); });
  // Logging out comes first, before the simulation, its manager and the region server are
  // released.
  KV_ShutdownStep("SIMULATION::Logout()", [] { SIMULATION::Logout(); });
  KV_ShutdownStep("SIMULATION::Release()", [] { SIMULATION::Release(); });
  KV_ShutdownStep("SIMULATION::manager= 0", [] { SIMULATION::ReleaseManager(); });
  KV_ShutdownStep("SIMULATION::regionserver= 0", [] { SIMULATION::ReleaseRegionServer(); });
  KV_ShutdownStep("LATENCY_StopHandler()", [] { LATENCY_StopHandler(); });
  KV_ShutdownStep("STATES::Release()", [] { STATES::Release(); });
  KV_ShutdownStep("STATE::Manager = 0", [] { STATE::Manager().Reset(); });
  KV_ShutdownStep("CStreamHTTPConnection::Shutdown()", [] { CStreamHTTPConnection::Shutdown(); });
  KV_ShutdownStep("USER_INTERFACE::Release()", [] { USER_INTERFACE::Release(); });
  KV_ShutdownStep("DISPLAY::Release()", [] {
    // Mouse and DirectInput go before the display, since they were set up on its window.
    UnacquireMouse();
    ReleaseDirectInput();
    DISPLAY::Release();
  });
  KERNEL_LOG("CLEANING UP VARNELS.");
  delete varnel;
  varnel = nullptr;
  KV_ShutdownStep("CSoundManager::ShutdownSoundSystem()", [] { CSoundManager::ShutdownSoundSystem(); });
  KERNEL_LOG("SHUTDOWN: Tcl_DeleteInterp(interp)");
  if (interp) {
    tcl::DeleteInterp(interp);
    interp = nullptr;
  }
  KV_ShutdownStep("KERNEL::Release()", [] { KERNEL::Release(); });
  KV_ShutdownStep("interface_timer_handler= 0", [] { interface_timer_handler.Reset(); });
}

int KV_CrashFilter(const platform::CrashInfo& info) {
  // Runs in the signal handler: only the crash handler's own writers, no locks, no allocation.
  // The prefix is made at compile time in the log's own form, path(line) : .
#define KV_CRASH_LINE_TEXT(line) #line
// The second macro makes the compiler expand __LINE__ to its number first; applying # directly
// would give the text "__LINE__".
#define KV_CRASH_LINE(line) KV_CRASH_LINE_TEXT(line)
  static const char kPrefix[] = __FILE__ "(" KV_CRASH_LINE(__LINE__) ") : ";
#undef KV_CRASH_LINE
#undef KV_CRASH_LINE_TEXT
  platform::crash_log_line(kPrefix, "EXCEPTION: Exception handler called.  Starting stack trace:");
  platform::crash_log_line(kPrefix, platform::crash_fault_reason(info));
  platform::crash_log_line(kPrefix, platform::crash_register_string(info));
  platform::crash_log_line(kPrefix);
  // The body is empty because the call does the work: it writes frame i and ends the loop by
  // answering false.
  for (int i = 0; platform::crash_log_stack_frame(info, i, kPrefix); ++i) {
  }
  return 0;
}

int KV_Main(int argc, char** argv) {
  // The arguments come split already: they reach the kernel as given, never joined and split again.
  KERNEL::SetStartupArgs(nullptr, argc, argv, 1);
  try {
    if (!StartUp()) {  // a start-up without archives has nothing to run
      // StartUp has already run the clean exit, so only the object factories are left to free.
      KV_FreeObjectFactories();
      TellUser("start-up failed: the archive varnel0.vrn could not be loaded; see the log " + log_path);
      return 1;
    }
    KERNEL::GetDispatcher()->Run();
  } catch (const KERNEL_DEBUG_STREAM& caught) {
    // A kernel exception from start-up or from the loop is logged, and control then goes on to the
    // clean exit below; the process still returns 0.
    KERNEL::DebugWrite(KERNEL_DEBUG_STREAM(caught.text) << "\n");
  }
  KV_CleanExit();
  // Tests the flag that made StartUp stop the browser, so the lobby page opens only once the
  // client has been taken down.
  if (browser_shutdown_on) OpenLobbyPage();
  KERNEL_LOG("SHUTDOWN: Destroying debug handler.");
  KERNEL::SetDebugHandler(nullptr);
  KV_FreeObjectFactories();
  KV_LeaveLobbyGame();
  return 0;
}
