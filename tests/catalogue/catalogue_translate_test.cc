// Message translation: the core's status codes and the four public forms
// over one table of cases, the argument limits of each form, the narrowing
// of wide arguments and the values read from the document.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "testutil/testutil.h"

namespace {

using cattest::ExpectTraces;
using cattest::ExposedImpl;
using cattest::MessageFile;

// Looks up messages in small documents and compares the status and text of every form with tables
// of expected answers. The fixture loads CatalogueBody() as module m before each test. A tag
// path's first piece picks the module, the further pieces step down by name attribute, and the
// message is a direct child of the element reached. The core tells refused arguments or an
// unloaded module (5022) from an unknown path (5003) and an unknown name (5007). The last tests
// load documents of their own, for entity references and names outside ASCII.
const std::string kName256(256, 'n');
// Made of another letter than kName256, so that neither name is the start of the other.
const std::string kName255(255, 'w');

// Order matters in places: the nameless msg comes first, so look-ups have to pass over an element
// without a name, and the two dup entries differ only by position. The group's first child is the
// line break and six blanks before deep, which is why that whitespace is the group's own value.
std::string CatalogueBody() {
  return "\n"
         "  <alarm name=\"alarm\">\n"
         "    <msg>nameless first</msg>\n"
         "    <msg name=\"plain\">Link down</msg>\n"
         "    <msg name=\"empty\"/>\n"
         "    <msg name=\"lead\">  \n  kept  </msg>\n"
         "    <msg name=\"comment\"><!--the comment-->after</msg>\n"
         "    <msg name=\"mixed\">first<b name=\"b\">bold</b>rest</msg>\n"
         "    <msg name=\"cdata\"><![CDATA[<raw> & text]]>tail</msg>\n"
         "    <msg name=\"pi\"><?target the data?>after</msg>\n"
         "    <msg name=\"element\"><b>x</b></msg>\n"
         "    <msg name=\"refs\">a&amp;b&#65;c</msg>\n"
         "    <msg name=\"dup\">first dup</msg>\n"
         "    <msg name=\"dup\">second dup</msg>\n"
         "    <msg name=\"Case\">upper case</msg>\n"
         "    <msg name=\"case\">lower case</msg>\n"
         "    <param name=\"param\">param text</param>\n"
         "    <group name=\"group\">\n"
         "      <msg name=\"deep\">deep text</msg>\n"
         "    </group>\n"
         "    <msg name=\"" +
         kName256 +
         "\">long name</msg>\n"
         "    <msg name=\"" +
         kName255 +
         "\">wide name</msg>\n"
         "  </alarm>\n";
}

// A tag path into m/alarm padded with delimiters (which the locator skips)
// to `bytes` bytes.
std::string PaddedPath(std::size_t bytes) {
  // m/alarm has 7 bytes, so PaddedPath(256) appends 249 slashes. A count below 7 would cut the
  // path instead of padding it.
  std::string path = "m/alarm";
  path.resize(bytes, '/');
  return path;
}

// Turns each char into one wchar_t, which is right for ASCII only: where char is signed, a byte
// above 0x7F would become a negative value.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// googletest makes a new fixture object for each test, so none sees another's table, and a fatal
// failure in SetUp() skips the test body. dir_ is declared before impl_ and so is destroyed after
// it.
class CatalogueTranslate : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(impl_.init("m", dir_.write("m.xml", MessageFile(CatalogueBody())), false), 0);
  }

  testutil::TempDir dir_;
  ExposedImpl impl_;
};

// Holds only the core's result; what the public forms should answer is derived from it in the
// loop.
struct TranslateCase {
  const char* label;
  std::string tagPath;
  std::string msgName;
  int core;          // msgTranslate's result
  std::string text;  // the text on success
};

