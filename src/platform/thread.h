#pragma once
// Threads on std::thread, with ids and a best-effort priority.
#include <cstdint>
#include <functional>

namespace platform {

// Thread priority levels, with the values the game's code uses.
constexpr int kThreadPriorityIdle = -15;
constexpr int kThreadPriorityLowest = -2;
constexpr int kThreadPriorityBelowNormal = -1;
constexpr int kThreadPriorityNormal = 0;
constexpr int kThreadPriorityAboveNormal = 1;
constexpr int kThreadPriorityHighest = 2;
constexpr int kThreadPriorityTimeCritical = 15;

// A thread's handle; 0 is no thread.
using ThreadHandle = uint64_t;

// Starts `body` on a new detached thread. Answers its handle and stores its id, or answers 0
// when the thread could not be started.
ThreadHandle start_thread(std::function<void()> body, uint32_t* id);

// The calling thread's handle and id (the same number, stable for the thread's life).
ThreadHandle current_thread();
uint32_t current_thread_id();

// Priority is recorded and applied as far as the system allows an unprivileged process.
void set_thread_priority(ThreadHandle thread, int level);
int thread_priority(ThreadHandle thread);

}  // namespace platform
