// Hostile and unusual files, fed to every reader of the library: the message
// catalogue (init), the locale table (initialize), the registry's XML walk and
// its text reader. Each row says what each reader must answer; after every
// row a module, a locale group and a registry key loaded beforehand must still
// answer. Leaks are the sanitizer stage's to find.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/msgcodes.h"
#include "catalogue/oSKAMsg.h"
#include "locale/oSKAResMgr.h"
#include "platform/oskataskmgr.h"
#include "registry/oSkaResMgr.h"
#include "testutil/testutil.h"

namespace {

using oSKAcommon::kMsgFailure;
using oSKAcommon::kMsgLoadFailed;
using oSKAcommon::kMsgSuccess;
using oSKAcommon::oSKAMsg;
using oSKAcommon::oSKAResMgr;

constexpr int kSkip = -1;

// A document that is at once a message file (tag path "<module>/grp", message
// "key" -> "text"), a locale file (group "grp", key "key" -> "val") and an
// XML resource file (key "/locale/grp/key" -> "val").
std::string Combined(const std::string& prolog = "", const std::string& extra = "") {
  return prolog + "<locale><desc name=\"grp\"><param name=\"key\" value=\"val\">text</param>" +
         extra + "</desc></locale>\n";
}

// The DTD that the local-grammar rows name; validation runs because they
// name one, so it declares every element and attribute they use.
const char kLocalDtd[] =
    "<!ELEMENT locale ANY>\n<!ELEMENT desc ANY>\n<!ELEMENT param ANY>\n"
    "<!ATTLIST desc name CDATA #IMPLIED>\n"
    "<!ATTLIST param name CDATA #IMPLIED value CDATA #IMPLIED>\n"
    "<!ENTITY who \"local entity\">\n";

// An internal subset that declares the combined document's grammar (so it is
// valid) and the given entities.
std::string InternalDtd(const std::string& entities) {
  std::string declarations = kLocalDtd;
  declarations.erase(declarations.find("<!ENTITY"));
  return "<!DOCTYPE locale [\n" + declarations + entities + "]>\n";
}

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// What the readers see around a row: the scratch directory and a listening
// socket that no reader may ever connect to.
struct Env {
  std::string dir;
  int port;
};

struct Expect {
  int msg = kSkip;       // init result; kSkip: not fed to the catalogue
  int localeOk = kSkip;  // initialize result (1/0)
  int xmlRes = kSkip;    // AddResFileWithAbsolute on a ".xml" copy
  int textRes = kSkip;   // AddResFileWithAbsolute on a text copy
  // Entries that the text reader must have stored (key, value) and keys it
  // must not have stored.
  std::vector<std::pair<std::string, std::string>> textEntries;
  std::vector<std::string> textAbsent;
  // For a loaded message file: message "key" under "<module>/grp" answers this.
  const char* msgText = "text";
  // For a loaded message file: this message name answers msgNameText.
  const char* msgName = nullptr;
  const char* msgNameText = nullptr;
};

struct Row {
  Row(const char* l, std::function<std::string(const Env&)> c, Expect e)
      : label(l), content(std::move(c)), expect(std::move(e)) {}

  const char* label;
  std::function<std::string(const Env&)> content;
  Expect expect;
  // When set, the file is first loaded from content() (every reader must
  // succeed), then changed by this function, then loaded again: the second
  // answers are `expect`, and the readers keep what the first load gave.
  std::function<void(const std::string& path)> betweenLoads;
  // The path names a directory instead of a file.
  bool isDirectory = false;
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  Expect loads;
  loads.msg = kMsgSuccess;
  loads.localeOk = 1;
  loads.xmlRes = 1;
  Expect fails;
  fails.msg = kMsgLoadFailed;
  fails.localeOk = 0;
  fails.xmlRes = 0;

  rows.push_back(
      {"plain combined file loads everywhere", [](const Env&) { return Combined(); }, loads});

  rows.push_back({"entity-expansion bomb",
                  [](const Env&) {
                    std::string entities = "<!ENTITY l0 \"lol\">\n";
                    for (int i = 1; i <= 10; ++i) {
                      entities += "<!ENTITY l" + std::to_string(i) + " \"" +
                                  Repeat("&l" + std::to_string(i - 1) + ";", 10) + "\">\n";
                    }
                    return Combined(InternalDtd(entities), "<param name=\"bomb\">&l10;</param>");
                  },
                  fails});

