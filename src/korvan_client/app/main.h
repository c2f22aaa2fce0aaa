#pragma once
// The client's entry: start-up of every subsystem in its fixed order, the dispatcher loop, and
// the orderly shutdown. Also the crash filter that reports a fatal signal to the log.
#include <cstdint>
#include <functional>

#include "platform/crash_handler.h"

class ReconnectListener;

// The program entry: argument 1, when given, names a script to source first ("--help" or "-h"
// prints the usage). Answers the exit status: 0 after a run and after the usage, 1 when start-up
// could not load the archives or the run failed (the manager refused the log-in, or named no
// server), 2 when the script named is not there or is a folder, an option is not the client's or
// more than one argument is given.
int KV_Main(int argc, char** argv);
// The status a run that ends in order ends with (KV_Main's answer), 0 until set.
void KV_SetExitStatus(int status);
// The shutdown sequence.
void KV_CleanExit();
// Runs one guarded shutdown step: logs "SHUTDOWN: " and the text, runs the action, and logs an
// exception it throws instead of letting it out.
void KV_ShutdownStep(const char* text, const std::function<void()>& action);
int KV_CrashFilter(const platform::CrashInfo& info);

extern const char* const build_stamp;
extern uint32_t version_change_number;
extern bool browser_script_sourced;
extern bool browser_shutdown_on;
extern ReconnectListener* reconnect_listener;
