// A library the end-to-end tests preload into the client (LD_PRELOAD) to make one of the player's
// files fail as a failing disk, a full one or a file the client may not open does, whoever runs the
// client (root reads past any permission bits). KORVAN_FAULT_FILE names the file: a path whose last
// name is that name, or its temporary "<name>.tmp.<pid>". KORVAN_FAULT says what fails and how,
// as "<step>:<error>": the step "read" (opening the file for reading), "write" or "fsync" (of the
// file opened for writing), the error one of EACCES, EIO, ENOSPC, EROFS, EDQUOT.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#define KEPT_DESCRIPTORS 4096

// The descriptors of the file opened for writing.
static volatile char faulty[KEPT_DESCRIPTORS];

static int named(const char* path) {
  const char* name = getenv("KORVAN_FAULT_FILE");
  if (!path || !name || !*name) return 0;
  const char* last = strrchr(path, '/');
  last = last ? last + 1 : path;
  const size_t length = strlen(name);
  if (strncmp(last, name, length) != 0) return 0;
  return last[length] == '\0' || strncmp(last + length, ".tmp.", 5) == 0;
}

// The error of the step, 0 when the step does not fail.
static int fault(const char* step) {
  const char* fault = getenv("KORVAN_FAULT");
  const size_t length = strlen(step);
  if (!fault || strncmp(fault, step, length) != 0 || fault[length] != ':') return 0;
  const char* error = fault + length + 1;
  static const struct {
    const char* name;
    int number;
  } errors[] = {{"EACCES", EACCES}, {"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EROFS", EROFS}, {"EDQUOT", EDQUOT}};
  for (size_t i = 0; i < sizeof errors / sizeof errors[0]; ++i)
    if (strcmp(error, errors[i].name) == 0) return errors[i].number;
  return 0;
}

static int opened(const char* path, int flags, int fd) {
  if (fd >= 0 && fd < KEPT_DESCRIPTORS) faulty[fd] = named(path) && (flags & O_ACCMODE) != O_RDONLY;
  return fd;
}

static int refused(const char* path, int flags) {
  const int error = (flags & O_ACCMODE) == O_RDONLY && named(path) ? fault("read") : 0;
  if (error) errno = error;
  return error != 0;
}

#define OPEN_MODE(flags)                                      \
  mode_t mode = 0;                                            \
  if ((flags) & (O_CREAT | O_TMPFILE)) {                      \
    va_list arguments;                                        \
    va_start(arguments, flags);                               \
    mode = (mode_t)va_arg(arguments, int);                    \
    va_end(arguments);                                        \
  }

typedef int (*open_call)(const char*, int, ...);

static int open_through(const char* symbol, open_call* real, const char* path, int flags, mode_t mode) {
  if (!*real) *real = (open_call)dlsym(RTLD_NEXT, symbol);
  if (refused(path, flags)) return -1;
  return opened(path, flags, (*real)(path, flags, mode));
}

int open(const char* path, int flags, ...) {
  OPEN_MODE(flags);
  static open_call real;
  return open_through("open", &real, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  OPEN_MODE(flags);
  static open_call real;
  return open_through("open64", &real, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  OPEN_MODE(flags);
  static int (*real)(int, const char*, int, ...);
  if (!real) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
  if (refused(path, flags)) return -1;
  return opened(path, flags, real(dir, path, flags, mode));
}

ssize_t write(int fd, const void* bytes, size_t count) {
  static ssize_t (*real)(int, const void*, size_t);
  if (!real) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  const int error = fd >= 0 && fd < KEPT_DESCRIPTORS && faulty[fd] ? fault("write") : 0;
  if (error) {
    errno = error;
    return -1;
  }
  return real(fd, bytes, count);
}

int fsync(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  const int error = fd >= 0 && fd < KEPT_DESCRIPTORS && faulty[fd] ? fault("fsync") : 0;
  if (error) {
    errno = error;
    return -1;
  }
  return real(fd);
}

int close(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "close");
  if (fd >= 0 && fd < KEPT_DESCRIPTORS) faulty[fd] = 0;
  return real(fd);
}
