/*
 * Catches a fatal signal, gathers its details and a backtrace into a CrashInfo, lets the installed
 * filter report them, then ends the process by the signal's default action. The reporting
 * functions write to the descriptor that set_crash_log leaves in g_fd; while there is none, their
 * output is dropped. Opening the log, looking up the time zone and loading the unwinder are done
 * beforehand, in set_crash_log and install_crash_handler, so that the handler need not do them.
 */
#include "platform/crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ucontext.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace platform {

struct CrashInfo {
  int signal;
  int code;
  void* address;
  // Points at the context the kernel passed to the handler, so it holds only while the handler
  // runs.
  const ucontext_t* context;
  void* frames[64];
  int frame_count;
};

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

CrashFilter g_filter = nullptr;
// -1 while no log is open. The handler may read it between any two steps of the functions that
// change it.
volatile sig_atomic_t g_fd = -1;
long g_utc_offset = 0;  // seconds east of UTC, taken when the log is named
// The handler's own stack, never freed: a signal met while the process ends, after its static
// objects are gone, still runs the handler on memory of its own.
char* g_stack = nullptr;
bool g_installed = false;
// Shared by crash_fault_reason and crash_register_string: each call overwrites the text the last
// one returned.
char g_text[1024];

// Fixed-buffer text building: no allocation, no locale, nothing that locks.
struct Text {
  // Text that does not fit is cut off; one byte is always kept for the terminating zero, so `size`
  // must be at least 1.
  char* buffer;
  size_t size;
  size_t length = 0;
  Text(char* b, size_t s) : buffer(b), size(s) { buffer[0] = 0; }
  Text& add(const char* s) {
    while (s && *s && length + 1 < size) buffer[length++] = *s++;
    buffer[length] = 0;
    return *this;
  }
  // Digits are produced lowest first and copied out in reverse. `width` pads with zeros: 7 with
  // width 2 gives "07".
  Text& add_unsigned(unsigned long long v, unsigned base = 10, int width = 0) {
    char digits[32];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v % base];
      v /= base;
    } while (v && n < 32);
    while (n < width && n < 32) digits[n++] = '0';
    while (n > 0 && length + 1 < size) buffer[length++] = digits[--n];
    buffer[length] = 0;
    return *this;
  }
  Text& add_hex(unsigned long long v, int width = 16) { return add("0x").add_unsigned(v, 16, width); }
};

void write_all(const char* data, size_t n) {
  int fd = g_fd;
  if (fd < 0) return;
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    // An error or an empty write gives up the rest, so a log that takes no more cannot hold the
    // handler in this loop.
    if (w <= 0) return;
    data += w;
    n -= static_cast<size_t>(w);
  }
}

// The date as ctime gives it ("Mon Dec 14 04:47:49 2026"), computed by hand from the clock:
// localtime is not safe in a signal handler.
void write_date_prefix() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  long long t = static_cast<long long>(ts.tv_sec) + g_utc_offset;
  long long days = t / 86400;
  long long secs = t % 86400;
  // Division truncates toward zero, so a time before 1970 needs its remainder moved into 0..86399
  // and the day set back by one.
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  static const char* kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Day 0, 1 January 1970, was a Thursday, hence the table's order; the second % keeps negative
  // days in range.
  const char* weekday = kDays[((days % 7) + 7) % 7];
  // Civil date from days since 1970-01-01.
  long long z = days + 719468;
  // Years are counted from 1 March, which puts the leap day last, in eras of 400 years or 146097
  // days. Day 0 gives z 719468, era 4, doe 135080, yoe 369 and doy 306; then mp is 10, which is
  // January, day 1, and the year 369 + 1600 + 1 = 1970.
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  long long day = doy - (153 * mp + 2) / 5 + 1;
  long long month = mp < 10 ? mp + 3 : mp - 9;
  long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char buffer[64];
  Text text(buffer, sizeof buffer);
  text.add(weekday).add(" ").add(kMonths[month - 1]).add(" ");
  if (day < 10) text.add(" ");
  text.add_unsigned(static_cast<unsigned long long>(day)).add(" ");
  text.add_unsigned(static_cast<unsigned long long>(secs / 3600), 10, 2).add(":");
  text.add_unsigned(static_cast<unsigned long long>((secs / 60) % 60), 10, 2).add(":");
  text.add_unsigned(static_cast<unsigned long long>(secs % 60), 10, 2).add(" ");
  text.add_unsigned(static_cast<unsigned long long>(year)).add(": ");
  write_all(buffer, text.length);
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV (access violation)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "signal";
  }
}

