// Hostile files and paths where a reader opens its file: a pipe or a device
// in place of a file, a path with bytes that are not UTF-8, a path with an
// embedded NUL, a sparse file that claims a terabyte, and text nested deep
// enough to overflow a small thread stack. Each reader runs in a child
// process of its own, bounded by a watchdog and (outside sanitizer builds)
// an address-space limit, so a reader that blocks or runs away fails its row
// instead of hanging or sinking the suite.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/msgcodes.h"
#include "catalogue/oSKAMsg.h"
#include "locale/oSKAResMgr.h"
#include "platform/xmlutil.h"
#include "registry/oSkaResMgr.h"
#include "testutil/testutil.h"

namespace {

using oSKAcommon::oSKAMsg;
using oSKAcommon::oSKAResMgr;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr int kWatchdogSeconds = 60;
// Address space a child may map beyond what it inherits.
constexpr std::uint64_t kChildAddressSpace = 1536ull << 20;

// A number from /proc/self/status, in bytes ("VmSize", "VmHWM").
std::uint64_t StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0) {
      return std::stoull(line.substr(prefix.size())) * 1024;
    }
  }
  return 0;
}

struct Outcome {
  bool finished = false;  // the child ended by itself within the watchdog's time
  std::string report;     // what the body answered
};

// Runs `body` in a child process and hands back its answer. The child is
// killed after kWatchdogSeconds; outside sanitizer builds (whose shadow
// memory needs the whole address space) it may map kChildAddressSpace
// beyond what it inherits.
Outcome RunBounded(const std::function<std::string()>& body) {
  Outcome outcome;
  int channel[2];
  if (::pipe(channel) != 0) {
    outcome.report = "no pipe";
    return outcome;
  }
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    if (!kSanitized) {
      const rlim_t limit = StatusBytes("VmSize") + kChildAddressSpace;
      const rlimit space{limit, limit};
      ::setrlimit(RLIMIT_AS, &space);
    }
    std::string report;
    try {
      report = body();
    } catch (...) {
      report = "exception";
    }
    const char* data = report.data();
    std::size_t left = report.size();
    while (left > 0) {
      const ssize_t n = ::write(channel[1], data, left);
      if (n <= 0) break;
      data += n;
      left -= static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  if (child < 0) {
    ::close(channel[0]);
    outcome.report = "no child";
    return outcome;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWatchdogSeconds);
  bool ended = false;
  while (!ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{channel[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
    if (n > 0) {
      outcome.report.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      ended = true;
    }
  }
  ::close(channel[0]);
  if (!ended) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  outcome.finished = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (ended && !outcome.finished) outcome.report += " (the child died)";
  return outcome;
}

// A document that is at once a message file (message "key" under
// "<module>/grp" -> "text"), a locale file (group "grp", key "key" -> "val")
// and an XML resource file (key "/locale/grp/key" -> "val").
const char kCombined[] =
    "<locale><desc name=\"grp\"><param name=\"key\" value=\"val\">text</param></desc></locale>\n";

// Where each reader is pointed, below the child's OSKA_ROOT.
struct Targets {
  std::string root;        // the child's OSKA_ROOT
  std::string message;     // path for the catalogue's init
  std::string text;        // path for the registry's text reader
  std::string xml;         // path for the registry's XML walk
  std::string localeName;  // name in the language directory for initialize
};

const char kLanguage[] = "en_US";

std::string LocaleDir(const std::string& root) {
  return root + "/platform/conf/locale/" + kLanguage + "/";
}

// The answer of each reader, as "<result>|<failure text>" (the first
// failure trace, output line or diagnostic; empty when there is none), or,
// when the file loaded, "<result>|" and what a lookup gives.
std::string CatalogueAnswer(const Targets& t) {
  testutil::ScopedEnv root("OSKA_ROOT", t.root);
  testutil::TraceCollector traces;
  testing::internal::CaptureStdout();
  const int rc = oSKAMsg::instance()->init("m", t.message, true);
  std::string failure = testing::internal::GetCapturedStdout();
  for (const auto& r : traces.records()) {
    if (r.level == 5 && failure.empty()) failure = r.text;
  }
  std::string answer = std::to_string(rc) + "|" + failure;
  if (rc == oSKAcommon::kMsgSuccess) answer += oSKAMsg::instance()->getMsg("m/grp", "key");
  return answer;
}

std::string LocaleAnswer(const Targets& t) {
  testutil::ScopedEnv root("OSKA_ROOT", t.root);
  testutil::ScopedEnv language("OSKA_LANGUAGE", kLanguage);
  testutil::TraceCollector traces;
  const bool ok = oSKAResMgr::instance()->initialize(t.localeName);
  std::string failure;
  for (const auto& r : traces.records()) {
    if (r.level == 5 && failure.empty()) failure = r.text;
  }
  std::string answer = std::string(ok ? "true" : "false") + "|" + failure;
  if (ok) answer += oSKAResMgr::instance()->getResource("grp", "key");
  return answer;
}

std::string RegistryAnswer(const std::string& path, const std::string& key) {
  testutil::OutputCollector output;
  const int rc = oSkaAddResFileWithAbsolute(path);
  const auto records = output.records();
  std::string answer = std::to_string(rc) + "|" + (records.empty() ? "" : records[0].text);
  const std::string* value = oSkaGetResString(key);
  if (rc == 1 && value != nullptr) answer += *value;
  return answer;
}

std::string TextAnswer(const Targets& t) { return RegistryAnswer(t.text, "key"); }
std::string XmlAnswer(const Targets& t) { return RegistryAnswer(t.xml, "/locale/grp/key"); }

// Writes the combined document (and the text file "key=val") under `root`
// at the places the readers are pointed to.
Targets WriteFiles(const std::string& root) {
  Targets t{root, root + "/msg.xml", root + "/res.properties", root + "/res.xml", "common.xml"};
  testutil::WriteFile(t.message, kCombined);
  testutil::WriteFile(t.text, "key=val\n");
  testutil::WriteFile(t.xml, kCombined);
  testutil::WriteFile(LocaleDir(root) + t.localeName, kCombined);
  return t;
}

// Expected answers: the result and the start of the failure text (what the
// format puts before the path), or the looked-up value.
struct Expected {
  std::string message;
  std::string locale;
  std::string text;
  std::string xml;
};

const Expected kLoads{"0|text", "true|val", "1|val", "1|val"};
const Expected kRefusedAsNoFile{"5002|\nFailed to load XML. File: ",
                                "false|oSKAResMgr::initialize init failed, please check resource "
                                "file exist(",
                                "0|Open the res file ", "0|Failed to initialize file "};
const Expected kNamesNoFile{"5002|oSKAMsgImpl::loadXML(): path [", kRefusedAsNoFile.locale,
                            kRefusedAsNoFile.text, kRefusedAsNoFile.xml};

// The answer must begin with `expected`: failure texts are compared up to
// the path, which each format puts last.
void ExpectAnswer(const char* label, const char* reader, const std::string& expected,
                  const Outcome& outcome) {
  EXPECT_TRUE(outcome.finished) << label << ", " << reader << ": blocked or crashed ("
                                << outcome.report << ")";
  EXPECT_EQ(expected, outcome.report.substr(0, expected.size()))
      << label << ", " << reader << ": " << outcome.report;
}

void ExpectAll(const char* label, const Targets& t, const Expected& e) {
  ExpectAnswer(label, "catalogue", e.message, RunBounded([&] { return CatalogueAnswer(t); }));
  ExpectAnswer(label, "locale table", e.locale, RunBounded([&] { return LocaleAnswer(t); }));
  ExpectAnswer(label, "text resource", e.text, RunBounded([&] { return TextAnswer(t); }));
  ExpectAnswer(label, "XML resource", e.xml, RunBounded([&] { return XmlAnswer(t); }));
}

// Replaces each target file by what `make` puts at its path.
void ReplaceTargets(const Targets& t, const std::function<void(const std::string&)>& make) {
  for (const std::string& path : {t.message, t.text, t.xml, LocaleDir(t.root) + t.localeName}) {
    ::unlink(path.c_str());
    make(path);
  }
}

// Symptom: a FIFO (or any file that is not a regular one) given as a message,
// text resource, XML resource or locale file blocked for good in open(),
// holding the reader's lock; a device fed the parser without end.
TEST(HostileOpenTest, FilesThatAreNotRegularAreRefusedWithoutBlocking) {
  testutil::TempDir dir;
  {
    const Targets t = WriteFiles(dir.path() + "/fifo");
    ReplaceTargets(t, [](const std::string& path) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)); });
    ExpectAll("a FIFO", t, kRefusedAsNoFile);
  }
  {
    const Targets t = WriteFiles(dir.path() + "/device");
    ReplaceTargets(
        t, [](const std::string& path) { ASSERT_EQ(0, ::symlink("/dev/zero", path.c_str())); });
    ExpectAll("a link to a character device", t, kRefusedAsNoFile);
  }
}

