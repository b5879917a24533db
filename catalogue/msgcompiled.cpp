// Writing, mapping and checking compiled message files.
#include "catalogue/msgcompiled.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "platform/oskaos.h"

namespace oSKAcommon {
namespace catalogue_internal {

namespace {

// The file's header; the index block follows it. Every number is in the
// byte order of the machine that wrote it, which kByteOrder tells.
struct FileHeader {
  // Compared before any other field, so that a file of another kind is told apart from a damaged
  // compiled file.
  char magic[8];
  std::uint32_t version;
  std::uint32_t byteOrder;
  // Header and block together, in bytes; Check requires it to equal the real size.
  std::uint64_t fileSize;
  // XXH3-64 of the block.
  std::uint64_t checksum;
  // XXH3-128 of the message file's bytes.
  std::uint64_t sourceLow;
  std::uint64_t sourceHigh;
  // NUL-terminated, NUL-padded.
  char codeset[32];
  std::uint32_t headerSize;
  std::uint32_t blockOffset;
  unsigned char reserved[40];
};
// The fields add up to 16 + 32 + 32 + 8 + 40 = 128 without padding. As a multiple of 8, this gives
// the block the same 8-byte alignment as the file's start, which its 32-bit words rely on.
static_assert(sizeof(FileHeader) == 128, "the header is 128 bytes");

constexpr std::uint32_t kByteOrder = 0x01020304u;
// What kByteOrder looks like when read on a machine of the opposite byte order.
constexpr std::uint32_t kByteOrderSwapped = 0x04030201u;

std::string ErrnoText(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// Closes a descriptor on every way out.
class Descriptor {
 public:
  // Takes ownership of the descriptor. A negative value from a failed open is accepted and never
  // closed.
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Hands ownership back, so the caller can close the descriptor itself and see the result; the
  // destructor then does nothing.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Checks the header and the block of a whole compiled file at `data`
// (8-byte aligned), kept alive by `owner`.
Opened Check(const unsigned char* data, std::size_t size, std::shared_ptr<const void> owner,
             CompiledFile& file, std::string& why) {
  // The size test comes first so that memcmp stays inside the data. This is the only test here
  // that answers kNotCompiled; once the magic matches, each failure is kRefused.
  if (size < sizeof(kCompiledMagic) ||
      std::memcmp(data, kCompiledMagic, sizeof(kCompiledMagic)) != 0) {
    why = "it is no compiled message file";
    return Opened::kNotCompiled;
  }
  if (size < sizeof(FileHeader)) {
    why = "the compiled file is truncated";
    return Opened::kRefused;
  }
  FileHeader header;
  std::memcpy(&header, data, sizeof(header));
  // Must come before the other numbers are used: in the opposite byte order the version and the
  // sizes would be misread too.
  if (header.byteOrder == kByteOrderSwapped) {
    why = "the compiled file has the other byte order";
    return Opened::kRefused;
  }
  if (header.byteOrder != kByteOrder) {
    why = "the compiled file's header is damaged";
    return Opened::kRefused;
  }
  if (header.version != kCompiledVersion) {
    why = "the compiled file has format version " + std::to_string(header.version) +
          ", this library reads version " + std::to_string(kCompiledVersion);
    return Opened::kRefused;
  }
  if (header.fileSize != size) {
    why = header.fileSize > size ? "the compiled file is truncated"
                                 : "the compiled file is longer than its header says";
    return Opened::kRefused;
  }
  // The NUL must lie within the 32 bytes, because the string built from codeset below reads up to
  // it.
  if (header.headerSize != sizeof(FileHeader) || header.blockOffset != sizeof(FileHeader) ||
      std::memchr(header.codeset, '\0', sizeof(header.codeset)) == nullptr) {
    why = "the compiled file's header is damaged";
    return Opened::kRefused;
  }
  // The tests above fix blockOffset at 128 and size at no less than that, so the subtraction
  // cannot wrap.
  const unsigned char* block = data + header.blockOffset;
  const std::size_t blockSize = size - header.blockOffset;
  if (XXH3_64bits(block, blockSize) != header.checksum) {
    why = "the compiled file's checksum does not match";
    return Opened::kRefused;
  }
  std::string codeset(header.codeset);
  std::shared_ptr<const MsgIndex> index =
      MsgIndex::Open(block, blockSize, std::move(owner), codeset, why);
  if (index == nullptr) return Opened::kRefused;
  // The caller's file is filled only from here on, so a refused file leaves it as it was.
  file.index = std::move(index);
  file.source = SourceHash{header.sourceLow, header.sourceHigh};
  file.codeset = std::move(codeset);
  return Opened::kOpened;
}

}  // namespace

// Identifies a message file by its contents: CompiledImage stores this hash and LookBeside
// compares it with the stored one.
SourceHash HashOfBytes(std::string_view bytes) {
  const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
  return SourceHash{hash.low64, hash.high64};
}

// The size from fstat only reserves memory; reading goes on until read returns 0, so a file that
// grows or shrinks meanwhile is still read to its end. On a read error, bytes may hold the part
// read so far.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  Descriptor fd(OSKA_OS::openRegularFile(path));
  if (fd.get() < 0) return false;
  struct stat status;
  if (::fstat(fd.get(), &status) != 0) return false;
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof(buffer));
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// "a.xml" gives "a.msgc". Any other ending is kept, so "a.txt" gives "a.txt.msgc", and so does
// "a.XML" with "a.XML.msgc", since the comparison is case-sensitive.
std::string CompiledPathFor(const std::string& xmlPath) {
  static const std::string kXml = ".xml";
  if (xmlPath.size() > kXml.size() &&
      xmlPath.compare(xmlPath.size() - kXml.size(), kXml.size(), kXml) == 0) {
    return xmlPath.substr(0, xmlPath.size() - kXml.size()) + ".msgc";
  }
  return xmlPath + ".msgc";
}

bool StartsWithCompiledMagic(const std::string& path) {
  Descriptor fd(OSKA_OS::openRegularFile(path));
  if (fd.get() < 0) return false;
  char head[sizeof(kCompiledMagic)];
  ssize_t n;
  do {
    n = ::pread(fd.get(), head, sizeof(head), 0);
  } while (n < 0 && errno == EINTR);
  // A file shorter than the magic gives a short count and so answers false.
  return n == static_cast<ssize_t>(sizeof(head)) &&
         std::memcmp(head, kCompiledMagic, sizeof(head)) == 0;
}

std::string CompiledImage(const MsgIndex& index, const SourceHash& source) {
  const std::string_view block = index.block();
  FileHeader header;
  // Zeroes the reserved bytes and the padding after codeset, so equal input gives equal bytes and
  // the name ends in a NUL.
  std::memset(&header, 0, sizeof(header));
  std::memcpy(header.magic, kCompiledMagic, sizeof(kCompiledMagic));
  header.version = kCompiledVersion;
  header.byteOrder = kByteOrder;
  header.fileSize = sizeof(FileHeader) + block.size();
  header.checksum = XXH3_64bits(block.data(), block.size());
  header.sourceLow = source.low;
  header.sourceHigh = source.high;
  // Leaves room for the NUL: a name of 31 bytes fits, one of 32 throws. WriteCompiled turns the
  // exception into a false return.
  if (index.codeset().size() >= sizeof(header.codeset)) {
    throw std::length_error("code set name too long for a compiled file");
  }
  std::memcpy(header.codeset, index.codeset().data(), index.codeset().size());
  header.headerSize = sizeof(FileHeader);
  header.blockOffset = sizeof(FileHeader);
  std::string image(reinterpret_cast<const char*>(&header), sizeof(header));
  image.append(block.data(), block.size());
  return image;
}

// Writes a temporary file and renames it over path, so a reader opens either the old file or the
// complete new one. Processes that have the old file mapped keep its contents. A failure leaves
// path as it was.
bool WriteCompiled(const MsgIndex& index, const SourceHash& source, const std::string& path,
                   std::string& why) {
  std::string image;
  try {
    image = CompiledImage(index, source);
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
  std::string temporary = path + ".XXXXXX";
  // mkstemp replaces the XXXXXX in place, so temporary then holds the real name for rename and
  // unlink. The file shares path's directory because rename cannot cross file systems.
  Descriptor fd(::mkstemp(&temporary[0]));
  if (fd.get() < 0) {
    why = ErrnoText("cannot create a file beside it", errno);
    return false;
  }
  bool written = true;
  int error = 0;
  for (std::size_t done = 0; done < image.size() && written;) {
    const ssize_t n = ::write(fd.get(), image.data() + done, image.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the data, so done advances by what was taken. A return of 0
    // sets no errno and is reported as EIO.
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      written = false;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  // Readable as the message files beside it usually are; durable before it
  // replaces the old one.
  if (written && (::fchmod(fd.get(), 0644) != 0 || ::fsync(fd.get()) != 0)) {
    error = errno;
    written = false;
  }
  // Closed by hand because close can report a late write error. An error already recorded is kept.
  if (::close(fd.release()) != 0 && written) {
    error = errno;
    written = false;
  }
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
    written = false;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    // Uses the saved error, since the unlink may have changed errno.
    why = ErrnoText("cannot write it", error);
  }
  return written;
}

// Maps the file and passes the mapping to Check with an owner whose deleter unmaps it. The
// descriptor closes on return, which does not end the mapping. Failures before Check answer
// kNotCompiled.
Opened OpenCompiled(const std::string& path, CompiledFile& file, std::string& why) {
  Descriptor fd(OSKA_OS::openRegularFile(path));
  if (fd.get() < 0) {
    why = ErrnoText("cannot open it", errno);
    return Opened::kNotCompiled;
  }
  struct stat status;
  if (::fstat(fd.get(), &status) != 0) {
    why = ErrnoText("cannot read it", errno);
    return Opened::kNotCompiled;
  }
  const std::size_t size = static_cast<std::size_t>(status.st_size);
  // Also keeps an empty file away from mmap, which rejects a length of 0.
  if (size < sizeof(kCompiledMagic)) {
    why = "it is no compiled message file";
    return Opened::kNotCompiled;
  }
  // Read-only and shared with every process that maps the same file. The
  // open reads every page (the checksum), so they are all mapped at once:
  // one call instead of a fault per page.
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd.get(), 0);
  if (mapped == MAP_FAILED) {
    why = ErrnoText("cannot map it", errno);
    return Opened::kNotCompiled;
  }
  std::shared_ptr<const void> owner;
  try {
    owner = std::shared_ptr<const void>(
        mapped, [size](const void* at) { ::munmap(const_cast<void*>(at), size); });
  } catch (...) {
    ::munmap(mapped, size);
    throw;
  }
  return Check(static_cast<const unsigned char*>(mapped), size, std::move(owner), file, why);
}

Opened OpenCompiledImage(std::string_view bytes, CompiledFile& file, std::string& why) {
  // Copied into 64-bit words because Check needs 8-byte alignment, which a string_view does not
  // promise. The size rounds up: 20 bytes take 20 / 8 + 1 = 3 words, and empty input still gets
  // one.
  std::shared_ptr<std::uint64_t> copy(new std::uint64_t[bytes.size() / 8 + 1],
                                      std::default_delete<std::uint64_t[]>());
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  const auto* data = reinterpret_cast<const unsigned char*>(copy.get());
  return Check(data, bytes.size(), std::move(copy), file, why);
}

// Tests contents before code set, so a file that fails both is kStale. The caller's file is set
// only for kCurrent, and why stays untouched for kNone.
Beside LookBeside(const std::string& xmlPath, const SourceHash& source, CompiledFile& file,
                  std::string& why) {
  const std::string compiled = CompiledPathFor(xmlPath);
  if (::access(compiled.c_str(), F_OK) != 0) return Beside::kNone;
  CompiledFile opened;
  switch (OpenCompiled(compiled, opened, why)) {
    case Opened::kOpened:
      break;
    // Something exists under the compiled name here, so even a file without the magic counts as
    // refused rather than absent.
    case Opened::kNotCompiled:
    case Opened::kRefused:
      return Beside::kRefused;
  }
  if (opened.source != source) {
    why = "it was compiled from other contents of the message file";
    return Beside::kStale;
  }
  const std::string codeset = ProcessCodeset();
  if (opened.codeset != codeset) {
    why = "it was compiled under code set " + opened.codeset + ", this process uses " + codeset;
    return Beside::kForeign;
  }
  file = std::move(opened);
  return Beside::kCurrent;
}

}  // namespace catalogue_internal
}  // namespace oSKAcommon
