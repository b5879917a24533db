// Fuzzes the registry's text resource reader: the input is a key=value file
// added with AddResFileWithAbsolute and removed again.
//
// Checks, for every input: each stored key and value is trimmed (a value cut
// at its limit may end in white space) and within its length limit (255 and
// 767 bytes), holds no line feed, and is found by both lookup forms; removing the unchanged file
// erases every key it added and drops its path from the file list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_util.h"
#include "registry/oSkaResMgr.h"

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool Trimmed(const std::string& s) {
  return s.empty() || (!IsSpace(s.front()) && !IsSpace(s.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  // Not ending in ".xml": always read as a text file.
  const std::string path = scratch.write("resource.properties", data, size);

  oSkaResMgr* registry = oSkaResMgr::Instance();
  FUZZ_CHECK(registry != nullptr);
  FUZZ_CHECK(registry->AddResFileWithAbsolute(path) == 1);

  const auto& map = oSkaResMgrTestPeer::map(registry);
  FUZZ_CHECK(map.size() <= size);
  std::string fallback = "fallback";
  for (const auto& entry : map) {
    FUZZ_CHECK(entry.first.size() <= 255);
    FUZZ_CHECK(entry.second.size() <= 767);
    FUZZ_CHECK(entry.first.find('\n') == std::string::npos);
    FUZZ_CHECK(entry.second.find('\n') == std::string::npos);
    FUZZ_CHECK(Trimmed(entry.first));
    // A value is trimmed before it is cut to 767 bytes, so only a cut one
    // may end in white space.
    FUZZ_CHECK(entry.second.empty() || !IsSpace(entry.second.front()));
    FUZZ_CHECK(entry.second.size() == 767 || Trimmed(entry.second));
    FUZZ_CHECK(entry.first.empty() || entry.first[0] != '#');
    const std::string* found = registry->GetResString(entry.first);
    FUZZ_CHECK(found == &entry.second);
    FUZZ_CHECK(registry->GetResString(entry.first, fallback) == &entry.second);
  }
  // Stored keys are trimmed, so one that begins with a blank is never found.
  FUZZ_CHECK(registry->GetResString(" untrimmed", fallback) == &fallback);

  FUZZ_CHECK(registry->RemoveResFileWithAbsolute(path) == 1);
  FUZZ_CHECK(map.empty());
  FUZZ_CHECK(oSkaResMgrTestPeer::files(registry).empty());
  FUZZ_CHECK(registry->RemoveAllResFile() == 1);
  return 0;
}
