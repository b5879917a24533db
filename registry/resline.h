// The text resource line reader of the registry, for the registry's own
// source and its tests only; nothing here is exported.
#ifndef COMMON_CLIENT_REGISTRY_RESLINE_H_
#define COMMON_CLIENT_REGISTRY_RESLINE_H_

#include <istream>

namespace oska_registry_internal {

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

}  // namespace oska_registry_internal

#endif  // COMMON_CLIENT_REGISTRY_RESLINE_H_
