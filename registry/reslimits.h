// The limits of the registry's resource file readers, for the registry's own
// source, the oska tool and the tests; not installed.
#ifndef COMMON_CLIENT_REGISTRY_RESLIMITS_H_
#define COMMON_CLIENT_REGISTRY_RESLIMITS_H_

#include <cstddef>

namespace registry_internal {

// A text line, a key and a value each live in a buffer of this size, so a
// line holds at most 1023 characters; the rest of a file after a longer
// line is not read.
constexpr std::size_t kLineBufferSize = 1024;
// Of the text before a line's "=", at most this many characters form the
// key (counted before trimming).
constexpr std::size_t kMaxKeyPart = 255;
// A value is cut to this many characters after trimming.
constexpr std::size_t kMaxValue = 767;
// Diagnostics are cut to what the task manager takes: 511 characters.
constexpr std::size_t kDiagnosticSize = 512;
// A path of at least this many characters that ends in kXmlSuffix (lower
// case) is an XML resource file; every other path is a text file.
constexpr std::size_t kMinXmlPathLength = 5;
constexpr char kXmlSuffix[] = ".xml";
// A file added by name is looked for in OSKA_ROOT/kResourceDir/<language>/.
constexpr char kResourceDir[] = "etc/conf/locale";
// The UTF-8 byte-order mark, skipped at the start of a text file.
constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace registry_internal

#endif  // COMMON_CLIENT_REGISTRY_RESLIMITS_H_
