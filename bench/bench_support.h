// What every benchmark executable shares: the corpus layout, the fixed
// pseudo-random sequences of names looked up, an allocation counter, and the
// start-up checks that must pass before anything is measured.
//
// The corpus is written by cc_bench_gen_corpus into the data directory
// ($CC_BENCH_DATA, else the one bench/run.sh fills in the build tree).
// Message i of every group is named "k<i>" and reads MessageText(i): texts
// shaped like real translations, mostly ASCII words with one or two words
// of 2- or 3-byte UTF-8 characters, 30 to 60 bytes.
#ifndef COMMON_CLIENT_BENCH_BENCH_SUPPORT_H_
#define COMMON_CLIENT_BENCH_BENCH_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cc_bench {

// Messages per group in the lookup benchmarks.
constexpr int kLookupSizes[] = {10, 100, 1000, 10000};
// Children of the listed node in the list benchmarks.
constexpr int kListSizes[] = {10, 1000};
// Messages in the message files that the load benchmark parses.
constexpr int kLoadSizes[] = {1000, 100000};
// Lines of the text resource file, parameters of the XML one.
constexpr int kTextResourceSize = 100000;
constexpr int kXmlResourceSize = 10000;
constexpr int kXmlResourceGroups = 100;
// Keys of the registry's and the locale table's lookup tables.
constexpr int kResourceLookupSize = 10000;
// Messages per group in the threaded lookups, and the thread counts.
constexpr int kThreadedSize = 100;
constexpr int kThreadCounts[] = {1, 2, 4, 8, 16};
// Messages of the module whose resident memory is measured.
constexpr int kMemorySize = 100000;
// The module that the init benchmark loads hundreds of times under as many
// names: kGroupedGroups groups "g<j>" of kGroupedSize messages each.
constexpr int kGroupedGroups = 100;
constexpr int kGroupedSize = 10;

constexpr char kModule[] = "bench";
constexpr char kLanguage[] = "en_US";
constexpr char kLocaleFile[] = "bench_locale.xml";
constexpr char kLocaleGroup[] = "g";
constexpr char kGettextDomain[] = "cc_bench";

// The data directory: $CC_BENCH_DATA, else the build tree's.
std::string DataDir();
std::string CataloguePath();
std::string LoadFilePath(const std::string& dir, int size);
std::string GroupedFilePath(const std::string& dir);
std::string TextResourcePath(const std::string& dir, int size);
std::string XmlResourcePath(const std::string& dir, int size);
// The load files' peers and compiled forms (bench/run.sh writes them): the
// .po and ICU source of the same messages (context or table "g"), the
// compiled file alone, and the message file with its compiled file beside.
std::string LoadPoPath(const std::string& dir, int size);
std::string LoadIcuSourcePath(const std::string& dir, int size);
std::string LoadMoDir(const std::string& dir);
std::string CompiledLoadPath(const std::string& dir, int size);
std::string BesideLoadPath(const std::string& dir, int size);

// Every name "k<i>" of a group of `size` messages, once each, in a fixed
// pseudo-random order: a hit sequence that spreads over the whole module.
const std::vector<std::string>& SpreadNames(int size);
// The size of the module that the spread lookups read.
constexpr int kSpreadSize = 100000;

// The text of message i, and of the message named "k<i>".
std::string MessageText(int i);
std::string ExpectedText(const std::string& name);

// The names looked up in a group of `size` messages, in a fixed
// pseudo-random order, each in the form every peer takes. A benchmark walks
// them with `index & kKeyMask`, so no random number is drawn while timing.
constexpr std::size_t kKeyCount = 4096;
constexpr std::size_t kKeyMask = kKeyCount - 1;
struct KeySet {
  std::string group;    // "g<size>"
  std::string tagPath;  // "bench/g<size>"
  std::wstring wideTagPath;
  std::vector<std::string> names;  // "k<i>"
  std::vector<std::wstring> wideNames;
  std::vector<std::string> gettextKeys;  // "g<size>" EOT "k<i>", as pgettext builds it
};
const KeySet& Keys(int size);

// Heap allocations made by the calling thread so far (operator new and
// new[] of the whole process, the libraries below included).
std::uint64_t AllocCount();

// A check that main() runs before any benchmark; it returns false and says
// why when the corpus or a peer does not answer as expected, and then
// nothing is measured (exit status 2).
using CheckFn = bool (*)(std::string& why);
struct StartupCheck {
  StartupCheck(const char* what, CheckFn fn);
};

}  // namespace cc_bench

#endif  // COMMON_CLIENT_BENCH_BENCH_SUPPORT_H_
