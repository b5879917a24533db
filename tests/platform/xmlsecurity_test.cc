// The parser's defences: entity-expansion and memory bounds, local-only
// entity resolution, and the one-time initialisation under concurrency.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include "platform/xmlplatform.h"
#include "platform/xmlutil.h"
#include "testutil/testutil.h"
#include "xml_helpers.h"

namespace {

using oSKAcommon::ConfigAdapter;
using oSKAcommon::DOM_Document;
using oSKAcommon::ParamPairList;

// Declarations that make the test documents valid, so that only the bounds
// under test can fail them.
const char kParamDecls[] =
    "<!ELEMENT r ANY><!ELEMENT param ANY>"
    "<!ATTLIST param name CDATA #REQUIRED value CDATA #IMPLIED>\n";

// Builds nine levels of entities, each naming the one below ten times. Thus lol1 stands for 10
// copies of lol, lol2 for 100 and lol9 for 10^9, about 3 GB of text from a file of less than a few
// kilobytes.
std::string BillionLaughs() {
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
  std::string previous = "lol";
  for (int i = 1; i <= 9; ++i) {
    const std::string name = "lol" + std::to_string(i);
    xml += "<!ENTITY " + name + " \"";
    for (int j = 0; j < 10; ++j) xml += "&" + previous + ";";
    xml += "\">\n";
    // Links the next level to this one. After the loop it holds lol9, the entity that the document
    // body refers to.
    previous = name;
  }
  xml += kParamDecls;
  xml += "<!ELEMENT lolz ANY>\n]>\n<lolz><param name=\"p\">&" + previous + ";</param></lolz>\n";
  return xml;
}

// One entity of 512 KiB referenced 2000 times: few expansions, a gigabyte
// of text.
std::string OneLargeEntityManyTimes() {
  std::string xml = "<!DOCTYPE r [\n<!ENTITY big \"" + std::string(512 * 1024, 'x') + "\">\n" +
                    kParamDecls + "]>\n";
  xml += "<r><param name=\"p\">";
  // Each reference takes 5 bytes, so the file grows by only 10,000 bytes here while the text it
  // stands for grows by 512 KiB a time.
  for (int i = 0; i < 2000; ++i) xml += "&big;";
  xml += "</param></r>\n";
  return xml;
}

// Regression: a 774-byte entity bomb took minutes and gigabytes to load.
TEST(XmlBoundsTest, EntityBombsFailToLoad) {
  testutil::TempDir dir;
  // The expected reason keeps the two bounds apart: the first document has to trip the count of
  // expansions, and the second the memory limit. Without it, either bound could stop working while
  // the other still made the load fail.
  struct Row {
    const char* label;
    std::string xml;
    const char* reason;  // part of the first error's message
  } rows[] = {
      {"billion laughs", BillionLaughs(), "entity expansions"},
      {"one large entity many times", OneLargeEntityManyTimes(), "OutOfMemory"},
  };
  for (const Row& row : rows) {
    const std::string path = dir.write("bomb.xml", row.xml);
    ConfigAdapter adapter;
    EXPECT_NE(adapter.init(path), 0) << row.label;
    EXPECT_NE(adapter.lastError().message.find(row.reason), std::string::npos)
        << row.label << ": " << adapter.lastError().message;
    // The same file goes through the second way of reading, which must refuse it too and must
    // report an error, not just return no document.
    bool sawErrors = false;
    EXPECT_TRUE(platform_test::ParseMessageFile(path, &sawErrors).isNull()) << row.label;
    EXPECT_TRUE(sawErrors) << row.label;
  }
}

// Guards against bounds that are too tight. The 1000 parameters with two references each make 2000
// expansions, as many as in the large-entity document, but only about 2 MB of text. The number of
// references alone must therefore not be what stops that other document.
TEST(XmlBoundsTest, ModestEntityUseStillLoads) {
  testutil::TempDir dir;
  std::string xml =
      "<!DOCTYPE r [<!ENTITY e \"" + std::string(1000, 'y') + "\">" + kParamDecls + "]>\n<r>";
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    xml += "<param name=\"p" + std::to_string(i) + "\">&e;&e;</param>";
  }
  xml += "</r>";
  ConfigAdapter adapter;
  ASSERT_EQ(adapter.init(dir.write("entities.xml", xml)), 0) << adapter.lastError().message;
  ParamPairList params;
  ASSERT_EQ(adapter.getAllSysParam("r", params), 0);
  ASSERT_EQ(params.size(), 1000u);
  // A parameter without a value attribute takes its text as the value. Here that is the entity
  // twice, 2 x 1000 characters, checked on the last parameter.
  EXPECT_EQ(params[999].value, std::string(2000, 'y'));
}

