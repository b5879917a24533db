/*
 * Derives the paths, message texts and lookup names that the corpus writer and the benchmarks
 * share, so both sides agree on them from a size or an index alone. The data directory is the one
 * input taken from outside, through the environment or a build-time default. SpreadNames() and
 * Keys() build their result on the first call for a size, keep it in a function-local map under a
 * mutex and return a reference into that map. MessageText() is the single source of the texts, and
 * ExpectedText() gets back to it through the index in a name.
 */
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "bench_support.h"

namespace cc_bench {

namespace {

// A fixed linear congruential sequence: the same names on every machine and
// standard library.
std::vector<int> Sequence(int size) {
  // The size must be above zero, as it is the divisor below. The result has kKeyCount entries
  // whatever the size: with size 10 the indexes repeat, with 10000 some never occur.
  std::vector<int> out;
  out.reserve(kKeyCount);
  std::uint64_t state = 0x2545F4914F6CDD1Dull ^ static_cast<std::uint64_t>(size);
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of a generator modulo 2^64 have short periods, so only the top 31 bits are
    // used. The remainder lies in 0 to size - 1.
    out.push_back(static_cast<int>((state >> 33) % static_cast<std::uint64_t>(size)));
  }
  return out;
}

// Widens byte by byte, which is right only for ASCII; the names and paths passed in here are
// ASCII.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

std::string DataDir() {
  const char* dir = std::getenv("CC_BENCH_DATA");
  // A variable that is set but empty counts as unset.
  if (dir != nullptr && *dir != '\0') return dir;
  return CC_BENCH_DEFAULT_DATA_DIR;
}

std::string CataloguePath() { return DataDir() + "/catalogue.xml"; }

std::string LoadFilePath(const std::string& dir, int size) {
  return dir + "/load_" + std::to_string(size) + ".xml";
}

std::string GroupedFilePath(const std::string& dir) { return dir + "/grouped.xml"; }

std::string TextResourcePath(const std::string& dir, int size) {
  return dir + "/res_" + std::to_string(size) + ".txt";
}

std::string XmlResourcePath(const std::string& dir, int size) {
  return dir + "/res_" + std::to_string(size) + ".xml";
}

std::string LoadPoPath(const std::string& dir, int size) {
  return dir + "/load_" + std::to_string(size) + ".po";
}

std::string LoadIcuSourcePath(const std::string& dir, int size) {
  return dir + "/load_" + std::to_string(size) + ".txt";
}

std::string LoadMoDir(const std::string& dir) { return dir + "/load_mo"; }

std::string CompiledLoadPath(const std::string& dir, int size) {
  return dir + "/compiled/load_" + std::to_string(size) + ".msgc";
}

std::string BesideLoadPath(const std::string& dir, int size) {
  return dir + "/beside/load_" + std::to_string(size) + ".xml";
}

const std::vector<std::string>& SpreadNames(int size) {
  static std::mutex mutex;
  static std::map<int, std::vector<std::string>> lists;
  std::lock_guard<std::mutex> lock(mutex);
  // An empty list means "not built yet". Map nodes do not move on later inserts, so returned
  // references stay valid after the lock is released.
  std::vector<std::string>& names = lists[size];
  if (!names.empty()) return names;
  std::vector<int> order(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) order[static_cast<std::size_t>(i)] = i;
  // Fisher-Yates with the fixed sequence of Sequence().
  std::uint64_t state = 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(size);
  // Each step swaps the last open position, i - 1, with one in 0 to i - 1, so every index stays in
  // the list exactly once.
  for (std::size_t i = order.size(); i > 1; --i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::swap(order[i - 1], order[(state >> 33) % i]);
  }
  names.reserve(order.size());
  for (int i : order) names.push_back("k" + std::to_string(i));
  return names;
}

std::string MessageText(int i) {
  // Each has one or two words with characters outside ASCII: umlauts and
  // accents (2 bytes), the euro sign, dashes and CJK (3 bytes).
  static const char* const kTemplates[][2] = {
      {"Gr\xC3\xB6\xC3\x9F\x65 of buffer ", " exceeds the configured limit"},
      {"Link ", " lost its se\xC3\xB1\x61l, retrying in a moment"},
      {"Port ", " costs 5 \xE2\x82\xAC per month on this plan"},
      {"Die Verbindung ", " wurde zur\xC3\xBC\x63kgesetzt"},
      {"Le n\xC5\x93ud ", " est hors service depuis hier soir"},
      {"Alarm ", " cleared: temp\xC3\xA9rature normale again"},
      {"Card ", " in slot 3 \xE2\x80\x93 firmware mismatch"},
      {"Queue ", " is full (\xE9\x98\x9F\xE5\x88\x97), paquets perdus"},
  };
  // The cast keeps the subscript in range even for a negative i. Index 10 picks template 2 and
  // gives "Port 10 costs 5 € per month on this plan".
  const auto& t = kTemplates[static_cast<unsigned>(i) % 8];
  return std::string(t[0]) + std::to_string(i) + t[1];
}

// Drops the leading letter, so "k42" gives message 42. A name without digits after it makes
// std::stoi throw.
std::string ExpectedText(const std::string& name) { return MessageText(std::stoi(name.substr(1))); }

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
    // The move comes last because the wide name and the gettext key are built from the same
    // string.
    set.names.push_back(std::move(name));
  }
  return set;
}

}  // namespace cc_bench
