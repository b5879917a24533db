// The platform's operating-system layer.
#include "platform/oskaos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace OSKA_OS {

int access(const char* path, int mode, const char* /*encoding*/) {
  if (path == nullptr) return -1;
  return ::access(path, mode) == 0 ? 0 : -1;
}

int openRegularFile(const std::string& path) {
  // The system would read the path up to its first NUL, a file the caller
  // never named.
  if (path.find('\0') != std::string::npos) {
    errno = ENOENT;
    return -1;
  }
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it has no
  // effect on the reads of a regular file, the only kind kept.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status;
  int error = 0;
  if (::fstat(fd, &status) != 0) {
    error = errno;
  } else if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(status.st_mode)) {
    error = EINVAL;
  }
  if (error != 0) {
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

FileStreamBuf::FileStreamBuf(int fd) : fd_(fd) {}

FileStreamBuf::~FileStreamBuf() {
  if (fd_ >= 0) ::close(fd_);
}

FileStreamBuf::int_type FileStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (fd_ < 0 || failed_) return traits_type::eof();
  ssize_t n;
  do {
    n = ::read(fd_, buffer_, sizeof buffer_);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (n < 0) failed_ = true;
    return traits_type::eof();
  }
  setg(buffer_, buffer_, buffer_ + n);
  return traits_type::to_int_type(*gptr());
}

}  // namespace OSKA_OS