  rows.push_back(
      {"one large entity referenced many times",
       [](const Env&) {
         std::string dtd = InternalDtd("<!ENTITY big \"" + std::string(100 * 1024, 'x') + "\">\n");
         return Combined(dtd, "<param name=\"big\">" + Repeat("&big;", 50000) + "</param>");
       },
       fails});

  rows.push_back({"external DTD on a network address is refused",
                  [](const Env& env) {
                    return Combined("<!DOCTYPE locale SYSTEM \"http://127.0.0.1:" +
                                    std::to_string(env.port) + "/locale.dtd\">\n");
                  },
                  fails});

  rows.push_back({"external entity on a network address is refused",
                  [](const Env& env) {
                    return Combined(InternalDtd("<!ENTITY net SYSTEM \"http://127.0.0.1:" +
                                                std::to_string(env.port) + "/e.txt\">\n"),
                                    "<param name=\"net\">&net;</param>");
                  },
                  fails});

  {
    Expect e = loads;
    e.msgName = "local entity";
    e.msgNameText = "resolved";
    rows.push_back({"external DTD in a local file is resolved",
                    [](const Env& env) {
                      // Relative to each reader's file: the locale file lies deeper.
                      testutil::WriteFile(env.dir + "/grammar/local.dtd", kLocalDtd);
                      testutil::WriteFile(env.dir + "/platform/conf/locale/en_US/grammar/local.dtd",
                                          kLocalDtd);
                      return Combined("<!DOCTYPE locale SYSTEM \"grammar/local.dtd\">\n",
                                      "<param name=\"&who;\">resolved</param>");
                    },
                    e});
    rows.push_back({"external DTD named by a file: URL is resolved",
                    [](const Env& env) {
                      testutil::WriteFile(env.dir + "/grammar/local.dtd", kLocalDtd);
                      return Combined(
                          "<!DOCTYPE locale SYSTEM \"file://" + env.dir + "/grammar/local.dtd\">\n",
                          "<param name=\"&who;\">resolved</param>");
                    },
                    e});
  }

  // Fails cleanly at the parser's nesting limit: the recursive resource walk
  // and every DOM walk never see a document this deep.
  {
    // The deepest document that loads, and one level more.
    auto nested = [](int depth) {
      return "<locale><desc name=\"grp\"><param name=\"key\" value=\"val\">text</param>" +
             Repeat("<g>", depth - 2) + Repeat("</g>", depth - 2) + "</desc></locale>";
    };
    Expect atLimit = loads;
    atLimit.xmlRes = kSkip;  // the walk of 10,000 levels is the slow test below
    rows.push_back(
        {"10,000 nested elements load", [nested](const Env&) { return nested(10000); }, atLimit});
    Expect pastLimit = fails;
    pastLimit.xmlRes = kSkip;
    rows.push_back(
        {"10,001 nested elements fail", [nested](const Env&) { return nested(10001); }, pastLimit});
  }
  rows.push_back({"100,000 nested elements",
                  [](const Env&) {
                    return "<locale><desc name=\"grp\">" + Repeat("<g>", 100000) +
                           Repeat("</g>", 100000) + "</desc></locale>";
                  },
                  fails});

  {
    Expect e = fails;
    e.textRes = 1;  // a text file of any bytes is read; its lines are skipped
    rows.push_back({"binary garbage",
                    [](const Env&) {
                      std::string s;
                      uint32_t x = 2463534242u;
                      for (int i = 0; i < 64 * 1024; ++i) {
                        x ^= x << 13;
                        x ^= x >> 17;
                        x ^= x << 5;
                        s.push_back(static_cast<char>(x & 0xFF));
                      }
                      return s;
                    },
                    e});
  }

  rows.push_back({"valid file in UTF-16 with a byte-order mark",
                  [](const Env&) {
                    return Utf16Le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + Combined());
                  },
                  loads});

  rows.push_back(
      {"invalid UTF-8 in a text",
       [](const Env&) { return Combined("", "<param name=\"bad\">caf\xC3 \xFF\xFE</param>"); },
       fails});
  rows.push_back({"invalid UTF-8 in a name",
                  [](const Env&) { return Combined("", "<param name=\"n\xFF\xFEx\">x</param>"); },
                  fails});