// One table through the core and all four public forms: the string form
// answers the name on any failure, the buffer forms 5022 with the
// out-argument untouched.
TEST_F(CatalogueTranslate, CoreAndAllFormsByCase) {
  // The value is the content of the first child node, whatever its kind: a comment or processing
  // instruction gives its data, and an element gives an empty text with status 0. In refs the
  // parser puts &amp; and &#65; into the surrounding text, hence a&bAc as one value. The length
  // limit applies to the path as written, so 257 bytes are refused although the extra slashes
  // would be skipped.
  const std::vector<TranslateCase> cases = {
      {"plain text", "m/alarm", "plain", 0, "Link down"},
      {"empty element", "m/alarm", "empty", 0, ""},
      {"leading blanks and line break kept", "m/alarm", "lead", 0, "  \n  kept  "},
      {"comment first: its text", "m/alarm", "comment", 0, "the comment"},
      {"text then element: first text only", "m/alarm", "mixed", 0, "first"},
      {"CDATA first: its content", "m/alarm", "cdata", 0, "<raw> & text"},
      {"processing instruction first: its data", "m/alarm", "pi", 0, "the data"},
      {"element first: empty", "m/alarm", "element", 0, ""},
      {"predefined and character references join the text", "m/alarm", "refs", 0, "a&bAc"},
      {"first of equal names wins", "m/alarm", "dup", 0, "first dup"},
      {"names are case-sensitive", "m/alarm", "Case", 0, "upper case"},
      {"names are case-sensitive (lower)", "m/alarm", "case", 0, "lower case"},
      {"a param element is a message too", "m/alarm", "param", 0, "param text"},
      {"a group element: whitespace before its child", "m/alarm", "group", 0, "\n      "},
      {"only direct children", "m/alarm", "deep", 5007, ""},
      {"a longer path reaches deeper", "m/alarm/group", "deep", 0, "deep text"},
      {"unknown name", "m/alarm", "nosuch", 5007, ""},
      {"name differing in case only", "m/alarm", "PLAIN", 5007, ""},
      {"path not in the document", "m/nowhere", "plain", 5003, ""},
      {"leading and doubled delimiters", "/m//alarm/", "plain", 0, "Link down"},
      {"module not loaded", "other/alarm", "plain", 5022, ""},
      {"module name differing in case", "M/alarm", "plain", 5022, ""},
      {"delimiters only", "///", "plain", 5022, ""},
      {"'/' in the name", "m/alarm", "pl/ain", 5022, ""},
      {"empty name", "m/alarm", "", 5022, ""},
      {"empty path", "", "plain", 5022, ""},
      {"path of 256 bytes", PaddedPath(256), "plain", 0, "Link down"},
      {"path of 257 bytes", PaddedPath(257), "plain", 5022, ""},
      {"name of 256 bytes", "m/alarm", kName256, 0, "long name"},
      {"name of 257 bytes", "m/alarm", kName256 + "n", 5022, ""},
  };

  for (const TranslateCase& row : cases) {
    const bool ok = row.core == 0;

    std::string core;
    EXPECT_EQ(impl_.translate(row.tagPath.c_str(), row.msgName.c_str(), core), row.core)
        << row.label;
    EXPECT_EQ(core, ok ? row.text : "") << row.label;

    // A failing row gives back the name it asked for: "nosuch" for the unknown name, and an empty
    // string for the empty name.
    EXPECT_EQ(impl_.getMsg(row.tagPath, row.msgName), ok ? row.text : row.msgName) << row.label;

    // The pointer starts at a local variable, so a failing call that stored null or a new buffer
    // would be noticed. For the same reason delete[] stands only in the success branch; after a
    // failure the pointer still refers to the stack.
    char untouchedNarrow = 'u';
    char* narrow = &untouchedNarrow;
    // The core's 5003 and 5007 do not reach the caller here: for m/nowhere the core gives 5003 and
    // this form 5022.
    EXPECT_EQ(impl_.getMsg(row.tagPath.c_str(), row.msgName.c_str(), narrow), ok ? 0 : 5022)
        << row.label;
    if (ok) {
      EXPECT_EQ(std::string(narrow), row.text) << row.label;
      delete[] narrow;
    } else {
      EXPECT_EQ(narrow, &untouchedNarrow) << row.label;
    }

    wchar_t untouchedWide = L'u';
    wchar_t* wide = &untouchedWide;
    EXPECT_EQ(impl_.sgetMsg(row.tagPath.c_str(), row.msgName.c_str(), wide), ok ? 0 : 5022)
        << row.label;
    if (ok) {
      EXPECT_EQ(std::wstring(wide), Widen(row.text)) << row.label;
      delete[] wide;
    } else {
      EXPECT_EQ(wide, &untouchedWide) << row.label;
    }

    // The wide form takes one character fewer than the narrow ones.
    const bool wideFits = row.tagPath.size() <= 255 && row.msgName.size() <= 255;
    // After a successful sgetMsg() the pointer refers to a freed array, so it is set back to the
    // marker before the next call.
    wide = &untouchedWide;
    // The rows of 256 bytes part the forms: PaddedPath(256) gives 0 in the core, but 256 is over
    // 255, so wideFits is false and 5022 is expected.
    EXPECT_EQ(impl_.wgetMsg(Widen(row.tagPath).c_str(), Widen(row.msgName).c_str(), wide),
              ok && wideFits ? 0 : 5022)
        << row.label;
    if (ok && wideFits) {
      EXPECT_EQ(std::wstring(wide), Widen(row.text)) << row.label;
      delete[] wide;
    } else {
      EXPECT_EQ(wide, &untouchedWide) << row.label;
    }
  }
}