TEST(XmlBoundsTest, LargeRealFileLoads) {
  // The budget grows with the file: 40 MB of ordinary parameters load.
  testutil::TempDir dir;
  std::string xml = "<messages>\n";
  const std::string text(300, 'm');
  int count = 0;
  // Each entry takes a little over 320 bytes, so reaching 41,943,040 bytes makes roughly 128,000
  // elements.
  while (xml.size() < 40u * 1024 * 1024) {
    xml += "<msg name=\"m" + std::to_string(count++) + "\">" + text + "</msg>\n";
  }
  xml += "<param name=\"last\" value=\"end\"/></messages>\n";
  const std::string path = dir.write("large.xml", xml);
  xml.clear();
  ConfigAdapter adapter;
  ASSERT_EQ(adapter.init(path), 0) << adapter.lastError().message;
  ParamPairList params;
  ASSERT_EQ(adapter.getAllSysParam("messages", params), 0);
  // The msg elements are not returned as parameters. The one result is the last element of the
  // file, which shows that the parse got to the end.
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0].value, "end");
}

// A listening socket on 127.0.0.1 that records whether anyone connected.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so parallel test runs do not collide. The number
    // actually given is read back below with getsockname.
    address.sin_port = 0;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 8) != 0) {
      // Leaves port_ at 0, which makes ready() false. A socket that was already opened stays in
      // fd_ and is closed by the destructor.
      return;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ready() const { return port_ != 0; }
  int port() const { return port_; }
  // True when a connection is waiting to be accepted.
  bool gotConnection() const {
    pollfd p{fd_, POLLIN, 0};
    // A zero timeout means the call only looks and does not wait. The system completes a
    // connection to a listening socket without accept(), so even a client that connected and sent
    // nothing is noticed. Connections are not accepted here, so one caused by an earlier row can
    // still show in later rows.
    return ::poll(&p, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Regression: the parser fetched external DTDs and entities over the
// network.
TEST(XmlResolutionTest, NetworkAddressesAreRefusedWithoutConnecting) {
  // Has to listen for the whole test. With nobody listening, an attempt to connect would simply
  // fail, and the rows could not tell that from a refusal.
  Listener listener;
  ASSERT_TRUE(listener.ready());
  const std::string host = "127.0.0.1:" + std::to_string(listener.port());
  testutil::TempDir dir;
  // The rows cover the different places where a document can name an outside resource, and the
  // different spellings of a network address. A file URL with a host and a path starting with two
  // slashes count as network addresses too.
  struct Row {
    const char* label;
    std::string xml;
  } rows[] = {
      {"http DTD", "<!DOCTYPE r SYSTEM \"http://" + host + "/x.dtd\"><r/>"},
      {"DTD with public id",
       "<!DOCTYPE r PUBLIC \"-//x//y//EN\" \"http://" + host + "/x.dtd\"><r/>"},
      {"https DTD", "<!DOCTYPE r SYSTEM \"https://" + host + "/x.dtd\"><r/>"},
      {"ftp DTD", "<!DOCTYPE r SYSTEM \"ftp://" + host + "/x.dtd\"><r/>"},
      {"network-path reference", "<!DOCTYPE r SYSTEM \"//" + host + "/x.dtd\"><r/>"},
      {"file URL on another host", "<!DOCTYPE r SYSTEM \"file://" + host + "/x.dtd\"><r/>"},
      {"external general entity",
       "<!DOCTYPE r [<!ENTITY e SYSTEM \"http://" + host + "/e.xml\">]><r>&e;</r>"},
      {"external parameter entity",
       "<!DOCTYPE r [<!ENTITY % p SYSTEM \"http://" + host + "/p.dtd\"> %p;]><r/>"},
      {"schema location",
       "<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
       "xsi:noNamespaceSchemaLocation=\"http://" +
           host + "/r.xsd\"/>"},
      {"unknown scheme", "<!DOCTYPE r SYSTEM \"gopher://" + host + "/x.dtd\"><r/>"},
  };
  for (const Row& row : rows) {
    const std::string path = dir.write("remote.xml", row.xml);
    ConfigAdapter adapter;
    // The load has to fail as a whole. Skipping the resource quietly would hand out a document
    // without its declarations or entity text.
    EXPECT_NE(adapter.init(path), 0) << row.label;
    EXPECT_TRUE(adapter.lastError().present) << row.label;
    bool sawErrors = false;
    EXPECT_TRUE(platform_test::ParseMessageFile(path, &sawErrors).isNull()) << row.label;
    EXPECT_TRUE(sawErrors) << row.label;
    // Checked after both ways of reading have run, so a connection from either one is caught.
    EXPECT_FALSE(listener.gotConnection()) << row.label << ": the parser connected";
  }
}

TEST(XmlResolutionTest, LocalDtdsAndEntitiesResolve) {
  testutil::TempDir dir;
  // The DTD supplies a default attribute value and an entity; a parameter
  // entity inside it is resolved against the DTD's own directory.
  dir.write("dtd/main.dtd",
            "<!ENTITY % more SYSTEM \"more.ent\">\n%more;\n"
            "<!ELEMENT r (param*)>\n<!ELEMENT param (#PCDATA)>\n"
            "<!ATTLIST param name CDATA #REQUIRED value CDATA \"from-dtd\">\n");
  // Lies beside main.dtd and not beside the document. If more.ent were looked up in the document's
  // directory, the parse would fail and greeting would stay undeclared.
  dir.write("dtd/more.ent", "<!ENTITY greeting \"hello from the DTD\">\n");
  dir.write("part.xml", "<param name=\"included\" value=\"yes\"/>");
  // All four spellings name the same DTD. In a file URL both an empty host and localhost mean this
  // machine, unlike the other hosts refused in the test above.
  struct Row {
    const char* label;
    std::string doctype;
  } rows[] = {
      {"relative path", "<!DOCTYPE r SYSTEM \"dtd/main.dtd\">"},
      {"absolute path", "<!DOCTYPE r SYSTEM \"" + dir.file("dtd/main.dtd") + "\">"},
      {"file URL", "<!DOCTYPE r SYSTEM \"file://" + dir.file("dtd/main.dtd") + "\">"},
      {"file URL with localhost",
       "<!DOCTYPE r SYSTEM \"file://localhost" + dir.file("dtd/main.dtd") + "\">"},
  };
  for (const Row& row : rows) {
    // Parameter a has no value of its own, so its result can only come from the default in the
    // DTD. Parameter b has both a value and text, and the attribute wins: the result is own, not
    // the greeting.
    const std::string path = dir.write("local.xml", row.doctype +
                                                        "\n<r><param name=\"a\"/><param name=\"b\" "
                                                        "value=\"own\">&greeting;</param></r>\n");
    ConfigAdapter adapter;
    ASSERT_EQ(adapter.init(path), 0) << row.label << ": " << adapter.lastError().message;
    ParamPairList params;
    ASSERT_EQ(adapter.getAllSysParam("r", params), 0) << row.label;
    ASSERT_EQ(params.size(), 2u) << row.label;
    EXPECT_EQ(params[0].value, "from-dtd") << row.label;
    EXPECT_EQ(params[1].value, "own") << row.label;
    EXPECT_FALSE(platform_test::ParseMessageFile(path).isNull()) << row.label;
  }

  // An external general entity from a local file.
  const std::string path =
      dir.write("withpart.xml", std::string("<!DOCTYPE r [<!ENTITY part SYSTEM \"part.xml\">") +
                                    kParamDecls + "]>\n<r>&part;</r>\n");
  ConfigAdapter adapter;
  ASSERT_EQ(adapter.init(path), 0) << adapter.lastError().message;
  ParamPairList params;
  ASSERT_EQ(adapter.getAllSysParam("r", params), 0);
  // The document itself contains no param element, so the one found was brought in by the entity.
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0].name, "included");
}

// A missing DTD is an error and not a warning, because without it default values and entities
// would be lost unnoticed.
TEST(XmlResolutionTest, MissingLocalDtdFails) {
  testutil::TempDir dir;
  ConfigAdapter adapter;
  EXPECT_NE(adapter.init(dir.write("nodtd.xml", "<!DOCTYPE r SYSTEM \"absent.dtd\"><r/>")), 0);
  EXPECT_TRUE(adapter.lastError().present);
}

// Regression: a DTD or entity naming a pipe blocked the parse for good (and
// with it every caller waiting on the lock its reader held).
TEST(XmlResolutionTest, EntitiesThatAreNoRegularFilesAreRefused) {
  testutil::TempDir dir;
  // Nothing ever writes to this pipe, so an ordinary open for reading would wait forever. If the
  // refusal stopped working, this test would hang instead of reporting a failure.
  const std::string fifo = dir.file("pipe.dtd");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.file("folder.dtd").c_str(), 0700), 0);
  // The three kinds fail differently when they are read: a pipe blocks, a directory cannot be read
  // as text, and /dev/zero never reaches an end. The reader has to turn each of them into a
  // reported error.
  struct Row {
    const char* label;
    std::string xml;
  } rows[] = {
      {"DTD naming a pipe", "<!DOCTYPE r SYSTEM \"" + fifo + "\"><r/>"},
      {"DTD naming a directory", "<!DOCTYPE r SYSTEM \"folder.dtd\"><r/>"},
      {"entity naming a device", "<!DOCTYPE r [<!ENTITY e SYSTEM \"/dev/zero\">]><r>&e;</r>"},
  };
  for (const Row& row : rows) {
    const std::string path = dir.write("special.xml", row.xml);
    ConfigAdapter adapter;
    EXPECT_NE(adapter.init(path), 0) << row.label;
    EXPECT_TRUE(adapter.lastError().present) << row.label;
    bool sawErrors = false;
    EXPECT_TRUE(platform_test::ParseMessageFile(path, &sawErrors).isNull()) << row.label;
    EXPECT_TRUE(sawErrors) << row.label;
  }
}

