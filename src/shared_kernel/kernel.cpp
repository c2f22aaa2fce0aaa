#include "shared_kernel/kernel.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/socket.h"
#include "platform/socket_notice.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/ref_counted.h"
#include "shared_kernel/string_set.h"
#include "shared_kernel/thread.h"

namespace {

struct StartupArgs {
  void* instance = nullptr;
  int show_command = 0;
  std::string module_path;
  std::vector<char> copy;  // the private copy of the command line the arguments point into
  std::vector<std::string> given;  // the arguments of a vector that came split already
  std::vector<const char*> argv;
};

StartupArgs& args() {
  static StartupArgs a;
  return a;
}

int g_start_count = 0;
DISPATCHER* g_dispatcher = nullptr;
THREAD* g_main_thread = nullptr;

// The log's process-wide state: one lock, the sink and the include set. They are built on first
// use and never destroyed, so that lines written during static destruction find them.
struct LogState {
  CRITICAL_SECTION lock;
  std::unique_ptr<DEBUG_HANDLER> sink;
  STRING_SET included;
};
LogState& log_state() {
  static LogState* state = new LogState;
  return *state;
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

void KERNEL::SetStartupArgs(void* instance, void*, const char* command_line, int show_command) {
  StartupArgs& a = args();
  a.instance = instance;
  a.show_command = show_command;
  a.module_path = platform::program_path();
  const char* line = command_line ? command_line : "";
  a.copy.assign(line, line + std::strlen(line) + 1);
  a.argv.clear();
  a.argv.push_back(a.module_path.c_str());
  // One walk both counts and stores: quotes are not kept, and a quoted argument may hold spaces.
  char* p = a.copy.data();
  while (*p && is_space(*p)) ++p;
  while (*p) {
    if (*p == '"') {
      ++p;
      a.argv.push_back(p);
      while (*p && *p != '"') ++p;
    } else {
      a.argv.push_back(p);
      while (*p && !is_space(*p)) ++p;
    }
    if (*p) *p++ = '\0';
    while (*p && is_space(*p)) ++p;
  }
}

void KERNEL::SetStartupArgs(void* instance, int argc, const char* const* argv, int show_command) {
  StartupArgs& a = args();
  a.instance = instance;
  a.show_command = show_command;
  a.module_path = platform::program_path();
  a.copy.clear();
  a.given.clear();
  for (int i = 1; i < argc; ++i) a.given.emplace_back(argv && argv[i] ? argv[i] : "");
  a.argv.clear();
  a.argv.push_back(a.module_path.c_str());
  for (const std::string& arg : a.given) a.argv.push_back(arg.c_str());
}

void* KERNEL::GetInstance() { return args().instance; }
int KERNEL::GetShowCommand() { return args().show_command; }

const char* KERNEL::GetArg(int i) {
  const auto& argv = args().argv;
  if (i < 0 || static_cast<size_t>(i) >= argv.size()) return nullptr;
  return argv[static_cast<size_t>(i)];
}

int KERNEL::GetArgCount() { return static_cast<int>(args().argv.size()); }

void KERNEL::Init() {
  if (g_start_count++ != 0) return;
  platform::network_startup();
  g_dispatcher = new DISPATCHER;
  if (!g_main_thread) {
    // The main thread's object is never started and never deleted.
    g_main_thread = new THREAD;
    g_main_thread->AddRef();
  }
  g_main_thread->AttachToCurrent();
}

void KERNEL::Release() {
  if (g_start_count == 0) return;
  if (--g_start_count != 0) return;
  platform::network_cleanup();
  delete g_dispatcher;
  g_dispatcher = nullptr;
}

int KERNEL::GetStartCount() { return g_start_count; }
DISPATCHER* KERNEL::GetDispatcher() { return g_dispatcher; }
THREAD* KERNEL::GetMainThread() { return g_main_thread; }

const char* KERNEL::GetNetworkErrorName(int code) { return platform::network_error_name(code); }

int KERNEL::GetLastNetworkError() { return platform::last_network_error(); }

void KERNEL::DebugWrite(const KERNEL_DEBUG_STREAM& line) {
  LogState& s = log_state();
  LOCK_GUARD guard(&s.lock);
  if (line.level != 0 && line.enabled && s.sink) s.sink->Write(line);
}

DEBUG_HANDLER* KERNEL::SetDebugHandler(DEBUG_HANDLER* handler) {
  LogState& s = log_state();
  LOCK_GUARD guard(&s.lock);
  s.sink.reset(handler);
  return handler;
}

DEBUG_HANDLER* KERNEL::GetDebugHandler() { return log_state().sink.get(); }

void KERNEL::IncludeDebugCategory(const char* name) {
  if (!name) return;
  LogState& s = log_state();
  LOCK_GUARD guard(&s.lock);
  s.included.Add(name);
}

void KERNEL::ExcludeDebugCategory(const char* name) {
  if (!name) return;
  LogState& s = log_state();
  LOCK_GUARD guard(&s.lock);
  s.included.Remove(name);
}

bool KERNEL::IsDebugCategoryIncluded(const char* name) {
  if (!name) return true;
  LogState& s = log_state();
  LOCK_GUARD guard(&s.lock);
  return s.included.Find(name) != nullptr;
}



namespace {

// Message boxes are noted in the log, whether a display shows them or not.
void NoteMessageBox(const platform::MessageBoxRequest& request) {
  KERNEL_LOG("MESSAGE BOX: " << request.title << " : " << request.text);
}
[[maybe_unused]] const bool message_box_note_installed = (platform::set_message_box_note(&NoteMessageBox), true);

}  // namespace