struct WideCase {
  const char* label;
  std::wstring tagPath;
  std::wstring msgName;
  int result;
  std::wstring text;
};

// Each wide character keeps its low 8 bits, and the narrowed text is what is
// checked and looked up.
TEST_F(CatalogueTranslate, WideArgumentsNarrowedByCase) {
  // The low byte decides: 0x016D becomes 0x6D, 'm'; 0x0170 and 0x1F070 become 0x70, 'p'; 0x012F
  // becomes 0x2F, '/'. The last is refused although no wide character in the name is a slash,
  // which shows that narrowing comes before the check. A message named kName256 does exist, so its
  // row fails for its length alone.
  const std::vector<WideCase> cases = {
      {"ASCII as it is", L"m/alarm", L"plain", 0, L"Link down"},
      {"U+016D in the path reads as 'm'", L"\u016D/alarm", L"plain", 0, L"Link down"},
      {"U+0170 in the name reads as 'p'", L"m/alarm", L"\u0170lain", 0, L"Link down"},
      {"U+1F070 reads as 'p'", L"m/alarm", std::wstring(1, wchar_t(0x1F070)) + L"lain", 0,
       L"Link down"},
      {"U+012F narrows to '/' and is refused", L"m/alarm", L"pl\u012Fain", 5022, L""},
      {"name of 255 characters", L"m/alarm", Widen(kName255), 0, L"wide name"},
      {"name of 256 characters", L"m/alarm", Widen(kName256), 5022, L""},
      {"path of 255 characters", Widen(PaddedPath(255)), L"plain", 0, L"Link down"},
      {"path of 256 characters", Widen(PaddedPath(256)), L"plain", 5022, L""},
  };
  for (const WideCase& row : cases) {
    wchar_t untouched = L'u';
    wchar_t* text = &untouched;
    EXPECT_EQ(impl_.wgetMsg(row.tagPath.c_str(), row.msgName.c_str(), text), row.result)
        << row.label;
    if (row.result == 0) {
      EXPECT_EQ(std::wstring(text), row.text) << row.label;
      delete[] text;
    } else {
      EXPECT_EQ(text, &untouched) << row.label;
    }
  }
}

// One argument is null at a time and the other would be found, so each null has to be caught on
// its own. The markers are compared once, after the last call that could have changed them.
TEST_F(CatalogueTranslate, NullArgumentsFailInEveryForm) {
  std::string core;
  EXPECT_EQ(impl_.translate(nullptr, "plain", core), 5022);
  EXPECT_EQ(core, "");
  EXPECT_EQ(impl_.translate("m/alarm", nullptr, core), 5022);
  EXPECT_EQ(core, "");

  char narrowSentinel = 'u';
  char* narrow = &narrowSentinel;
  EXPECT_EQ(impl_.getMsg(nullptr, "plain", narrow), 5022);
  EXPECT_EQ(impl_.getMsg("m/alarm", nullptr, narrow), 5022);
  EXPECT_EQ(narrow, &narrowSentinel);

  wchar_t wideSentinel = L'u';
  wchar_t* wide = &wideSentinel;
  EXPECT_EQ(impl_.sgetMsg(nullptr, "plain", wide), 5022);
  EXPECT_EQ(impl_.sgetMsg("m/alarm", nullptr, wide), 5022);
  EXPECT_EQ(impl_.wgetMsg(nullptr, L"plain", wide), 5022);
  EXPECT_EQ(impl_.wgetMsg(L"m/alarm", nullptr, wide), 5022);
  EXPECT_EQ(wide, &wideSentinel);
}

