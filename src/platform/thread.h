#pragma once
// Threads on std::thread, with ids and a priority as far as the system allows it.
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

// Gives the thread the level's nice value, the system's priority of a thread: normal is the nice
// the process started with, each level above it five lower (above normal -5, highest -10) and
// each below it five higher (below normal +5, lowest +10); idle is the highest nice (19), time
// critical the lowest (-20). Lowering a nice value takes a privilege an ordinary user lacks
// (CAP_SYS_NICE, or a RLIMIT_NICE that allows it): the system then refuses, and the thread runs on
// as it was. The result is not checked.
void set_thread_priority(ThreadHandle thread, int level);

}  // namespace platform
