// The one directory walker of oska: check, diff and refs list the files of
// a tree through it, so they share its rules.
#ifndef COMMON_CLIENT_TOOLS_DIRWALK_H_
#define COMMON_CLIENT_TOOLS_DIRWALK_H_

#include <string>
#include <vector>

namespace oska {

// A directory that could not be listed.
struct WalkError {
  std::string path;
  std::string message;  // the cause, e.g. "Permission denied"
};

// Lists the regular files below the directory `dir` whose name `wanted`
// accepts, as paths relative to `dir`, sorted. Entries whose names begin
// with "." are left out. A link to a directory is followed unless it leads
// into a directory the walk is already inside (a link to itself or to a
// parent: a loop, which adds no file), and a directory reached again through
// another link is not listed again; anything that is not a regular file or a
// directory (a pipe, a device, a socket, a dangling link) is skipped without
// being opened. A directory that cannot be listed is reported in `errors` and
// skipped; the rest of the tree is still listed.
void ListTree(const std::string& dir, bool (*wanted)(const std::string& name),
              std::vector<std::string>& files, std::vector<WalkError>& errors);

// Whether `path` is a directory (following links).
bool IsDirectory(const std::string& path);

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_DIRWALK_H_
