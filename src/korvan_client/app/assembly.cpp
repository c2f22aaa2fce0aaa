#include "korvan_client/app/assembly.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>

#include "gui/buttons.h"
#include "gui/framed_dialog.h"
#include "gui/key_map.h"
#include "gui/gui_input.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/app/browser.h"
#include "korvan_client/app/client_game_services.h"
#include "korvan_client/app/display_services.h"
#include "korvan_client/app/game_states.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/key_actions.h"
#include "korvan_client/gameplay/message_bindings.h"
#include "korvan_client/gameplay/result_codes.h"
#include "korvan_client/options/key_binding_sets.h"
#include "korvan_client/ui/key_bindings.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/ui/player_files.h"
#include "korvan_client/simulation/links/latency.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/app/log_secrets.h"
#include "korvan_client/app/main.h"
#include "korvan_client/app/main_commands.h"
#include "korvan_client/app/main_handlers.h"
#include "korvan_client/app/object_factories.h"
#include "korvan_client/options/options_window.h"
#include "korvan_client/options/settings_page.h"
#include "korvan_client/simulation/links/ping_connection.h"
#include "korvan_client/app/player_services.h"
#include "korvan_client/app/scene_services.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/app/lobby.h"
#include "korvan_client/sound/sound_manager.h"
#include "htmlengine/asset_request.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/gameplay/splash.h"
#include "korvan_client/app/timed_debug_file_handler.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_client/ui/userinput.h"
#include "korvan_client/app/window_proc.h"
#include "korvan_scene/display.h"
#include "korvan_scene/scene.h"
#include "korvan_shared/building.h"
#include "korvan_shared/game_message.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/script_cipher.h"
#include "korvan_shared/tcltk.h"
#include "platform/crt.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/game_window.h"
#include "platform/keyboard_layout.h"
#include "platform/registry.h"
#include "platform/terminal_signals.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"
#include "shared_kernel/state.h"
#include "shared_kernel/tcl_interp.h"
#include "shared_kernel/thread.h"
#include "shared_kernel/varnel.h"

