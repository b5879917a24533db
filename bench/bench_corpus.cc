#include <cstdlib>
#include <map>
#include <mutex>

#include "bench_support.h"

namespace cc_bench {

namespace {

// A fixed linear congruential sequence: the same names on every machine and
// standard library.
std::vector<int> Sequence(int size) {
  std::vector<int> out;
  out.reserve(kKeyCount);
  std::uint64_t state = 0x2545F4914F6CDD1Dull ^ static_cast<std::uint64_t>(size);
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    out.push_back(static_cast<int>((state >> 33) % static_cast<std::uint64_t>(size)));
  }
  return out;
}

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

std::string DataDir() {
  const char* dir = std::getenv("CC_BENCH_DATA");
  if (dir != nullptr && *dir != '\0') return dir;
  return CC_BENCH_DEFAULT_DATA_DIR;
}

std::string CataloguePath() { return DataDir() + "/catalogue.xml"; }

std::string LoadFilePath(const std::string& dir, int size) {
  return dir + "/load_" + std::to_string(size) + ".xml";
}

std::string TextResourcePath(const std::string& dir, int size) {
  return dir + "/res_" + std::to_string(size) + ".txt";
}

std::string XmlResourcePath(const std::string& dir, int size) {
  return dir + "/res_" + std::to_string(size) + ".xml";
}

std::string ExpectedText(const std::string& name) { return "text " + name.substr(1); }

const KeySet& Keys(int size) {
  static std::mutex mutex;
  static std::map<int, KeySet> sets;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = sets.find(size);
  if (it != sets.end()) return it->second;
  KeySet& set = sets[size];
  set.group = "g" + std::to_string(size);
  set.tagPath = std::string(kModule) + "/" + set.group;
  set.wideTagPath = Widen(set.tagPath);
  for (int i : Sequence(size)) {
    std::string name = "k" + std::to_string(i);
    set.wideNames.push_back(Widen(name));
    set.gettextKeys.push_back(set.group + '\004' + name);
    set.names.push_back(std::move(name));
  }
  return set;
}

}  // namespace cc_bench
