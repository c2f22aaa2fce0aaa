#pragma once
// The runtime's thread object: a subclass supplies Init and Run; Start runs them on a new thread
// and returns once Init has finished there.
#include <cstdint>

#include "platform/sync.h"
#include "platform/thread.h"
#include "shared_kernel/ref_counted.h"

class THREAD : public virtual REF_COUNTED {
 public:
  THREAD();
  ~THREAD() override;

  virtual void Init() {}
  virtual void Run() {}

  // Starts the thread and waits until its Init has run. Answers false when no thread could be
  // started (then nothing waits).
  bool Start();
  // Makes the object stand for the calling thread.
  void AttachToCurrent();
  // Asks for the level one step below `level` (normal gives below normal, above normal gives
  // normal, highest gives above normal); other levels are passed unchanged.
  void SetPriority(int level);

  platform::ThreadHandle GetHandle() const { return handle_; }
  uint32_t GetId() const { return id_; }

 private:
  static void Entry(THREAD* thread);
  platform::Semaphore start_{0, 1};
  platform::ThreadHandle handle_ = 0;
  uint32_t id_ = 0;
};
