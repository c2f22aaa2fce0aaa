#pragma once
// The crash handler: fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) run on an alternate
// stack, call the client's filter, then take their default action (the process ends as it would
// have). The filter writes its report to the log through a descriptor opened when the log is
// named, with the functions below: they take no locks and allocate nothing, so they are safe in
// a signal handler. Each line written starts with the local date as the log's lines do.
#include <cstddef>

namespace platform {

struct CrashInfo;  // the signal, its code, the faulting address, the registers and the stack

// Answers 0 to let the signal's default action go on.
using CrashFilter = int (*)(const CrashInfo& info);

// Installs the handler for the fatal signals with its alternate stack; the filter runs for each.
bool install_crash_handler(CrashFilter filter);
// Opens (and creates) the log file for appending; its descriptor stays open for the handler.
// Called again, it replaces the earlier descriptor.
bool set_crash_log(const char* path);
void remove_crash_handler();

// Inside the filter: writes "<date>: <prefix><text>\n" to the log (either may be null).
void crash_log_line(const char* prefix, const char* text = nullptr);
// The fault as text: the signal's name and number, its code and the faulting address.
const char* crash_fault_reason(const CrashInfo& info);
// The general registers at the fault.
const char* crash_register_string(const CrashInfo& info);
// Writes stack frame `index` (0 = innermost) as one log line after the prefix; false when there is
// no such frame.
bool crash_log_stack_frame(const CrashInfo& info, int index, const char* prefix = nullptr);

}  // namespace platform