  {
    Expect e;
    e.textRes = 1;
    e.textEntries = {{"caf\xC3", "\xFF\xFE"}, {"ok", "fine"}};
    rows.push_back({"invalid UTF-8 in a text resource file is kept byte for byte",
                    [](const Env&) { return std::string("caf\xC3=\xFF\xFE\nok=fine\n"); }, e});
  }
  {
    Expect e;
    e.textRes = 1;
    e.textEntries = {{"a", "1"}, {"c", "3"}, {"d", "4"}};
    e.textAbsent = {"b"};
    rows.push_back({"text resource file with NUL bytes",
                    [](const Env&) {
                      // A NUL ends the line's text; the lines after it are read.
                      return std::string("a=1\n\0b=2\nc=3\0junk\nd=4\n", 22);
                    },
                    e});
  }
  {
    Expect e;
    e.textRes = 1;
    e.textEntries = {{"k1", "v1"}, {"k2", "v2"}, {"k3", ""}};
    rows.push_back(
        {"text resource file with \\r\\n line ends",
         [](const Env&) { return std::string("k1=v1\r\nk2 = v2 \r\n# c=d\r\n\r\nk3=\r\n"); }, e});
  }

  {
    Expect e = fails;
    e.textRes = 1;  // re-reading an empty file reads nothing
    Row r{"file truncated to nothing between two loads", [](const Env&) { return Combined(); }, e};
    r.betweenLoads = [](const std::string& path) { testutil::WriteFile(path, ""); };
    rows.push_back(r);
  }
  {
    Expect e = fails;
    e.textRes = 1;
    Row r{"file truncated in the middle between two loads", [](const Env&) { return Combined(); },
          e};
    r.betweenLoads = [](const std::string& path) {
      std::filesystem::resize_file(path, Combined().size() / 2);
    };
    rows.push_back(r);
  }
  {
    Expect e = fails;
    e.textRes = 0;
    Row r{"file removed between two loads", [](const Env&) { return Combined(); }, e};
    r.betweenLoads = [](const std::string& path) { std::filesystem::remove(path); };
    rows.push_back(r);
  }
  {
    Expect e = fails;
    e.textRes = 0;
    Row r{"path names a directory", nullptr, e};
    r.isDirectory = true;
    rows.push_back(r);
  }
  return rows;
}

