// Compiled message files: the index of a message file (catalogue/msgindex.h)
// written as one file that a process maps read-only and reads in place, so
// that loading it reads no XML. Internal to the catalogue and its tool: not
// installed. docs/file-formats.md describes the format.
//
// A compiled file is never trusted: OpenCompiled checks its header, the
// checksum of its block and every count, offset and length in the block
// against the mapped size once, when it is opened; lookups then read it
// without checks.
//
// Thread safety: every function may be called from several threads at once.
#ifndef COMMON_CLIENT_CATALOGUE_MSGCOMPILED_H_
#define COMMON_CLIENT_CATALOGUE_MSGCOMPILED_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "catalogue/msgindex.h"

namespace oSKAcommon {
namespace catalogue_internal {

// The first bytes of every compiled file.
constexpr char kCompiledMagic[8] = {'\x89', 'M', 'S', 'G', 'C', '\r', '\n', '\x1A'};
// The format version this library writes and reads.
constexpr std::uint32_t kCompiledVersion = 1;

// A strong hash (XXH3-128) of a message file's bytes.
struct SourceHash {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  bool operator==(const SourceHash& other) const { return low == other.low && high == other.high; }
  bool operator!=(const SourceHash& other) const { return !(*this == other); }
};
SourceHash HashOfBytes(std::string_view bytes);

// Reads the whole regular file at `path` into `bytes`; false when it cannot.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// The compiled file that belongs beside a message file: its path with a
// final ".xml" replaced by ".msgc", or ".msgc" appended.
std::string CompiledPathFor(const std::string& xmlPath);

// Whether the file at `path` starts with kCompiledMagic.
bool StartsWithCompiledMagic(const std::string& path);

// The bytes of a compiled file of `index`, compiled from a message file
// whose bytes hash to `source`.
std::string CompiledImage(const MsgIndex& index, const SourceHash& source);

// Writes CompiledImage() to `path`: into a new file in the same directory,
// then renamed over `path`, so that a reader sees the old file or the new
// one, never a part; a process that mapped the old one keeps reading it.
// False, with the cause in `why`, when it cannot.
bool WriteCompiled(const MsgIndex& index, const SourceHash& source, const std::string& path,
                   std::string& why);

// An opened compiled file.
struct CompiledFile {
  std::shared_ptr<const MsgIndex> index;
  // Of the message file it was compiled from.
  SourceHash source;
  // The code set its texts were made under.
  std::string codeset;
};

enum class Opened {
  kOpened,
  // No compiled file: it cannot be read, or does not start with the magic.
  kNotCompiled,
  // A compiled file this library does not read: another version or byte
  // order, a damaged header, block or checksum.
  kRefused,
};

// Maps the file at `path` and checks it. kOpened and `file`; or the cause
// in `why`.
Opened OpenCompiled(const std::string& path, CompiledFile& file, std::string& why);
// The same, on bytes in memory (copied).
Opened OpenCompiledImage(std::string_view bytes, CompiledFile& file, std::string& why);

// What stands beside a message file whose bytes hash to `source`.
enum class Beside {
  kNone,     // no compiled file
  kCurrent,  // one compiled from these bytes under this process's code set
  kStale,    // compiled from other bytes
  kForeign,  // compiled under another code set
  kRefused,  // not readable by this library (see `why`)
};
// Looks at the compiled file beside `xmlPath`; `file` holds it when
// kCurrent, `why` says what is wrong otherwise.
Beside LookBeside(const std::string& xmlPath, const SourceHash& source, CompiledFile& file,
                  std::string& why);

}  // namespace catalogue_internal
}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_CATALOGUE_MSGCOMPILED_H_
