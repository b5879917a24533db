// The machine-readable forms of oska's answers: JSON documents (schema in
// docs/json-output.md) and the key=value lines of `res --dump --format=kv`.
//
// Text from files goes into JSON as a string, UTF-8 as it is. A text with a
// byte that is no part of a valid UTF-8 sequence goes in as an object
// instead, {"text": READABLE, "base64": BYTES}: READABLE with each such byte
// written \xHH, BYTES the text's bytes exactly. So every document is valid
// JSON whatever the files hold, the bytes are recoverable, and no text can
// be mistaken for another that reads the same.
#ifndef COMMON_CLIENT_TOOLS_JSONOUT_H_
#define COMMON_CLIENT_TOOLS_JSONOUT_H_

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "refs.h"

namespace oska {

using Json = nlohmann::ordered_json;

// `bytes` with each byte outside a valid UTF-8 sequence (a stray
// continuation byte, a truncated or overlong sequence, a surrogate, a
// point above U+10FFFF) written as \xHH.
std::string ValidUtf8(const std::string& bytes);

// A JSON string of `bytes`, or, when they are not UTF-8, the object
// {"text": ValidUtf8(bytes), "base64": the bytes in base64}.
Json Text(const std::string& bytes);

// `bytes` in base64 (RFC 4648, with padding).
std::string Base64(const std::string& bytes);

// A place in a file: null where it is not known (0).
Json Position(unsigned long number);

// One finding: file, line, column, severity, code, message and item.
Json FindingJson(const std::string& file, unsigned long line, unsigned long column,
                 const std::string& severity, const std::string& code, const std::string& message,
                 const std::string& item);

// The members a reference finding has beside the common ones: the lookup
// called, and for an unused item every file that defines it.
void AddRefMembers(const RefFinding& finding, Json& json);

// The summary of `oska refs`; "unused" is null unless asked for.
Json RefsSummaryJson(const RefsReport& report, bool listUnused);

// The document as printed: two-space indented, one line feed at the end.
std::string Dump(const Json& document);

// One registry entry as "KEY=VALUE": a backslash, a line feed, a carriage
// return, a tab and other control bytes are written \\, \n, \r, \t and
// \xHH, and an "=" in the key \x3D, so the first "=" on a line always ends
// the key and `printf '%b'` gives the text back.
std::string KvLine(const std::string& key, const std::string& value);

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_JSONOUT_H_
