/*
 * Files pass through here as whole strings of bytes and are recoded in memory. The functions share
 * no state, and those that can fail return false and leave the wording of the error to the caller.
 * WriteBeside only prepares a replacement: renaming it into place or removing it is the caller's
 * part.
 */
#include "po_common.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/oskaos.h"
#include "xmlsource.h"

namespace oska {
namespace po_internal {

namespace {

// An empty name counts as UTF-8 too.
bool IsUtf8Name(const std::string& encoding) {
  const std::string upper = Upper(encoding);
  return upper.empty() || upper == "UTF-8" || upper == "UTF8";
}

// A write may take only part of the bytes: if 4096 of 10000 go out, the next round starts at
// offset 4096. A return of 0 counts as failure, so the loop cannot spin.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return ::fsync(fd) == 0;
}

}  // namespace

bool ReadBytes(const std::string& path, std::string& bytes) {
  const int fd = OSKA_OS::openRegularFile(path);
  if (fd < 0) return false;
  std::ostringstream out;
  OSKA_OS::FileStreamBuf file(fd);
  out << &file;
  bytes = out.str();
  return !file.readFailed();
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool Convert(const std::string& in, const std::string& from, const std::string& to,
             std::string& out) {
  // No iconv is needed here, but malformed UTF-8 is still refused.
  if (IsUtf8Name(from) && IsUtf8Name(to)) {
    out = in;
    return FirstBadUtf8(in) == std::string::npos;
  }
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);
  out.clear();
  std::vector<char> input(in.begin(), in.end());
  char* src = input.data();
  std::size_t left = input.size();
  char buffer[4096];
  while (left > 0) {
    char* dst = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t n = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    // E2BIG only means the buffer is full: 10000 ASCII bytes going to UTF-8 take rounds of 4096,
    // 4096 and 1808. An illegal or cut-off sequence fails.
    if (n == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
  }
  // Stateful encodings such as ISO-2022-JP may need closing bytes to return to their initial
  // state; this call emits them.
  char* dst = buffer;
  std::size_t room = sizeof buffer;
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buffer, static_cast<std::size_t>(dst - buffer));
  return true;
}

std::string XmlEncoding(const std::string& bytes) {
  // In UTF-16 "<" is 3C 00 or 00 3C, so a zero byte gives it away even without a byte order mark.
  if (bytes.size() >= 2 &&
      (bytes[0] == '\0' || bytes[1] == '\0' || bytes.compare(0, 2, "\xFF\xFE") == 0 ||
       bytes.compare(0, 2, "\xFE\xFF") == 0)) {
    return std::string();
  }
  const std::string declared = CheckXmlEncoding(bytes).declared;
  return declared.empty() ? "UTF-8" : declared;
}

std::string Basename(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool MakeDirectories(const std::string& path) {
  // "out/de" makes "out", then "out/de". Starting at 1 keeps an absolute path's leading slash from
  // yielding an empty name.
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      const std::string prefix = path.substr(0, i);
      if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

std::string Trimmed(const std::string& text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return std::string();
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end + 1 - start);
}

bool WriteBeside(const std::string& dir, const std::string& name, const std::string& bytes,
                 const std::string& modeOf, std::string& temporary) {
  const std::string pattern = dir + "/.oska-XXXXXX-" + name;
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // The suffix length counts the hyphen: 7 for "de.xml".
  const int fd = ::mkstemps(buffer.data(), static_cast<int>(name.size() + 1));
  if (fd < 0) return false;
  temporary = buffer.data();
  struct stat info;
  // mkstemps creates the file with mode 0600, hence the copied mode.
  const bool wrote = WriteAll(fd, bytes) && ::stat(modeOf.c_str(), &info) == 0 &&
                     ::fchmod(fd, info.st_mode & 07777) == 0;
  ::close(fd);
  return wrote;
}

}  // namespace po_internal
}  // namespace oska