// Symptom: below a directory named with Latin-1 bytes the text resource file
// was found, but the message, XML resource and locale files were not: their
// paths were transcoded for the XML parser.
TEST(HostileOpenTest, PathsThatAreNotUtf8AreReadByteForByte) {
  testutil::TempDir dir;
  const Targets t = WriteFiles(dir.path() + "/caf\xE9-\xFF");
  ExpectAll("a root directory named with Latin-1 bytes", t, kLoads);

  // A DTD named relative to such a file is read from beside it: the value
  // of "key" is the DTD's default.
  const Targets withDtd = WriteFiles(dir.path() + "/dtd-caf\xE9");
  const char kDtd[] =
      "<!ELEMENT locale ANY><!ELEMENT desc ANY><!ELEMENT param ANY>\n"
      "<!ATTLIST desc name CDATA #IMPLIED>\n"
      "<!ATTLIST param name CDATA #IMPLIED value CDATA \"val\">\n";
  const char kDocument[] =
      "<!DOCTYPE locale SYSTEM \"grammar.dtd\">\n"
      "<locale><desc name=\"grp\"><param name=\"key\">text</param></desc></locale>\n";
  for (const std::string& path :
       {withDtd.message, withDtd.xml, LocaleDir(withDtd.root) + withDtd.localeName}) {
    testutil::WriteFile(path, kDocument);
    testutil::WriteFile(path.substr(0, path.rfind('/') + 1) + "grammar.dtd", kDtd);
  }
  ExpectAll("a DTD beside a file below a Latin-1 directory", withDtd, kLoads);
}