// A listening socket on 127.0.0.1 whose accept queue shows whether anyone
// connected.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd_, 8) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1: " << errno;
      return;
    }
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~Listener() {
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }
  bool connected() {
    int c = accept(fd_, nullptr, nullptr);
    if (c >= 0) {
      close(c);
      return true;
    }
    return false;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class HostileFilesTest : public ::testing::Test {
 protected:
  HostileFilesTest() : root_("OSKA_ROOT", dir_.path()), language_("OSKA_LANGUAGE", "en_US") {
    oSkaSetOutputSink([](const std::string&, int, int) {});
  }
  ~HostileFilesTest() override {
    oSkaSetOutputSink(nullptr);
    DestroyResMgr();
    oSKAResMgr::destory();
  }

  std::string LocalePath(const std::string& name) const {
    return dir_.file("platform/conf/locale/en_US/" + name);
  }

  // A module, a locale group and a registry key that every row leaves alone.
  void LoadSurvivors() {
    ASSERT_EQ(kMsgSuccess,
              oSKAMsg::instance()->init(
                  "survivor", dir_.write("survivor.xml", "<m><msg name=\"s\">still here</msg></m>"),
                  false));
    testutil::WriteFile(LocalePath("survivor.xml"),
                        "<l><desc name=\"sgrp\"><param name=\"s\" value=\"kept\"/></desc></l>");
    ASSERT_TRUE(oSKAResMgr::instance()->initialize("survivor.xml"));
    ASSERT_EQ(1, oSkaAddResFileWithAbsolute(dir_.write("survivor.properties", "survivor=yes\n")));
  }

  void ExpectSurvivors(const std::string& label) {
    EXPECT_EQ("still here", oSKAMsg::instance()->getMsg("survivor", "s")) << label;
    EXPECT_EQ("kept", oSKAResMgr::instance()->getResource("sgrp", "s")) << label;
    const std::string* s = oSkaGetResString("survivor");
    ASSERT_NE(nullptr, s) << label;
    EXPECT_EQ("yes", *s) << label;
  }

  testutil::TempDir dir_;
  testutil::ScopedEnv root_;
  testutil::ScopedEnv language_;
};

// Writes the row's file (or directory) at `path`.
void Make(const Row& row, const Env& env, const std::string& path) {
  if (row.isDirectory) {
    std::filesystem::create_directories(path);
  } else {
    testutil::WriteFile(path, row.content(env));
  }
}

TEST_F(HostileFilesTest, EveryReaderAnswersAsDocumented) {
  Listener listener;
  Env env{dir_.path(), listener.port()};
  LoadSurvivors();

  const std::vector<Row> rows = Rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const Expect& e = row.expect;
    const std::string label = row.label;
    const std::string id = "row" + std::to_string(i);
    oSKAMsg* msg = oSKAMsg::instance();

    // The catalogue.
    if (e.msg != kSkip) {
      const std::string path = dir_.file(id + ".msg.xml");
      const std::string module = id;
      Make(row, env, path);
      if (row.betweenLoads) {
        ASSERT_EQ(kMsgSuccess, msg->init(module, path, false)) << label;
        row.betweenLoads(path);
      }
      testing::internal::CaptureStdout();
      int rc = msg->init(module, path, row.betweenLoads != nullptr);
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(e.msg, rc) << label;
      if (rc == kMsgLoadFailed && std::filesystem::exists(path)) {
        EXPECT_EQ("\nFailed to load XML. File: " + path + "\n", out) << label;
      }
      if (rc == kMsgSuccess || row.betweenLoads) {
        // Loaded now, or kept from the first load.
        EXPECT_EQ(e.msgText, msg->getMsg(module + "/grp", "key")) << label;
        if (e.msgName != nullptr) {
          EXPECT_EQ(e.msgNameText, msg->getMsg(module + "/grp", e.msgName)) << label;
        }
      } else {
        char* text = nullptr;
        EXPECT_EQ(kMsgFailure, msg->getMsg((module + "/grp").c_str(), "key", text)) << label;
        EXPECT_EQ(nullptr, text) << label;
      }
    }

    // The locale table: a fresh table per row, the survivor group reloaded.
    if (e.localeOk != kSkip) {
      oSKAResMgr::destory();
      const std::string name = id + ".locale.xml";
      Make(row, env, LocalePath(name));
      oSKAResMgr* table = oSKAResMgr::instance();
      if (row.betweenLoads) {
        ASSERT_TRUE(table->initialize(name)) << label;
        row.betweenLoads(LocalePath(name));
      }
      EXPECT_EQ(e.localeOk == 1, table->initialize(name)) << label;
      const bool hasGroup = e.localeOk == 1 || row.betweenLoads;
      EXPECT_EQ(hasGroup ? "val" : "", table->getResource("grp", "key")) << label;
      ASSERT_TRUE(table->initialize("survivor.xml")) << label;
    }

    // The registry's XML walk.
    if (e.xmlRes != kSkip) {
      const std::string path = dir_.file(id + ".res.xml");
      Make(row, env, path);
      if (row.betweenLoads) {
        ASSERT_EQ(1, oSkaAddResFileWithAbsolute(path)) << label;
        ASSERT_EQ(1, oSkaRemoveResFileWithAbsolute(path)) << label;
        row.betweenLoads(path);
      }
      EXPECT_EQ(e.xmlRes, oSkaAddResFileWithAbsolute(path)) << label;
      const std::string* v = oSkaGetResString("/locale/grp/key");
      if (e.xmlRes == 1) {
        ASSERT_NE(nullptr, v) << label;
        EXPECT_EQ("val", *v) << label;
        EXPECT_EQ(1, oSkaRemoveResFileWithAbsolute(path)) << label;
      } else {
        EXPECT_EQ(nullptr, v) << label;
      }
    }

    // The registry's text reader.
    if (e.textRes != kSkip) {
      const std::string path = dir_.file(id + ".res.properties");
      Make(row, env, path);
      if (row.betweenLoads) {
        ASSERT_EQ(1, oSkaAddResFileWithAbsolute(path)) << label;
        row.betweenLoads(path);
      }
      EXPECT_EQ(e.textRes, oSkaAddResFileWithAbsolute(path)) << label;
      for (const auto& entry : e.textEntries) {
        const std::string* v = oSkaGetResString(entry.first);
        ASSERT_NE(nullptr, v) << label << ": " << entry.first;
        EXPECT_EQ(entry.second, *v) << label << ": " << entry.first;
      }
      for (const auto& key : e.textAbsent) {
        EXPECT_EQ(nullptr, oSkaGetResString(key)) << label << ": " << key;
      }
      // Back to the survivor alone.
      ASSERT_EQ(1, oSkaRemoveAllResFile());
      ASSERT_EQ(1, oSkaAddResFileWithAbsolute(dir_.file("survivor.properties"))) << label;
    }

    EXPECT_FALSE(listener.connected()) << label << ": a reader connected to the network";
    ExpectSurvivors(label);
  }
}

