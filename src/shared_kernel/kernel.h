#pragma once
// The process-wide start of the shared runtime: the start-up arguments, the socket layer, the one
// DISPATCHER and the THREAD that stands for the main thread; and the log's process-wide state.
#include <cstdint>

#include "shared_kernel/byte_order.h"
#include "shared_kernel/kernel_debug_stream.h"

class DISPATCHER;
class THREAD;

class KERNEL {
 public:
  // Stores the instance handle and show command and splits the command line into arguments;
  // argument 0 is the program's path.
  static void SetStartupArgs(void* instance, void* previous_instance, const char* command_line, int show_command);
  // The same from an argument vector that is already split (a POSIX main's): arguments 1 to
  // argc - 1 are kept exactly as given, quotes and blanks included; argument 0 is still the
  // program's path.
  static void SetStartupArgs(void* instance, int argc, const char* const* argv, int show_command);
  static void* GetInstance();
  static int GetShowCommand();
  // Argument i, or null when i is not below the argument count.
  static const char* GetArg(int i);
  static int GetArgCount();

  // Counted start and release; only the outermost pair starts and stops anything.
  static void Init();
  static void Release();
  static int GetStartCount();
  static DISPATCHER* GetDispatcher();
  static THREAD* GetMainThread();

  static const char* GetNetworkErrorName(int code);
  static int GetLastNetworkError();

  // Logging: every line goes through DebugWrite to the one installed sink, under one lock.
  static void DebugWrite(const KERNEL_DEBUG_STREAM& line);
  static DEBUG_HANDLER* SetDebugHandler(DEBUG_HANDLER* handler);
  static DEBUG_HANDLER* GetDebugHandler();
  static void IncludeDebugCategory(const char* name);
  static void ExcludeDebugCategory(const char* name);
  static bool IsDebugCategoryIncluded(const char* name);
};

// ByteSwap32 and ByteSwap16 come with the loads and stores of either byte order.