// The inner core answers 5003 or 5007 and always leaves an empty string,
// also for a document or argument that msgTranslate would never pass.
TEST_F(CatalogueTranslate, InnerCoreOnUnusualInput) {
  const oSKAcommon::DOM_Document none;
  oSKAcommon::DOM_Document loaded;
  // Parses straight into a document of the test's own, without entering it into any object's
  // table.
  ASSERT_EQ(ExposedImpl::loadXML(dir_.write("x.xml", MessageFile(CatalogueBody())), loaded), 0);
  struct Row {
    const char* label;
    const char* tagPath;
    const char* msgName;
    // A reference, so both documents must outlive the rows; they are declared before them.
    const oSKAcommon::DOM_Document& document;
    int result;
  };
  // The first piece of the path is passed over without a check here, so any/alarm finds the
  // message just as m/alarm would. The last row shows the order of the steps: the path is resolved
  // before the name is looked at, so a null document gives 5003 even when the name is null too.
  const Row rows[] = {
      {"a document of no module", "any/alarm", "plain", loaded, 0},
      {"null document", "m/alarm", "plain", none, 5003},
      {"null tag path", nullptr, "plain", loaded, 5003},
      {"null message name", "m/alarm", nullptr, loaded, 5007},
      {"null message name, null document", "m/alarm", nullptr, none, 5003},
  };
  for (const Row& row : rows) {
    // Starts non-empty, so a failure that left the string alone would be noticed.
    std::string text = "stale";
    EXPECT_EQ(ExposedImpl::translateIn(row.tagPath, row.msgName, row.document, text), row.result)
        << row.label;
    EXPECT_EQ(text, row.result == 0 ? "Link down" : "") << row.label;
  }
}

// The only trace of translation names the module that is not loaded.
TEST_F(CatalogueTranslate, TracesOnlyAMissingModule) {
  struct Row {
    const char* label;
    const char* tagPath;
    const char* msgName;
    std::vector<cattest::Trace> traces;
  };
  // The name a/b gets the same 5022 as an unloaded module but no trace, because arguments are
  // checked before the module is looked up. The path // passes that check, being two bytes long,
  // and then yields an empty module name, which is what the trace shows.
  const std::vector<Row> rows = {
      {"module not loaded",
       "other/alarm",
       "plain",
       {{5, "oSKAMsgImpl::msgTranslate:moduleName=other not load."}}},
      {"delimiters only: no module named",
       "//",
       "plain",
       {{5, "oSKAMsgImpl::msgTranslate:moduleName= not load."}}},
      {"path not in the document", "m/nowhere", "plain", {}},
      {"unknown name", "m/alarm", "nosuch", {}},
      {"bad argument", "m/alarm", "a/b", {}},
      {"found", "m/alarm", "plain", {}},
  };
  for (const Row& row : rows) {
    // A new collector for each row, so that the traces of one row are not counted in the next.
    testutil::TraceCollector collector;
    impl_.getMsg(std::string(row.tagPath), std::string(row.msgName));
    ExpectTraces(collector, row.traces, row.label);
  }
}