// Symptom: the kind of a file was decided on the whole string but the file
// opened was the part before the NUL, so "x.xml\0.properties" was read as a
// text file and init("m", "good.xml\0missing") loaded good.xml.
TEST(HostileOpenTest, PathWithAnEmbeddedNulNamesNoFile) {
  testutil::TempDir dir;
  const Targets files = WriteFiles(dir.path());
  const std::string nul(1, '\0');
  Targets t = files;
  t.message = files.message + nul + "missing";
  t.localeName = files.localeName + nul + "missing";
  t.text = files.xml + nul + ".properties";  // the XML file, named as a text file
  t.xml = files.text + nul + ".xml";         // the text file, named as an XML file
  ExpectAll("a path with an embedded NUL", t, kNamesNoFile);
  // Removing by such a path finds no file either.
  Outcome removal = RunBounded([&] {
    testutil::OutputCollector output;
    return std::to_string(oSkaRemoveResFileWithAbsolute(t.text)) + "|" +
           std::to_string(oSkaRemoveResFileWithAbsolute(t.xml));
  });
  EXPECT_TRUE(removal.finished);
  EXPECT_EQ("0|0", removal.report);
}

// Symptom: the parse memory budget grew with the size the file claimed, so
// an entity bomb in a file extended by a hole to 1 TiB ran to the
// address-space limit. The budget counts what is read, within a ceiling.
TEST(HostileOpenTest, SparseFileDoesNotRaiseTheParseMemoryBudget) {
  testutil::TempDir dir;
  const std::string bomb =
      "<!DOCTYPE locale [<!ELEMENT locale ANY><!ELEMENT desc ANY>"
      "<!ELEMENT param ANY><!ATTLIST desc name CDATA #IMPLIED>"
      "<!ATTLIST param name CDATA #IMPLIED value CDATA #IMPLIED>"
      "<!ENTITY big \"" +
      std::string(100 * 1024, 'x') + "\">]>\n<locale><desc name=\"grp\"><param name=\"key\">";
  std::string body = bomb;
  for (int i = 0; i < 50000; ++i) body += "&big;";
  body += "</param></desc></locale>\n";
  Targets t = WriteFiles(dir.path());
  constexpr off_t kApparentSize = off_t{1} << 40;
  for (const std::string& path : {t.message, t.xml, LocaleDir(t.root) + t.localeName}) {
    testutil::WriteFile(path, body);
    if (::truncate(path.c_str(), kApparentSize) != 0) GTEST_SKIP() << "no sparse files here";
  }
  // The peak memory of each load, beyond what the child inherited.
  auto measured = [](const std::function<std::string()>& load) {
    return [load] {
      const std::uint64_t before = StatusBytes("VmHWM");
      const std::string answer = load();
      return answer + "#" + std::to_string((StatusBytes("VmHWM") - before) >> 20);
    };
  };
  struct Reader {
    const char* name;
    std::function<std::string()> load;
    std::string expected;
  } readers[] = {
      {"catalogue", [&] { return CatalogueAnswer(t); }, kRefusedAsNoFile.message},
      {"locale table", [&] { return LocaleAnswer(t); }, kRefusedAsNoFile.locale},
      {"XML resource", [&] { return XmlAnswer(t); }, kRefusedAsNoFile.xml},
  };
  for (const Reader& reader : readers) {
    const Outcome outcome = RunBounded(measured(reader.load));
    ExpectAnswer("a sparse file of 1 TiB with an entity bomb", reader.name, reader.expected,
                 outcome);
    const std::size_t mark = outcome.report.rfind('#');
    ASSERT_NE(std::string::npos, mark) << reader.name;
    // The budget for what such a file really holds is about 300 MiB.
    if (!kSanitized) {
      EXPECT_LT(std::stoull(outcome.report.substr(mark + 1)), 640u)
          << reader.name << ": MiB of peak memory";
    }
  }
}

