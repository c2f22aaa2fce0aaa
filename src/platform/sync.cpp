/*
 * Implements a counting semaphore whose state is mirrored in an eventfd. The count under the mutex
 * decides; release and wait change it, then call update_fd_locked before unlocking, so descriptor
 * and count agree whenever the mutex is free.
 */
#include "platform/sync.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>

namespace platform {

Semaphore::Semaphore(int initial, int maximum)
    : count_(initial), maximum_(maximum), fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  update_fd_locked();
}

Semaphore::~Semaphore() {
  if (fd_ >= 0) close(fd_);
}

// Needs mutex_ held, except in the constructor. It writes or reads just when the count crosses
// between zero and above, so the eventfd holds 0 or 1 and one read empties it.
void Semaphore::update_fd_locked() {
  if (fd_ < 0) return;
  bool want = count_ > 0;
  if (want == fd_ready_) return;
  if (want) {
    uint64_t one = 1;
    (void)!write(fd_, &one, sizeof one);
  } else {
    uint64_t drained = 0;
    (void)!read(fd_, &drained, sizeof drained);
  }
  fd_ready_ = want;
}

bool Semaphore::release(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count <= 0 || count_ + count > maximum_) return false;
  count_ += count;
  update_fd_locked();
  cv_.notify_all();
  return true;
}

bool Semaphore::wait(int64_t timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto ready = [this] { return count_ > 0; };
  if (timeout_ms < 0) {
    cv_.wait(lock, ready);
  } else if (timeout_ms == 0) {
    // A zero wait only tests: a timed wait would still enter the kernel and sleep for the timer slack.
    if (!ready()) return false;
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
    return false;
  }
  --count_;
  update_fd_locked();
  return true;
}

bool Semaphore::try_take() { return wait(0); }

int Semaphore::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

}  // namespace platform