// With entity-reference nodes kept, a declared entity is a node of its own:
// as a first child it gives an empty value, after text it ends the value.
TEST(CatalogueTranslateEntities, EntityReferenceEndsTheValue) {
  testutil::TempDir dir;
  ExposedImpl impl;
  // A file with a DTD is rejected if it does not obey it, so the elements and the name attribute
  // are declared along with the entity.
  const std::string file =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE catalogue [\n"
      "  <!ELEMENT catalogue (msg)*>\n"
      "  <!ELEMENT msg (#PCDATA)>\n"
      "  <!ATTLIST msg name CDATA #IMPLIED>\n"
      "  <!ENTITY product \"Network Manager\">\n"
      "]>\n"
      "<catalogue>\n"
      "  <msg name=\"first\">&product; is up</msg>\n"
      "  <msg name=\"after\">The &product;</msg>\n"
      "</catalogue>\n";
  ASSERT_EQ(impl.init("e", dir.write("e.xml", file), false), 0);
  std::string text;
  // A path of the module name alone stays at the root element, whose direct children are the
  // messages here.
  EXPECT_EQ(impl.translate("e", "first", text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(impl.translate("e", "after", text), 0);
  EXPECT_EQ(text, "The ");
}

// A name outside ASCII is found under its transcoded form, the one the group
// listing hands out, whatever the local code page; ASCII names beside it
// keep their own.
TEST(CatalogueTranslateEntities, NonAsciiNameFoundUnderItsTranscodedForm) {
  testutil::TempDir dir;
  ExposedImpl impl;
  ASSERT_EQ(impl.init("u",
                      dir.write("u.xml", MessageFile("<g name=\"ete\">plain ascii</g>"
                                                     "<g name=\"&#xE9;t&#xE9;\">summer</g>")),
                      false),
            0);
  oSKAcommon::StringSeq* groups = nullptr;
  ASSERT_EQ(impl.getMsgGroups("u", groups), 0);
  ASSERT_EQ(groups->length(), 2u);
  // Copied before the sequence is deleted, since the string belongs to it.
  const std::string accented((*groups)[1]);
  delete groups;

  std::string text;
  // The name handed out by the listing has to work unchanged as a look-up name. The element found
  // is a g, so the look-up goes by the name attribute and not by the element's own name.
  EXPECT_EQ(impl.translate("u", accented.c_str(), text), 0);
  EXPECT_EQ(text, "summer");
  EXPECT_EQ(impl.translate("u", "ete", text), 0);
  EXPECT_EQ(text, "plain ascii");
  // The start of an existing name is no match: "et" begins "ete" but must give 5007.
  EXPECT_EQ(impl.translate("u", "et", text), 5007);
}

// `name` attributes spelled with character references or declared entities
// are compared in their transcoded form. Names outside ASCII take the slow,
// transcoding comparison, also when their ASCII start equals the name asked
// for or differs from it only after that start.
TEST(CatalogueTranslateEntities, ReferencedNamesFoundUnderTheirTranscodedForm) {
  testutil::TempDir dir;
  ExposedImpl impl;
  ASSERT_EQ(impl.init("r", dir.write("r.xml", cattest::ReferencedNamesFile()), false), 0);
  using cattest::Transcoded;
  struct Row {
    const char* label;
    std::string msgName;
    int core;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"character references only", Transcoded(u"\u00E9t\u00E9"), 0, "summer"},
      {"ASCII start, then a reference", Transcoded(u"caf\u00E9"), 0, "coffee"},
      {"ASCII start alone is no match", "caf", 5007, ""},
      {"ASCII in place of the accented letter", "cafe", 5007, ""},
      {"longer than the accented name", Transcoded(u"caf\u00E9s"), 5007, ""},
      {"declared entity of ASCII text", "linkDown", 0, "ascii entity"},
      {"declared entity with a reference in it", Transcoded(u"N\u00E9tUp"), 0, "accented entity"},
      {"character reference of an ASCII letter", "Case", 0, "ascii reference"},
      {"the references as written are no name", "&#233;t&#233;", 5007, ""},
      {"the entity reference as written is no name", "&link;Down", 5007, ""},
      {"a param found under its referenced name", Transcoded(u"p\u00E9"), 0, "accented param"},
  };
  for (const Row& row : rows) {
    std::string text;
    EXPECT_EQ(impl.translate("r/alarm", row.msgName.c_str(), text), row.core) << row.label;
    EXPECT_EQ(text, row.text) << row.label;
    // Runs the same names through the string form, where a miss shows as the name itself coming
    // back.
    EXPECT_EQ(impl.getMsg("r/alarm", row.msgName), row.core == 0 ? row.text : row.msgName)
        << row.label;
  }
}

}  // namespace
