#pragma once
// Windows and the main thread's message queue: window handles with class names, window
// procedures and a user-data word; post, peek, translate and dispatch; and the wait for input,
// a semaphore or a deadline. Other event sources (sockets, the window system) plug into the
// wait as WaitSources, polled together with the queue's wake descriptor.
#include <poll.h>

#include <cstdint>
#include <vector>

#include "platform/sync.h"

namespace platform {

struct Window;
using WindowHandle = Window*;

using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

struct Message {
  WindowHandle window = nullptr;
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
  // The place of the window-system input that posted it among all such input (keys and the
  // system mouse's records alike, platform/input.h); 0 for any other message.
  uint64_t input_sequence = 0;
};

// Window classes: a name and the procedure its windows start with.
bool register_window_class(const char* name, WindowProc proc);
bool window_class_exists(const char* name);
bool unregister_window_class(const char* name);

// Creates a window of a registered class; null when the class is unknown. Windows are never shown
// by this layer; the display decides that.
WindowHandle create_window(const char* class_name, const char* title);
void destroy_window(WindowHandle window);
bool is_window(WindowHandle window);
const char* window_class_name(WindowHandle window);

intptr_t window_user_data(WindowHandle window);
void set_window_user_data(WindowHandle window, intptr_t data);
WindowProc window_proc(WindowHandle window);

// The procedure for messages a window does not handle: answers 0. Alt+F4 (a system key press of
// F4 with Alt held) sends the window WM_CLOSE, as its close box does.
intptr_t default_window_proc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Calls the window's procedure directly.
intptr_t send_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Queues a message for the main thread; callable from any thread. Answers false for a window
// that does not exist (a null window posts a thread message). `input_sequence` marks a message
// of window-system input (see Message).
bool post_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                  uint64_t input_sequence = 0);
// Takes (remove = true) or looks at the oldest queued message.
bool peek_message(Message& out, bool remove = true);
// The input sequence of the message taken last (0 when it came from no window-system input),
// for its window procedure.
uint64_t taken_input_sequence();
// Turns a key message into a character message where the installed translator has one.
void translate_message(const Message& message);
using MessageTranslator = void (*)(const Message& message);
void set_message_translator(MessageTranslator translator);
// Sends the message to its window's procedure; answers the procedure's result (0 without window).
intptr_t dispatch_message(const Message& message);
// Number of queued messages.
size_t queued_message_count();

// Something the message wait polls besides the queue: it adds its descriptors, and after poll()
// it is shown the same entries with their results so that it can post messages.
class WaitSource {
 public:
  virtual ~WaitSource() = default;
  virtual void collect(std::vector<pollfd>& fds) = 0;
  virtual void ready(const pollfd* fds, size_t count) = 0;
};
void add_wait_source(WaitSource* source);
void remove_wait_source(WaitSource* source);

enum class WaitResult { Signalled, Input, Timeout };

// Waits until the semaphore (if any) can be taken (and takes it), a message is queued, or the
// time-out passes; timeout_ms < 0 waits without limit. The semaphore is tested before the queue,
// so it wins when both are ready.
WaitResult wait_for_input(Semaphore* semaphore, int64_t timeout_ms);

}  // namespace platform
