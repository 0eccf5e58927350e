// Opening regular files only (see io_open.h).
#include "io/univ/io_open.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* kind_of(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

const char* io_not_regular(const char* name) {
  struct stat st;
  if (!name || ::stat(name, &st) != 0) return nullptr;
  return kind_of(st.st_mode);
}

FILE* io_open_regular(const char* name, const char** kind) {
  if (kind) *kind = nullptr;
  if (!name) return errno = EINVAL, nullptr;
  // O_NONBLOCK: opening a FIFO returns at once instead of waiting for a
  // writer; the descriptor is checked before a byte is read.
  const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return errno = e, nullptr;
  }
  if (const char* what = kind_of(st.st_mode)) {
    ::close(fd);
    if (kind) *kind = what;
    return errno = EINVAL, nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int e = errno;
    ::close(fd);
    return errno = e, nullptr;
  }
  FILE* fp = ::fdopen(fd, "rb");
  if (!fp) {
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return fp;
}
