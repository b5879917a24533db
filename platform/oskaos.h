// The platform's operating-system layer.
//
// Thread safety: safe to call from several threads at once. A FileStreamBuf
// is used by one thread at a time.
#ifndef COMMON_CLIENT_PLATFORM_OSKAOS_H_
#define COMMON_CLIENT_PLATFORM_OSKAOS_H_

#include <cstddef>
#include <streambuf>
#include <string>

#include "platform/export.h"

namespace OSKA_OS {

// POSIX access(2) on `path` with `mode`: 0 when allowed, -1 otherwise (also
// for a null path). `encoding` names the path's encoding; paths are passed
// to the system unchanged, so only "UTF-8" or null are expected.
OSKA_PLATFORM_API int access(const char* path, int mode, const char* encoding);

// Opens the file at `path` for reading, the one way every reader of the
// library opens a file. The path's bytes go to the system unchanged, so any
// byte string the system accepts names its file. It never blocks: the open
// does not wait for a writer (a FIFO) or a device, and whatever is not a
// regular file, as fstat on the opened descriptor tells, is closed again and
// refused, so the file checked is the file read. Answers the descriptor
// (close-on-exec, the caller closes it) or -1 with errno set: ENOENT for a
// path with an embedded NUL, which names no file; EISDIR for a directory;
// EINVAL for any other file that is not a regular one; else the open's own.
OSKA_PLATFORM_API int openRegularFile(const std::string& path);

// Reads a descriptor from openRegularFile(): a stream buffer for a
// std::istream. It owns the descriptor and closes it when destroyed. A read
// error ends the input and is told by readFailed().
class OSKA_PLATFORM_API FileStreamBuf : public std::streambuf {
 public:
  explicit FileStreamBuf(int fd);
  ~FileStreamBuf() override;
  FileStreamBuf(const FileStreamBuf&) = delete;
  FileStreamBuf& operator=(const FileStreamBuf&) = delete;

  bool readFailed() const { return failed_; }

 protected:
  int_type underflow() override;

 private:
  int fd_;
  bool failed_ = false;
  char buffer_[8192];
};

}  // namespace OSKA_OS

#endif  // COMMON_CLIENT_PLATFORM_OSKAOS_H_
