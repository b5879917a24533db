// Shared pieces of the fuzz targets: a scratch directory for the files under
// test, silenced diagnostics, and read access to the registry's private map
// (the registry befriends oSkaResMgrTestPeer for its tests).
#ifndef COMMON_CLIENT_TESTS_FUZZ_FUZZ_UTIL_H_
#define COMMON_CLIENT_TESTS_FUZZ_FUZZ_UTIL_H_

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "platform/TraceClient.h"
#include "platform/oskataskmgr.h"
#include "registry/oSkaResMgr.h"

// Dies with a message; libFuzzer records the input as a crash.
#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

class oSkaResMgrTestPeer {
 public:
  static const std::map<std::string, std::string>& map(oSkaResMgr* registry) {
    return registry->m_ResStrMap;
  }
  static const std::list<std::string>& files(oSkaResMgr* registry) {
    return registry->m_ResFileList;
  }
};

namespace fuzz {

// One scratch directory per fuzzing process; files are rewritten per input.
class Scratch {
 public:
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    std::string templ = base + "/cc_fuzz_XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) std::abort();
    dir_ = buf.data();
    // Diagnostics of millions of bad inputs are noise here.
    oSKAcommon::TraceClient::Instance()->setSink([](int, int, const std::string&) {});
    oSKAcommon::TraceClient::Instance()->setMinLevel(1);
    oSkaSetOutputSink([](const std::string&, int, int) {});
  }

  ~Scratch() {
    nftw(
        dir_.c_str(),
        [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); },
        16, FTW_DEPTH | FTW_PHYS);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& dir() const { return dir_; }

  // Makes every folder of `relative` below dir().
  std::string makeDirs(const std::string& relative) const {
    std::string path = dir_;
    size_t start = 0;
    while (start < relative.size()) {
      size_t slash = relative.find('/', start);
      if (slash == std::string::npos) slash = relative.size();
      path += "/" + relative.substr(start, slash - start);
      mkdir(path.c_str(), 0700);
      start = slash + 1;
    }
    return path;
  }

  std::string write(const std::string& relative, const uint8_t* data, size_t size) const {
    std::string path = dir_ + "/" + relative;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) std::abort();
    return path;
  }

 private:
  std::string dir_;
};

}  // namespace fuzz

#endif  // COMMON_CLIENT_TESTS_FUZZ_FUZZ_UTIL_H_
