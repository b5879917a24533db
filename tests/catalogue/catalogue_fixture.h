// Helpers of the catalogue tests: an implementation object that opens its
// protected core, message files written into a temporary directory, and
// trace checks.
#ifndef COMMON_CLIENT_TESTS_CATALOGUE_CATALOGUE_FIXTURE_H_
#define COMMON_CLIENT_TESTS_CATALOGUE_CATALOGUE_FIXTURE_H_

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/oSKAMsgImpl.h"
#include "platform/xmlplatform.h"
#include "testutil/testutil.h"

namespace cattest {

// An implementation object with its own table, whose core is reachable.
class ExposedImpl : public oSKAcommon::oSKAMsgImpl {
 public:
  using oSKAMsgImpl::loadXML;

  // msgTranslate as the public lookups call it; `text` receives the string
  // the core left behind ("<null>" if it left none).
  int translate(const char* tagPath, const char* msgName, std::string& text) {
    CORBA::String_var out;
    const int result = msgTranslate(tagPath, msgName, out.out());
    text = out.in() != nullptr ? out.in() : "<null>";
    return result;
  }

  // msgTranslateImpl on a document of the caller's choosing.
  static int translateIn(const char* tagPath, const char* msgName,
                         const oSKAcommon::DOM_Document& document, std::string& text) {
    CORBA::String_var out;
    const int result = msgTranslateImpl(tagPath, msgName, out.out(), document);
    text = out.in() != nullptr ? out.in() : "<null>";
    return result;
  }
};

// A message file whose root element holds `body`.
inline std::string MessageFile(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>" + body + "</catalogue>\n";
}

// A message file whose `name` attributes are spelled with character
// references and with references to declared entities. A DOCTYPE turns
// validation on, so the DTD declares every element and attribute used.
inline std::string ReferencedNamesFile() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE catalogue [\n"
         "  <!ELEMENT catalogue (alarm)>\n"
         "  <!ELEMENT alarm (msg|param|group)*>\n"
         "  <!ELEMENT msg (#PCDATA)>\n"
         "  <!ELEMENT param (#PCDATA)>\n"
         "  <!ELEMENT group EMPTY>\n"
         "  <!ATTLIST alarm name CDATA #IMPLIED>\n"
         "  <!ATTLIST msg name CDATA #IMPLIED>\n"
         "  <!ATTLIST param name CDATA #IMPLIED>\n"
         "  <!ATTLIST group name CDATA #IMPLIED>\n"
         "  <!ENTITY link \"link\">\n"
         "  <!ENTITY net \"N&#233;t\">\n"
         "]>\n"
         "<catalogue><alarm name=\"alarm\">\n"
         "  <msg name=\"&#233;t&#233;\">summer</msg>\n"
         "  <msg name=\"caf&#233;\">coffee</msg>\n"
         "  <msg name=\"&link;Down\">ascii entity</msg>\n"
         "  <msg name=\"&net;Up\">accented entity</msg>\n"
         "  <msg name=\"&#x43;ase\">ascii reference</msg>\n"
         "  <param name=\"p&#233;\">accented param</param>\n"
         "  <param name=\"&link;\">entity param</param>\n"
         "  <group name=\"g&#xE9;\"/>\n"
         "  <group name=\"&net;\"/>\n"
         "</alarm></catalogue>\n";
}

// `text` transcoded to the local code page as the catalogue transcodes
// document text (the XML library must be initialised).
inline std::string Transcoded(const char16_t* text) { return oSKAcommon::NarrowXmlText(text); }

struct Trace {
  int level;
  std::string text;
};

// The traces collected, as level and text (every one must use selector 2).
inline std::vector<Trace> TracesOf(const testutil::TraceCollector& collector) {
  std::vector<Trace> traces;
  for (const auto& record : collector.records()) {
    EXPECT_EQ(record.selector, 2) << record.text;
    traces.push_back({record.level, record.text});
  }
  return traces;
}

inline void ExpectTraces(const testutil::TraceCollector& collector,
                         const std::vector<Trace>& expected, const std::string& label) {
  const std::vector<Trace> actual = TracesOf(collector);
  ASSERT_EQ(actual.size(), expected.size()) << label;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].level, expected[i].level) << label << " #" << i;
    EXPECT_EQ(actual[i].text, expected[i].text) << label << " #" << i;
  }
}

}  // namespace cattest

#endif  // COMMON_CLIENT_TESTS_CATALOGUE_CATALOGUE_FIXTURE_H_
