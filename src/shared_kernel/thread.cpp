#include "shared_kernel/thread.h"

#include "shared_kernel/kernel.h"

THREAD::THREAD() = default;
THREAD::~THREAD() = default;

bool THREAD::Start() {
  // Start holds a count of its own until it returns: the thread may run to its end and give back
  // its count before the starter is done with the object.
  REF_HANDLE<THREAD> keep(this);
  AddRef();  // the new thread's count, given back when it ends
  uint32_t id = 0;
  platform::ThreadHandle handle = platform::start_thread([this] { Entry(this); }, &id);
  if (handle == 0) {
    Release();
    return false;
  }
  handle_ = handle;
  id_ = id;
  start_.wait();
  return true;
}

void THREAD::Entry(THREAD* thread) {
  thread->Init();
  thread->start_.release(1);
  try {
    thread->Run();
  } catch (const KERNEL_DEBUG_STREAM& caught) {
    KERNEL_DEBUG_STREAM line;
    line << caught << "\n";
    KERNEL::DebugWrite(line);
  }
  REF_COUNTED::ReleaseAndDelete(thread);
}

void THREAD::AttachToCurrent() {
  handle_ = platform::current_thread();
  id_ = platform::current_thread_id();
}

void THREAD::SetPriority(int level) {
  int applied = level;
  switch (level) {
    case platform::kThreadPriorityNormal: applied = platform::kThreadPriorityBelowNormal; break;
    case platform::kThreadPriorityAboveNormal: applied = platform::kThreadPriorityNormal; break;
    case platform::kThreadPriorityHighest: applied = platform::kThreadPriorityAboveNormal; break;
    default: break;
  }
  platform::set_thread_priority(handle_, applied);
}