// Symptom: a sub-group named "" (or "/") addressed its own parent, and the
// registry's recursive walk overflowed the stack.
TEST_F(HostileFilesTest, EmptySubGroupNameFailsTheWalkInsteadOfRecursingForever) {
  const struct {
    const char* label;
    const char* name;
  } rows[] = {{"empty name", ""}, {"slash only", "/"}, {"slashes only", "//"}};
  for (const auto& row : rows) {
    const std::string path =
        dir_.write("loop.xml", std::string("<res><param name=\"a\" value=\"1\"/><group name=\"") +
                                   row.name + "\"><param name=\"b\" value=\"2\"/></group></res>");
    testutil::OutputCollector output;
    EXPECT_EQ(0, oSkaAddResFileWithAbsolute(path)) << row.label;
    std::vector<std::string> texts;
    for (const auto& r : output.records()) texts.push_back(r.text);
    const std::vector<std::string> expected = {
        std::string("Failed to recursionFindSubGroup! The path is :res/") + row.name + "\n",
        "Failed to recursionFindSubGroup! The path is :res\n"};
    EXPECT_EQ(expected, texts) << row.label;
    // The root's parameters were merged before the walk failed; removing
    // the file walks as far and erases them again.
    EXPECT_NE(nullptr, oSkaGetResString("/res/a")) << row.label;
    EXPECT_EQ(0, oSkaRemoveResFileWithAbsolute(path)) << row.label;
    EXPECT_EQ(nullptr, oSkaGetResString("/res/a")) << row.label;
  }
}

// Symptom: the registry's walk recursed once per group level, and a file
// nested 5,000 groups deep (within the parser's limit) overflowed the stack.
TEST_F(HostileFilesTest, DeepGroupsWithinTheNestingLimitWalkWithoutOverflowingTheStack) {
  constexpr int kDepth = 5000;
  const std::string path =
      dir_.write("deep.xml", "<res>" + Repeat("<g>", kDepth) + "<param name=\"p\" value=\"v\"/>" +
                                 Repeat("</g>", kDepth) + "</res>");
  ASSERT_EQ(1, oSkaAddResFileWithAbsolute(path));
  const std::string* v = oSkaGetResString("/res/" + Repeat("g/", kDepth) + "p");
  ASSERT_NE(nullptr, v);
  EXPECT_EQ("v", *v);
  EXPECT_EQ(1, oSkaRemoveResFileWithAbsolute(path));
  EXPECT_EQ(nullptr, oSkaGetResString("/res/" + Repeat("g/", kDepth) + "p"));
}

// The largest file of the set is fed to the catalogue alone: it loads, and a
// lookup finds its last message.
TEST_F(HostileFilesTest, FiftyMegabyteMessageFileLoadsAndAnswers) {
  std::string body = "<messages>\n";
  int n = 0;
  while (body.size() < 50u * 1024 * 1024) {
    body += "  <msg name=\"m" + std::to_string(n) + "\">text of message " + std::to_string(n) +
            " padded to make the file large enough</msg>\n";
    ++n;
  }
  body += "</messages>\n";
  const std::string path = dir_.write("large.xml", body);
  body.clear();
  body.shrink_to_fit();

  oSKAMsg* msg = oSKAMsg::instance();
  ASSERT_EQ(kMsgSuccess, msg->init("large", path, false));
  const std::string last = std::to_string(n - 1);
  EXPECT_EQ("text of message " + last + " padded to make the file large enough",
            msg->getMsg("large", "m" + last));
  EXPECT_EQ("text of message 0 padded to make the file large enough", msg->getMsg("large", "m0"));
}

}  // namespace