namespace {

constexpr const char* kWindowTitle = "Korvan: The Transium Frontier";
constexpr const char* kOptionsScript = "options.tcl";

std::string log_path;

// The first line of a text, for a one-line message.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A failed script's result and errorInfo after the given text, with the log-in's secrets hidden.
void LogScriptFailure(const char* text) {
  const std::string failure = std::string(tcl::GetResult(interp)) + "\n" + tcl::GetErrorInfo(interp);
  KERNEL_LOG(text << KV_HideSecrets(failure));
}

// The line of the file where the procedure's line `line` lies, when the file defines the
// procedure on one line of its own beginning with "proc" (its first line is that one); 0 when it
// cannot be told.
int FileLineOfProcedure(const std::string& file, const std::string& procedure, int line) {
  const std::optional<std::vector<char>> bytes = platform::read_whole_file(file.c_str());
  if (!bytes) return 0;
  const std::string text(bytes->begin(), bytes->end());
  const std::regex definition("^[ \t]*proc[ \t]+(::)?" + procedure + "[ \t]");
  int found = 0, number = 0;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    ++number;
    if (std::regex_search(text.substr(start, end == std::string::npos ? std::string::npos : end - start), definition)) {
      if (found) return 0;  // defined twice: which one ran is not known
      found = number;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return found ? found + line - 1 : 0;
}

// A failed script's error for the terminal: the first line of its result, with the line it
// stopped at when the interpreter names one (a line of the file, or of a procedure, whose line in
// `file` is given too when it can be told), the log-in's secrets hidden. A log-in command that
// stopped it is named with what it takes, since its own error may say nothing.
std::string ScriptFailure(const std::string& file = std::string()) {
  std::string told = FirstLine(KV_HideSecrets(tcl::GetResult(interp)));
  static const std::regex file_line(R"re(\(file "[^"\n]*" line (\d+)\))re");
  static const std::regex procedure_line(R"re(\(procedure "([A-Za-z0-9_:]+)" line (\d+)\))re");
  static const std::regex failed_command(R"re(while executing\n"([A-Za-z0-9_:]+))re");
  const std::string info = tcl::GetErrorInfo(interp);
  std::smatch m;
  std::string command;
  const char* expects = nullptr;
  if (std::regex_search(info, m, failed_command)) {
    command = m[1].str();
    expects = SimCommandExpects(command.c_str());
  }
  if (expects && told.empty()) told = command + " failed";
  if (std::regex_search(info, m, file_line)) {
    told += " (line " + m[1].str() + ")";
  } else if (std::regex_search(info, m, procedure_line)) {
    told += " (line " + m[2].str() + " of the procedure " + m[1].str();
    const std::string procedure = m[1].str();
    if (const int line = file.empty() ? 0 : FileLineOfProcedure(file, procedure, std::stoi(m[2].str())))
      told += ", line " + std::to_string(line) + " of " + file;
    told += ")";
  }
  if (expects) told += std::string("; ") + command + " takes " + expects;
  return told;
}

// The configuration clientconfig.ecl that did not run, for the terminal: it holds the game's keys,
// prototypes and settings, and is enciphered under the script key, which KORVAN_SCRIPT_KEY may
// replace with one that is not a key at all, or not the one it was enciphered with.
std::string ConfigurationFailure() {
  std::string why;
  constexpr const char* kUnset = "; unset KORVAN_SCRIPT_KEY to use the build's key";
  constexpr const char* kWithout = "; the client starts without its key bindings, models and settings";
  if (!platform::file_exists("clientconfig.ecl"))
    return KV_MissingFromGameFolder("configuration", "clientconfig.ecl") + kWithout;
  if (ScriptKeyFromEnvironment() && !ScriptKeyUsable())
    why = std::string("KORVAN_SCRIPT_KEY is not a key of 1 to 72 bytes in hex digits, so the configuration "
                      "clientconfig.ecl cannot be deciphered") + kUnset;
  else if (ScriptKeyFromEnvironment())
    // What a wrong key deciphers is no text: its error is not shown.
    why = std::string("the configuration clientconfig.ecl did not run deciphered with the key KORVAN_SCRIPT_KEY "
                      "names: it is not the key the game's scripts were enciphered with, or the file is damaged") +
          kUnset;
  else
    why = "the configuration clientconfig.ecl did not run: " + ScriptFailure();
  return why + kWithout;
}

// What a game's script that did not run leaves out, for the terminal.
constexpr const char* kWithoutGameScript =
    "; the client starts without what it sets: without a player name, password and manager address of a script "
    "named on the command line the log-in fails";

// What the shell gives the simulation: the quit, a failed run's status and line on the terminal,
// the loading screen's progress lines, a text that ends the run where the player looks, and its
// sound manager's result codes, effects, voices and music. Without a sound manager the sounds are
// dropped; a sound manager that could not start plays nothing but still prints a result's text.
class SHELL_SERVICES : public SHELL_HOOKS {
 public:
  void ShowLoadingMessage(const std::string& text) override { ::ShowLoadingMessage(text.c_str()); }
  void ShowEndingMessage(const std::string& text) override {
    if (LoadingSplashShows()) ::ShowLoadingMessage(text.c_str());
    else if (options_window) options_window->ShowMessage(nullptr, text.c_str(), false);
  }
  void RequestQuit() override { KV_RequestQuit(); }
  void FailRun(const std::string& told) override {
    KV_SetExitStatus(1);
    KV_TellUser(told);
  }
  void PlayErrorCode(uint8_t code, int priority) override {
    if (GlobalSoundManager) ReportResultCode(*GlobalSoundManager, code, priority);
  }
  void PlayEffect(int effect) override {
    if (GlobalSoundManager) GlobalSoundManager->PlayEffect(effect);
  }
  void PlayVoiceOver(const std::string& voice, int priority) override {
    if (GlobalSoundManager) GlobalSoundManager->PlayVoiceOver(voice.c_str(), priority);
  }
  void PlayMusicTrack(int track) override {
    if (GlobalSoundManager) GlobalSoundManager->PlayMusicTrack(track);
  }
  void PauseMusic() override {
    if (GlobalSoundManager) GlobalSoundManager->PauseMusic();
  }
  void ResumeMusic() override {
    if (GlobalSoundManager) GlobalSoundManager->ResumeMusic();
  }
  void StopWind() override {
    if (GlobalSoundManager) GlobalSoundManager->StopWind();
  }
  void StartWind() override {
    if (GlobalSoundManager) GlobalSoundManager->StartWind();
  }
};

// The simulation's messages shown in the global box: the answer to a box of a lost connection goes
// to the shell's reconnect listener, which returns the client to the loading screen.
class OPTIONS_MESSAGE_HOOKS : public OPTIONS_HOOKS {
 public:
  void ShowMessage(bool return_to_splash, const std::string& text, int first, int second) override {
    if (!options_window) return;
    EVENT_HANDLER* listener = return_to_splash ? static_cast<EVENT_HANDLER*>(reconnect_listener) : nullptr;
    options_window->ShowMessage(listener, text.c_str(), first != 0, second);
  }
};

// The scene's hooks, installed once the display is up.
void InstallSceneHooks() {
  SimulationHooks().scene = &KV_SceneServices();
  KV_ConnectSceneToWorld();
}

// The shell's hooks, installed with the simulation.
void InstallShellHooks() {
  static SHELL_SERVICES shell;
  SimulationHooks().shell = &shell;
}

// The game model's services: its messages go to the game-play message window, and firing,
// projectiles and drop requests reach the simulation; a building listing its contents selects
// each stored object, shown in the panels.
void InstallGameModelServices() {
  static KV_CLIENT_GAME_SERVICES services;
  SetGameServices(&services);
  SetGameMessagePrinter(&PrintGameMessage);
  SetBuildingSelectHook([](const KV_REFERENCE& object) { SIMULATION::SelectObject(object, true); });
}

// A notice of the player's files (one that cannot be read, a damaged line, a save that failed): on
// the terminal, and in the global message box over whatever screen is current. Notices that come
// while the last one is still shown join it; a box of another kind waiting for its answer is not
// replaced (its answer matters), and the notice then goes to the game screen's message window.
// Before the game screen is up, and after the options window went at shutdown, the terminal alone.
void ShowPlayerNotice(const std::string& text) {
  static OPTIONS_MESSAGE_BOX* shown_box = nullptr;
  static std::string shown_text;
  std::string line = text;
  for (char& c : line)
    if (c == '\n') c = ' ';
  KV_TellUser(line);
  // Before the game screen is up (the key files are read at start-up, under the splash) the
  // terminal alone: a box opened there stays drawn over the game without taking its answer.
  GAME_SCREEN* screen = GameScreen();
  if (!options_window || !screen || !screen->CommPanel()) return;
  OPTIONS_MESSAGE_BOX* open = options_window->GetMessageBox();
  if (open && open != shown_box) {
    screen->PrintMessage((text + "\n").c_str(), 2);
    return;
  }
  shown_text = open ? shown_text + "\n" + text : text;
  options_window->ShowMessage(nullptr, shown_text.c_str(), false);
  shown_box = options_window->GetMessageBox();
}

// The engine's and the platform's debugger output ("Setting display mode to ..."), a line of the
// log like the game's own: the terminal shows only what the player must be told.
void LogDebugOutput(const char* text) {
  std::string line = text ? text : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (!line.empty()) KERNEL_LOG(line);
}

// The random seed, the crash filter, the kernel, the log with the debugger output, the idle
// handler (registered by the main loop phase) and the working directory.
void AssemblePlatform() {
  platform::crt_srand(static_cast<unsigned>(std::time(nullptr)));
  platform::install_crash_handler(&KV_CrashFilter);
  KERNEL::Init();
  SetPlayerNoticeHook(&ShowPlayerNotice);
  platform::set_registry_reporter(&KV_TellPlayer);

  // The log lives in the program's folder from its first line on, wherever the client was
  // started from. It is emptied at the start unless another client started from the same folder
  // is writing it: then both write their lines into it, and none of the other's is lost.
  log_path = platform::program_folder() + "/Korvan.log";
  const bool shared = platform::share_file_for_run(log_path.c_str()) == platform::FileShare::Shared;
  auto* log = new TIMED_DEBUG_FILE_HANDLER(log_path.c_str(), shared ? "a+" : "w");
  const int open_error = errno;
  KERNEL::SetDebugHandler(log);
  if (shared) KERNEL_LOG("LOG: another client started from this folder writes this log too; its lines are kept");
  platform::set_debug_output_sink(&LogDebugOutput);
  if (!log->Opened())
    KV_TellUser("cannot write the log " + log_path + " (" + std::strerror(open_error) + "); running without it");
  platform::set_crash_log(log_path.c_str());

  idle_handler = new STATE_IDLE_HANDLER;

  std::string directory = KERNEL::GetArg(0) ? KERNEL::GetArg(0) : "";
  auto cut = directory.find_last_of("/\\");
  directory = cut == std::string::npos ? std::string() : directory.substr(0, cut);
  KERNEL_LOG("DIRECTORY: " << directory);
  platform::set_working_directory(directory.c_str());
  KERNEL_LOG("RUNNING IN RELEASE MODE.");
  // Keys are named and typed by the display's keyboard layout from the first script on (the
  // configuration binds the game's keys by their names); without a display, by the US layout.
  if (!platform::display_is_headless()) platform::read_display_keyboard_layout();
}

// The interpreter with the shell's commands, the game model's factories, dictionary, context and
// services, the command line's script, the state manager, the archives and the game's scripts.
// Answers false when the archives failed (the shutdown has run).
bool AssembleScripting() {
  tcl::Initialise(KERNEL::GetArg(0));
  interp = tcl::CreateInterp();
  KV_RegisterMainCommands(interp);
  KV_RegisterObjectFactories();
  InstallGameModelServices();

  // The first argument names a script: it is sourced as a file name, never pasted into a command.
  // Without one the game's own browser script, beside the program, is sourced.
  const char* script = KERNEL::GetArg(1) ? KERNEL::GetArg(1) : "browser.tcl";
  if (tcl::EvalFile(interp, script) != TCL_OK) {
    const std::string why = KV_HideSecrets(tcl::GetResult(interp));
    KERNEL_LOG("FAILED TO SOURCE BROWSER SCRIPT.");
    KERNEL_LOG("BROWSER SCRIPT " << script << ": " << why);
    KV_TellUser(std::string("the start-up script ") + script + " did not run: " + ScriptFailure());
  } else {
    browser_script_sourced = true;
  }
  // Only a script that was sourced whole may close the user's browser.
  if (browser_script_sourced && browser_shutdown_on) StopBrowser();

  STATE::Manager() = new STATE_MANAGER;

  varnel = new Varnel(true);
  if (!varnel->IsOn()) {
    KERNEL_LOG("VARNEL Load failed!!!!!");
    KV_CleanExit();
    return false;
  }

  if (tcl::GlobalEval(interp, "dsource clientconfig.ecl") != TCL_OK) {
    LogScriptFailure("SYSTEM FAILED: TCL/TK: Failed to load clientconfig.tcl: ");
    KV_TellUser(ConfigurationFailure());
  }
  // The settings script: it defines the player's audio and video settings, which the options
  // pages wrote in an earlier run, before the sound manager and the display read them. A settings
  // file that is there but cannot be read is told, and kept from the pages' OK.
  KV_LookAtSettingsFiles();
  if (platform::file_exists(kOptionsScript) && tcl::EvalFile(interp, kOptionsScript) != TCL_OK)
    LogScriptFailure("SCRIPT options.tcl FAILED: ");

  unsigned number = 0;
  if (std::sscanf(build_stamp, "%u", &number) == 1) version_change_number = number;
  KERNEL_LOG("KORVAN VERSION: " << build_stamp);
  KERNEL_LOG("VERSION CHANGE NUMBER: " << version_change_number);

  // The game's script, and its procedure Korvan: a failure of either is told on the terminal
  // once, since the log-in depends on them.
  std::error_code ignored;
  const std::string game_script = std::filesystem::absolute("../Korvan.tcl", ignored).lexically_normal().string();
  bool told = false;
  if (tcl::GlobalEval(interp, "source ../Korvan.tcl") != TCL_OK) {
    LogScriptFailure("FAILED TO SOURCE ../Korvan.tcl SCRIPT: ");
    told = true;
    if (!std::filesystem::exists("../Korvan.tcl", ignored))
      KV_TellUser("the game's script ../Korvan.tcl is missing (looked for " + game_script +
                  "; scripts/run makes it from data/Korvan.tcl, and a copy of the game takes it along beside "
                  "the game folder); the client starts without it: no player name, password or manager address "
                  "comes from it, and without those of a script named on the command line the log-in fails");
    else
      KV_TellUser("the game's script " + game_script + " did not run: " + ScriptFailure() + kWithoutGameScript);
  }
  if (tcl::GlobalEval(interp, "Korvan") != TCL_OK) {
    LogScriptFailure("FAILED TO INITIALIZE KORVAN: ");
    if (!told)
      KV_TellUser("the procedure Korvan of the game's script " + game_script + " did not run: " +
                  ScriptFailure(game_script) + kWithoutGameScript);
  }
  return true;
}

// A game window kept in memory that nobody asked for (KORVAN_HEADLESS) is told on the terminal:
// the client then runs unseen, and the line says how to end it, as no window can be closed.
void TellWhenWithoutWindow() {
  if (platform::headless_asked()) return;
  const std::string display = platform::display_name();
  constexpr const char* kUnseen = ": the client runs without a window, and nothing it does is seen";
  constexpr const char* kNameOne =
      "; to see it, set DISPLAY to a display that answers (a desktop's terminal shows its own with echo $DISPLAY, "
      "most often :0)";
  const std::string ending =
      "; Ctrl+C here ends it (or kill " + std::to_string(platform::process_id()) + " from another terminal)";
  if (display.empty())
    KV_TellUser(std::string("no display is named (DISPLAY is not set)") + kUnseen +
                " (KORVAN_HEADLESS=1 asks for that without this line)" + kNameOne + ending);
  else if (!platform::GameWindow::OpenError().empty())
    KV_TellUser("the display " + display + " could not be opened (" + platform::GameWindow::OpenError() + ")" +
                kUnseen + kNameOne + ending);
}

// The display's services and the client's to the display (the mouse over the game window among
// them), then the display itself: the engine, the game window with its window procedure, the
// camera, the renderers and the fonts.
void AssembleDisplayAndInput() {
  KV_InstallDisplayServices();
  // The scene's sky and effects follow the renderer chosen during acquisition.
  SCENE::InstallDisplayHooks();
  // The driver choice that the acquisition may ask for is written through the video page's writer.
  KV_InstallOptionsServices();
  DISPLAY_RECT view{0, 0, 640, 360};
  DISPLAY::Acquire(kWindowTitle, kWindowTitle, &KV_WindowProc, view, false);
  TellWhenWithoutWindow();
  // The pointer starts in the middle of the frame, not at its corner: until the player moves the
  // mouse it stands where nothing is pressed against an edge (the camp camera scrolls while the
  // pointer stands at the screen's edge).
  PutPointerAt(POINT{GuiDisplayWidth() / 2, GuiDisplayHeight() / 2});
  InstallSceneHooks();
}

// The sound manager; the client runs silent when it cannot start.
void AssembleSound() {
  if (!CreateGlobalSoundManager()) KERNEL_LOG("SOUND: Failed to create SoundManager.");
}

// The lobby's game, the cursors, the options window, the reconnect listener, the dialogs' art
// loader and the screens with the game-play screen's hooks, the loading splash made current on a
// later pass.
void AssembleScreens() {
  KV_JoinLobbyGame();
  LoadCursors();
  // The main thread runs above normal.
  if (THREAD* main_thread = KERNEL::GetMainThread()) main_thread->SetPriority(platform::kThreadPriorityHighest);
  options_window = new OPTIONS_WINDOW(nullptr);
  KV_InstallOptionsMessageHooks();
  reconnect_listener = new ReconnectListener;

  GuiSetAssetLoader(&KV_LoadDialogArt);
  RegisterGameStates();
  KV_InstallGamePlayHooks();
  KV_InstallCommHooks();
  REF_HANDLE<STATE> splash(dynamic_cast<STATE*>(NAMED_OBJECT_REGISTRY::Find("LoadingSplash").Get()));
  STATE::Manager()->SetNext(splash);
}

// The simulation with the client's services installed in it, the latency socket, the keep-alive
// and the newbie flag.
void AssembleSession() {
  SIMULATION::Acquire();
  InstallShellHooks();
  KV_InstallPlayerServices();
  SIMULATION::version_change_number = version_change_number;
  KV_WriteIsANewbieOn();

  KV_OpenLatencySocket();
  keepalive_handler = new KEEPALIVE_HANDLER(KEEPALIVE_HANDLER::kPeriod);
  KERNEL::GetDispatcher()->Register(keepalive_handler.Get());
  ReadNewbieFlag();
}

// The key actions and bindings, the interface timer and the idle handler that runs the screens.
void AssembleMainLoop() {
  RegisterKeyActions();
  KV_RegisterPolledActions();
  KV_EnsureCustomBindings();
  // The keys the player chose on the controls page in an earlier run, then the chat texts bound.
  KV_ReadUserKeyBindings(interp);
  ReadScriptBindings(interp);
  KV_StartInterfaceTimerHandler();
  KERNEL::GetDispatcher()->Register(idle_handler.Get());
}

}  // namespace

void KV_InstallOptionsMessageHooks() {
  static OPTIONS_MESSAGE_HOOKS hooks;
  SimulationHooks().options = &hooks;
}

const std::string& KV_LogPath() { return log_path; }

void KV_TellUser(const std::string& text) { std::fprintf(stderr, "korvan: %s\n", text.c_str()); }

std::string KV_MissingFromGameFolder(const std::string& what, const std::string& file) {
  return "the " + what + " " + file + " is missing from the game folder (looked for " + platform::program_folder() +
         "/" + file + "; the build makes it, with scripts/run or the build's target korvan_data, and a copy of the "
         "game takes the whole game folder)";
}

bool KV_AssembleClient() {
  AssemblePlatform();
  if (!AssembleScripting()) return false;
  AssembleDisplayAndInput();
  AssembleSound();
  AssembleScreens();
  AssembleSession();
  AssembleMainLoop();
  return true;
}

void KV_DisassembleClient() {
  KV_CloseLatencySocket();
  KERNEL_LOG("ENTERING CLEAN EXIT PATH.");
  delete options_window;
  options_window = nullptr;
  delete reconnect_listener;
  reconnect_listener = nullptr;
  DISPATCHER* dispatcher = KERNEL::GetDispatcher();
  if (keepalive_handler) {
    if (dispatcher) dispatcher->Unregister(keepalive_handler.Get());
    keepalive_handler.Reset();
  }
  SCENE::Global().Clear();
  SCENE::Global().ReleaseSky();
  SCENE::Global().SetOverlayHook(nullptr);
  GuiSetTooltipDisplay(nullptr);

  KV_ShutdownStep("DisableStateIdleHandler()", [&] {
    if (dispatcher && idle_handler) dispatcher->Unregister(idle_handler.Get());
  });
  KV_ShutdownStep("KV_CancelInterfaceTimerHandler()", [] { KV_CancelInterfaceTimerHandler(); });
  KV_ShutdownStep("KV_ReleaseKeyBindings()", [] {
    DeleteKeyMap("default");
    DeleteKeyMap("custom");
  });
  KV_ShutdownStep("DISPLAY::SetWinProc(0)", [] { DISPLAY::SetWinProc(nullptr); });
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
    DISPLAY::Release();
    DISPLAY::SetSceneHooks(DISPLAY_SCENE_HOOKS{});
    KV_RemoveDisplayServices();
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
  // What the start-up installed goes back to the stand-ins, so that nothing let go after this
  // (the game objects freed at the very end) reaches a service that is gone.
  ResetSimulationHooks();
  KV_RemovePlayerServices();
  GuiSetAssetLoader(nullptr);
  SetGameServices(nullptr);
  SetGameMessagePrinter(nullptr);
  SetBuildingSelectHook(nullptr);
  SetPlayerNoticeHook(nullptr);
  platform::set_registry_reporter(nullptr);
}