void on_signal(int sig, siginfo_t* si, void* context) {
  static volatile sig_atomic_t entered = 0;
  // Never reset: another of the fatal signals raised while the filter runs skips the report and
  // goes straight to the default action.
  if (!entered) {
    entered = 1;
    CrashInfo info;
    info.signal = sig;
    info.code = si ? si->si_code : 0;
    info.address = si ? si->si_addr : nullptr;
    info.context = static_cast<const ucontext_t*>(context);
    info.frame_count = backtrace(info.frames, 64);
    if (g_filter) g_filter(info);
  }
  // Let the signal take its default action: the process ends with it (and dumps core where enabled).
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  // The signal is blocked while its own handler runs, so this one stays pending and ends the
  // process once the handler returns.
  raise(sig);
}

}  // namespace

bool install_crash_handler(CrashFilter filter) {
  g_filter = filter;
  // A repeated call only swaps the filter.
  if (g_installed) return true;
  // backtrace loads its unwinder on first use, which allocates: do it now, not in the handler.
  void* warm[2];
  backtrace(warm, 2);
  size_t size = static_cast<size_t>(SIGSTKSZ) < 65536 ? 65536 : static_cast<size_t>(SIGSTKSZ);
  if (!g_stack) g_stack = new char[size]();
  stack_t ss{};
  ss.ss_sp = g_stack;
  ss.ss_size = size;
  // A stack overflow leaves no room for a handler on the ordinary stack. The alternate one is
  // registered for the calling thread alone.
  if (sigaltstack(&ss, nullptr) != 0) return false;
  struct sigaction sa{};
  sa.sa_sigaction = &on_signal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals)
    if (sigaction(sig, &sa, nullptr) != 0) return false;
  g_installed = true;
  return true;
}

bool set_crash_log(const char* path) {
  if (!path) return false;
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  time_t now = time(nullptr);
  tm local{};
  if (localtime_r(&now, &local)) g_utc_offset = local.tm_gmtoff;
  // The new descriptor is in place before the old one is closed, so a signal in between still
  // finds an open log. A failed open returns earlier and keeps the old log.
  int old = g_fd;
  g_fd = fd;
  if (old >= 0) ::close(old);
  return true;
}

void remove_crash_handler() {
  // The signals go back to their default action first, so the handler no longer starts once the
  // filter and the log are taken away. g_stack stays registered and is used again by a later
  // install.
  if (g_installed) {
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : kSignals) sigaction(sig, &dfl, nullptr);
    g_installed = false;
  }
  g_filter = nullptr;
  int fd = g_fd;
  g_fd = -1;
  if (fd >= 0) ::close(fd);
}

void crash_log_line(const char* prefix, const char* text) {
  write_date_prefix();
  if (prefix) write_all(prefix, std::strlen(prefix));
  if (text) write_all(text, std::strlen(text));
  write_all("\n", 1);
}

const char* crash_fault_reason(const CrashInfo& info) {
  Text t(g_text, sizeof g_text);
  t.add(signal_name(info.signal)).add(", signal ").add_unsigned(static_cast<unsigned>(info.signal));
  t.add(", code ").add_unsigned(static_cast<unsigned>(info.code));
  t.add(", address ").add_hex(reinterpret_cast<uintptr_t>(info.address));
  return g_text;
}

const char* crash_register_string(const CrashInfo& info) {
  Text t(g_text, sizeof g_text);
  if (!info.context) return t.add("no registers").buffer;
#if defined(__x86_64__)
  // These are the registers saved when the signal interrupted the code, not the handler's own.
  const greg_t* r = info.context->uc_mcontext.gregs;
  static const struct {
    const char* name;
    int index;
  } kRegs[] = {{"RIP", REG_RIP}, {"RSP", REG_RSP}, {"RBP", REG_RBP}, {"RAX", REG_RAX}, {"RBX", REG_RBX},
               {"RCX", REG_RCX}, {"RDX", REG_RDX}, {"RSI", REG_RSI}, {"RDI", REG_RDI}, {"R8", REG_R8},
               {"R9", REG_R9},   {"R10", REG_R10}, {"R11", REG_R11}, {"R12", REG_R12}, {"R13", REG_R13},
               {"R14", REG_R14}, {"R15", REG_R15}, {"EFL", REG_EFL}};
  for (const auto& reg : kRegs) {
    if (t.length) t.add(" ");
    t.add(reg.name).add("=").add_hex(static_cast<unsigned long long>(r[reg.index]));
  }
#else
  t.add("registers not available on this machine");
#endif
  return g_text;
}

bool crash_log_stack_frame(const CrashInfo& info, int index, const char* prefix) {
  // Lets a caller count up from 0 until the answer is false. A valid index answers true even with
  // no log open.
  if (index < 0 || index >= info.frame_count) return false;
  write_date_prefix();
  if (prefix) write_all(prefix, std::strlen(prefix));
  char buffer[32];
  Text t(buffer, sizeof buffer);
  t.add("#").add_unsigned(static_cast<unsigned>(index)).add(" ");
  write_all(buffer, t.length);
  int fd = g_fd;
  // Writes "module(symbol+offset) [address]" and a line end straight to the descriptor.
  if (fd >= 0) backtrace_symbols_fd(const_cast<void* const*>(&info.frames[index]), 1, fd);
  return true;
}

}  // namespace platform