TEST(GuardedDOMParserTest, DocumentOutlivesItsParser) {
  testutil::TempDir dir;
  const std::string path =
      dir.write("doc.xml", std::string("<!DOCTYPE r [<!ENTITY e \"ent\">") + kParamDecls +
                               "<!ELEMENT c EMPTY>]><r>text &e;<c/></r>");
  DOM_Document document = platform_test::ParseMessageFile(path);  // parser gone
  ASSERT_FALSE(document.isNull());
  DOM_Document copy = document;
  // Drops the first handle, so the copy alone must now keep the tree and its memory alive.
  document = DOM_Document();
  xercesc::DOMElement* root = copy.get()->getDocumentElement();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(platform_test::Narrow(root->getTagName()), "r");
  // Reading allocates from the document's own memory; that must work too.
  EXPECT_EQ(platform_test::Narrow(root->getTextContent()), "text ent");
  // Creating and attaching a node also needs memory from the document, so it must remain fully
  // usable for changes, not only for reading, after the parser has gone.
  xercesc::DOMElement* added = copy.get()->createElement(u"added");
  root->appendChild(added);
  EXPECT_EQ(root->getLastChild(), added);
}

TEST(GuardedDOMParserTest, NothingParsedGivesANullDocument) {
  // The parser is made directly here, without the reading function, so Xerces-C has to be
  // initialised first; its classes may not be used before that.
  ASSERT_TRUE(oSKAcommon::XmlPlatformInitialize());
  oSKAcommon::GuardedDOMParser parser;
  // With no parse there is nothing to hand over, and the caller gets a null document it can test
  // with isNull().
  EXPECT_TRUE(parser.adoptDocument().isNull());
}

