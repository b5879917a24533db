// The limits of the message catalogue's lookups, for the catalogue's own
// sources, the oska tool and the tests; not installed.
#ifndef COMMON_CLIENT_CATALOGUE_MSGLIMITS_H_
#define COMMON_CLIENT_CATALOGUE_MSGLIMITS_H_

#include <cstddef>
#include <string_view>

namespace oSKAcommon {

// Longest tag path or message name the narrow forms accept, in bytes.
constexpr std::size_t kMaxArgBytes = 256;
// Longest wide argument wgetMsg accepts, in characters.
constexpr std::size_t kMaxWideChars = 255;

namespace catalogue_internal {

// What the argument checks of a message lookup refuse, before any file is
// read: both arguments present and not empty, at most kMaxArgBytes each, no
// "/" in the name.
enum class ArgumentFault { kNone, kPathEmpty, kPathTooLong, kNameEmpty, kNameTooLong, kNameSlash };

// The checks of the message name alone.
inline ArgumentFault CheckMessageName(std::string_view msgName) {
  if (msgName.empty()) return ArgumentFault::kNameEmpty;
  if (msgName.size() > kMaxArgBytes) return ArgumentFault::kNameTooLong;
  if (msgName.find('/') != std::string_view::npos) return ArgumentFault::kNameSlash;
  return ArgumentFault::kNone;
}

inline ArgumentFault CheckArguments(std::string_view tagPath, std::string_view msgName) {
  if (tagPath.empty()) return ArgumentFault::kPathEmpty;
  if (tagPath.size() > kMaxArgBytes) return ArgumentFault::kPathTooLong;
  return CheckMessageName(msgName);
}

// The length of the shortest tag path that designates a node by the path
// `below` below the root ("a/b", "" for the root): a lookup's first segment
// is the caller's module name, not the root element's name, and the
// shortest module name has one byte.
constexpr std::size_t ShortestTagPath(std::size_t below) { return below == 0 ? 1 : 2 + below; }

}  // namespace catalogue_internal
}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_CATALOGUE_MSGLIMITS_H_
