// Loaded with LD_PRELOAD, makes file operations fail as a full or broken disk
// does, for the files whose path contains $FAULT_PATH:
//   FAULT_WRITE_AFTER=N  writes fail with ENOSPC once N bytes went through
//   FAULT_READ_AFTER=N   reads fail with EIO once N bytes went through
//   FAULT_SYNC=1         fsync and fdatasync fail with EIO, as on a disk that
//                        could not keep what was written
//   FAULT_WRITE_DROP=1   writes report success and write nothing, as a file
//                        system that drops them does (fusefat, once)
//   FAULT_FAILURES=K     only the first K calls fail, as a passing fault does
//   FAULT_WRITE_PAUSE=S  each write waits S seconds first, so that a test
//                        can interrupt a program in the middle of one
//   FAULT_WRITE_GATE=F   each write waits until the file F exists, for a
//                        program that must not be interrupted by the test
// The variables are read at every call, so a test may set them as it goes;
// any call while FAULT_PATH is unset starts the counts afresh.
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

long written = 0, read_bytes = 0, failures = 0;

bool Concerned(int fd) {
  const char* pattern = getenv("FAULT_PATH");
  if (pattern == nullptr || *pattern == '\0') {
    // Disarmed: the next fault counts from nothing.
    written = read_bytes = failures = 0;
    return false;
  }
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return false;
  path[n] = '\0';
  return strstr(path, pattern) != nullptr;
}

// How many of `wanted` bytes may pass before the limit in `variable`, with
// `used` counting what has passed; -1 when there is no limit.
long Allowance(const char* variable, long* used, size_t wanted) {
  const char* limit = getenv(variable);
  if (limit == nullptr) return -1;
  long left = atol(limit) - *used;
  if (left <= 0) return 0;
  long passed = static_cast<long>(wanted) < left ? static_cast<long>(wanted) : left;
  *used += passed;
  return passed;
}

bool Lasts() {
  const char* limit = getenv("FAULT_FAILURES");
  return limit == nullptr || failures < atol(limit);
}

void PauseBeforeWrite() {
  if (const char* seconds = getenv("FAULT_WRITE_PAUSE"))
    sleep(static_cast<unsigned>(atoi(seconds)));
  if (const char* gate = getenv("FAULT_WRITE_GATE"))
    while (access(gate, F_OK) != 0) usleep(10000);
}

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// One read(2) or write(2) on `fd`: cut short at the limit, and failing with
// `error` once the limit is reached.
template <typename Buffer>
ssize_t Limited(ssize_t (*real)(int, Buffer, size_t), int fd, Buffer buf, size_t count,
                const char* variable, long* used, int error) {
  if (Concerned(fd)) {
    long allowed = Allowance(variable, used, count);
    if (allowed == 0 && Lasts()) {
      ++failures;
      errno = error;
      return -1;
    }
    if (allowed > 0) count = static_cast<size_t>(allowed);
  }
  return real(fd, buf, count);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
  static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
  if (Concerned(fd)) {
    PauseBeforeWrite();
    if (getenv("FAULT_WRITE_DROP") != nullptr) return static_cast<ssize_t>(count);
  }
  return Limited(real, fd, buf, count, "FAULT_WRITE_AFTER", &written, ENOSPC);
}

// glibc's stdio writes through an internal call that `write` above cannot
// see, so buffered writes are caught here.
extern "C" size_t fwrite(const void* ptr, size_t size, size_t n, FILE* stream) {
  static auto real = Real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
  if (size != 0 && Concerned(fileno(stream))) {
    PauseBeforeWrite();
    long allowed = Allowance("FAULT_WRITE_AFTER", &written, size * n);
    if (allowed >= 0 && static_cast<size_t>(allowed) < size * n) {
      size_t done = allowed > 0 ? real(ptr, 1, static_cast<size_t>(allowed), stream) : 0;
      errno = ENOSPC;
      return done / size;
    }
  }
  return real(ptr, size, n, stream);
}

extern "C" ssize_t read(int fd, void* buf, size_t count) {
  static auto real = Real<ssize_t (*)(int, void*, size_t)>("read");
  return Limited(real, fd, buf, count, "FAULT_READ_AFTER", &read_bytes, EIO);
}

namespace {

int Synced(int (*real)(int), int fd) {
  if (Concerned(fd) && getenv("FAULT_SYNC") != nullptr && Lasts()) {
    ++failures;
    errno = EIO;
    return -1;
  }
  return real(fd);
}

}  // namespace

extern "C" int fsync(int fd) {
  static auto real = Real<int (*)(int)>("fsync");
  return Synced(real, fd);
}

extern "C" int fdatasync(int fd) {
  static auto real = Real<int (*)(int)>("fdatasync");
  return Synced(real, fd);
}