// Symptom: the text content of a `param` nested 9,998 elements deep (within
// the nesting limit) was gathered recursively and overflowed a 256 KiB
// thread stack.
TEST(HostileOpenTest, DeepParamTextIsReadOnASmallThreadStack) {
  testutil::TempDir dir;
  constexpr int kDepth = 9998;
  std::string xml = "<r><param name=\"p\">";
  for (int i = 0; i < kDepth; ++i) xml += "<a>";
  xml += "deep";
  for (int i = 0; i < kDepth; ++i) xml += "</a>";
  xml += "</param></r>\n";
  const std::string path = dir.write("deep.xml", xml);

  const Outcome outcome = RunBounded([&] {
    oSKAcommon::ConfigAdapter adapter;
    if (adapter.init(path) != 0) return "init failed: " + adapter.lastError().message;
    struct Work {
      oSKAcommon::ConfigAdapter* adapter;
      std::string answer;
    } work{&adapter, ""};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attributes,
        [](void* arg) -> void* {
          Work* w = static_cast<Work*>(arg);
          oSKAcommon::ParamPairList params;
          const int rc = w->adapter->getAllSysParam("r", params);
          w->answer = std::to_string(rc) + "|" + (params.size() == 1 ? params[0].value : "?");
          return nullptr;
        },
        &work);
    pthread_attr_destroy(&attributes);
    if (started != 0) return std::string("no thread");
    pthread_join(thread, nullptr);
    return work.answer;
  });
  EXPECT_TRUE(outcome.finished) << outcome.report;
  EXPECT_EQ("0|deep", outcome.report);
}

// Symptom: a null format reached vsnprintf.
TEST(HostileOpenTest, FormatMessageOfANullFormatIsEmpty) {
  EXPECT_EQ("", oSKAResMgr::formatMessage(nullptr));
}

}  // namespace
