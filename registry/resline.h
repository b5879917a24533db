// The resource file rules of the registry, for the registry's own source, the
// oska tool and the tests only; nothing here is exported or installed.
#ifndef COMMON_CLIENT_REGISTRY_RESLINE_H_
#define COMMON_CLIENT_REGISTRY_RESLINE_H_

#include <cstddef>
#include <istream>
#include <string>

#include "registry/reslimits.h"

namespace registry_internal {

// Splits a trimmed line at its first "=" into `key` (at most 255 characters
// of the text before it, counted before trimming, then trimmed) and `value`
// (the text after it, trimmed, then cut to 767 characters). Both buffers
// hold 1024 bytes. 1, or -1 without "=" or with a null argument.
int splitResLine(char* key, char* value, char* line);

// Reads one line (at most 1023 characters) of a text resource file and
// splits it. 1: an entry is in `key` and `value`; 2: the line is skipped (a
// comment, an empty line, no "="). A line of more than 1023 characters, or
// the end of the file, takes the stream out of its good state; what was
// read is still processed.
int readResLine(char* key, char* value, std::istream& in);

// The same for the file's first line when `firstLine` is set: a UTF-8
// byte-order mark at its start is no part of the line (it still counts
// towards the line's 1023 characters).
int readResLine(char* key, char* value, std::istream& in, bool firstLine);

// What one call of the reader saw, for a checker that reports what the
// registry cuts or ignores.
struct ResLineDetail {
  enum Kind { kEntry, kComment, kBlank, kNoEquals };
  // In: the file's first line (a byte-order mark is then skipped).
  bool firstLine = false;
  // Out:
  bool byteOrderMark = false;  // the line began with the mark
  std::string raw;             // the line as read, without the mark
  Kind kind = kBlank;
  std::size_t keyLength = 0;    // the key before it is cut, trimmed
  bool keyCut = false;          // the cut changed the key
  std::size_t valueLength = 0;  // the value before it is cut, trimmed
};

// readResLine() reporting what it saw in `detail`.
int readResLine(char* key, char* value, std::istream& in, ResLineDetail& detail);

// Whether the registry reads `path` as an XML resource file.
bool isXmlResPath(const std::string& path);

// The key prefix of an XML resource file's root group: "/" + name + "/",
// without a second slash when the name begins with one.
std::string xmlKeyPrefix(const std::string& rootName);

}  // namespace registry_internal

#endif  // COMMON_CLIENT_REGISTRY_RESLINE_H_
