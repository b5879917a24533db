#include "dirwalk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

namespace oska {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// A directory on the way down, by its device and inode.
struct Identity {
  dev_t device;
  ino_t inode;
  bool operator==(const Identity& other) const {
    return device == other.device && inode == other.inode;
  }
};

class TreeWalk {
 public:
  TreeWalk(bool (*wanted)(const std::string&), std::vector<std::string>& files,
           std::vector<WalkError>& errors)
      : wanted_(wanted), files_(files), errors_(errors) {}

  // Lists the directory `path` (`relative` below the top, "" for the top),
  // whose identity is the last of `inside_`. The depth is bounded by the
  // longest path the system opens, and each directory is listed once
  // however many links lead to it, so links cannot make the walk endless
  // or exponential.
  void walk(const std::string& path, const std::string& relative) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
    if (dir == nullptr) {
      errors_.push_back({path, std::strerror(errno)});
      return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir.get())) {
      if (entry->d_name[0] == '.') continue;
      names.emplace_back(entry->d_name);
    }
    dir.reset();
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string child = path + "/" + name;
      const std::string rel = relative.empty() ? name : relative + "/" + name;
      struct stat info;
      // stat, not open: a pipe or a device is never opened. A dangling
      // link is no file.
      if (::stat(child.c_str(), &info) != 0) continue;
      if (S_ISREG(info.st_mode)) {
        if (wanted_(name)) files_.push_back(rel);
        continue;
      }
      if (!S_ISDIR(info.st_mode)) continue;
      const Identity identity{info.st_dev, info.st_ino};
      // A link to a directory the walk is inside adds nothing but a loop.
      if (std::find(inside_.begin(), inside_.end(), identity) != inside_.end()) continue;
      if (!listed_.insert({identity.device, identity.inode}).second) continue;
      inside_.push_back(identity);
      walk(child, rel);
      inside_.pop_back();
    }
  }

  void start(const Identity& top) {
    inside_.push_back(top);
    listed_.insert({top.device, top.inode});
  }

 private:
  bool (*wanted_)(const std::string&);
  std::vector<std::string>& files_;
  std::vector<WalkError>& errors_;
  std::vector<Identity> inside_;              // the directories on the way down
  std::set<std::pair<dev_t, ino_t>> listed_;  // every directory listed
};

}  // namespace

void ListTree(const std::string& dir, bool (*wanted)(const std::string& name),
              std::vector<std::string>& files, std::vector<WalkError>& errors) {
  struct stat info;
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    errors.push_back({dir, std::strerror(ENOTDIR)});
    return;
  }
  const std::size_t first = files.size();
  TreeWalk walk(wanted, files, errors);
  walk.start({info.st_dev, info.st_ino});
  walk.walk(dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir,
            std::string());
  std::sort(files.begin() + static_cast<std::ptrdiff_t>(first), files.end());
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace oska
