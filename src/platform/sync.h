#pragma once
// Synchronisation: recursive critical sections, a mutex with try-lock, and a counting semaphore
// that the message wait can wait on together with input and sockets.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

// A critical section that the owning thread may enter again (recursive).
class CriticalSection {
 public:
  void enter() { mutex_.lock(); }
  bool try_enter() { return mutex_.try_lock(); }
  void leave() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

// A non-recursive mutex with a zero-wait try-lock.
class Mutex {
 public:
  void lock() { mutex_.lock(); }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// A counting semaphore with a maximum count. It keeps a descriptor that is readable while the
// count is above zero, so that poll() can wait for it beside other descriptors.
class Semaphore {
 public:
  Semaphore(int initial, int maximum);
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Adds `count`; answers false (and changes nothing) when that would pass the maximum.
  bool release(int count = 1);
  // Waits until the count is above zero and takes one; timeout_ms < 0 waits without limit.
  // Answers false on time-out.
  bool wait(int64_t timeout_ms = -1);
  // Takes one when the count is above zero, without waiting.
  bool try_take();
  int count() const;
  // Readable while the count is above zero.
  int readiness_fd() const { return fd_; }

 private:
  void update_fd_locked();
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  int count_;
  int maximum_;
  int fd_;
  bool fd_ready_ = false;
};

}  // namespace platform