// Regression: threads that each initialised and terminated Xerces-C around
// their own loads crashed every live document.
TEST(XmlPlatformTest, ConcurrentInitialisationThenParallelParses) {
  testutil::TempDir dir;
  std::vector<std::string> paths;
  // Each file has its own root name and its own range of values: i * 1000 + j with j below 200
  // never repeats between files. A thread that got another thread's document would therefore read
  // a wrong value or find no group.
  for (int i = 0; i < 8; ++i) {
    std::string xml = "<root" + std::to_string(i) + ">";
    for (int j = 0; j < 200; ++j) {
      xml += "<g name=\"g" + std::to_string(j) + "\"><param name=\"k\" value=\"" +
             std::to_string(i * 1000 + j) + "\"/></g>";
    }
    xml += "</root" + std::to_string(i) + ">";
    paths.push_back(dir.write("f" + std::to_string(i) + ".xml", xml));
  }
  const std::string bad = dir.write("bad.xml", "<broken>");

  // Holds the threads back until all have been started, so that they reach the initialisation at
  // nearly the same moment.
  std::atomic<bool> go{false};
  // The threads only count what went wrong, and the single check is made after they have ended.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      if (!oSKAcommon::XmlPlatformInitialize()) ++failures;
      ConfigAdapter adapter;
      for (int round = 0; round < 10; ++round) {
        // Failed parses in between must not disturb anyone's documents.
        if (adapter.init(bad) == 0) ++failures;
        // Uses the adapter that has just failed on the broken file, so a failed load must leave it
        // fit for another one.
        if (adapter.init(paths[t]) != 0) {
          ++failures;
          continue;
        }
        ParamPairList params;
        // The group moves by 7 each round, up to g63, which is well within the 200 groups. In
        // thread 3, round 2 asks for root3/g14 and expects 3014.
        const std::string group = "root" + std::to_string(t) + "/g" + std::to_string(round * 7);
        if (adapter.getAllSysParam(group, params) != 0 || params.size() != 1 ||
            params[0].value != std::to_string(t * 1000 + round * 7)) {
          ++failures;
        }
      }
    });
  }
  go = true;
  // All threads must be done before the count is read and before the locals they refer to go away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
