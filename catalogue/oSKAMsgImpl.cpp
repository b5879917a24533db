// The catalogue's module table, message file loading and lookups.

#include "catalogue/oSKAMsgImpl.h"

#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <utility>

#include <ace/Guard_T.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUniDefs.hpp>

#include "catalogue/msglimits.h"
#include "catalogue/msgrules.h"
#include "platform/TraceClient.h"
#include "platform/commutil.h"
#include "platform/oskaos.h"
#include "platform/xmlplatform.h"

namespace oSKAcommon {

// Serialises every lookup of every oSKAMsgImpl; always taken before the
// table_mutex_ of the object looked into.
static ACE_Thread_Mutex lookup_mutex_;

namespace {

using xercesc::DOMAttr;
using xercesc::DOMElement;
using xercesc::DOMNode;
using xercesc::XMLString;

using Guard = ACE_Guard<ACE_Thread_Mutex>;

// The selector of every trace the catalogue writes.
constexpr int kTraceSelector = 2;

const XMLCh kNameAttr[] = {xercesc::chLatin_n, xercesc::chLatin_a, xercesc::chLatin_m,
                           xercesc::chLatin_e, xercesc::chNull};
const XMLCh kParamTag[] = {xercesc::chLatin_p, xercesc::chLatin_a, xercesc::chLatin_r,
                           xercesc::chLatin_a, xercesc::chLatin_m, xercesc::chNull};

// Nothing is formatted unless the level is enabled.
template <typename... Args>
void Trace(_ETraceLevel level, const char* format, Args... args) {
  TraceClient* client = TraceClient::Instance();
  if (!client->checkValid(level, kTraceSelector)) return;
  ACE_Message_Block* block = client->setBody(format, args...);
  client->trace(level, kTraceSelector, block);
}

// The value of an attribute. A value of one text node, the common case, is
// read from that node: DOMAttr::getValue() reaches the same node through a
// dynamic_cast that costs more than the rest of a child's visit. A value
// with entity references in it goes through getValue().
const XMLCh* AttrValue(const DOMAttr* attr) {
  const DOMNode* first = attr->getFirstChild();
  if (first != nullptr && first->getNodeType() == DOMNode::TEXT_NODE &&
      first->getNextSibling() == nullptr) {
    return first->getNodeValue();
  }
  return attr->getValue();
}

// The `name` attribute node of an element child, or null when the child is
// no element or carries none. The attribute map is scanned in place: names
// are unique within an element, so this finds what getAttributeNode()
// finds, with a third of the calls into the DOM.
const DOMAttr* NameAttr(const DOMNode* child) {
  if (child->getNodeType() != DOMNode::ELEMENT_NODE) return nullptr;
  const xercesc::DOMNamedNodeMap* attributes = child->getAttributes();
  if (attributes == nullptr) return nullptr;
  const XMLSize_t count = attributes->getLength();
  for (XMLSize_t i = 0; i < count; ++i) {
    const DOMNode* attr = attributes->item(i);
    if (attr != nullptr && XMLString::equals(attr->getNodeName(), kNameAttr)) {
      return static_cast<const DOMAttr*>(attr);
    }
  }
  return nullptr;
}

// The `name` attribute of an element child, or null when the child is no
// element or carries none.
const XMLCh* NameOf(const DOMNode* child) {
  const DOMAttr* attr = NameAttr(child);
  return attr != nullptr ? AttrValue(attr) : nullptr;
}

// Whether the child is an element whose `name` attribute equals `msgName`
// as XmlTextEquals() compares them. Most children differ from the name early
// on, in an ASCII character of the attribute's first text node; those are
// told apart from that node alone, since no value that begins with it can
// transcode to `msgName`. The rest are compared on the whole value.
bool NamedAs(const DOMNode* child, const char* msgName) {
  const DOMAttr* attr = NameAttr(child);
  if (attr == nullptr) return false;
  const DOMNode* first = attr->getFirstChild();
  // An entity reference has no node value; a text node always has one.
  const XMLCh* head = first != nullptr ? first->getNodeValue() : nullptr;
  if (head != nullptr && XmlCodePageKeepsAscii()) {
    const unsigned char* expected = reinterpret_cast<const unsigned char*>(msgName);
    const XMLCh* c = head;
    while (*c != 0 && *c < 0x80 && *c == *expected) {
      ++c;
      ++expected;
    }
    if (*c != 0 && *c < 0x80) return false;
    if (*c == 0 && first->getNodeType() == DOMNode::TEXT_NODE &&
        first->getNextSibling() == nullptr) {
      return *expected == '\0';
    }
  }
  return XmlTextEquals(AttrValue(attr), msgName);
}

}  // namespace

namespace catalogue_internal {

const XMLCh* ValueOf(const DOMNode* element) {
  const DOMNode* first = element->getFirstChild();
  return first != nullptr ? first->getNodeValue() : nullptr;
}

}  // namespace catalogue_internal

namespace {

using catalogue_internal::ValueOf;

bool LongerThan(const char* text, std::size_t limit) { return strnlen(text, limit + 1) > limit; }

std::size_t WideLength(const wchar_t* text, std::size_t limit) {
  std::size_t n = 0;
  while (n <= limit && text[n] != L'\0') ++n;
  return n;
}

// The first piece that oSKACommonUtils::split(tagPath, "/") gives (the
// first non-empty text between slashes), or "" when it gives none. Taken in
// place, since the lookups need no other piece: a module name fits a
// string's inline buffer, so nothing is allocated.
std::string FirstPiece(const char* tagPath) {
  const char* start = tagPath;
  while (*start == '/') ++start;
  const char* end = start;
  while (*end != '\0' && *end != '/') ++end;
  return std::string(start, static_cast<std::size_t>(end - start));
}

// Finds the module named by the first piece of `tagPath`, tracing
// `missingFormat` when none is loaded. A path of delimiters only names no
// module and is answered the same way.
const DOM_Document* FindModule(const std::map<std::string, DOM_Document>& modules,
                               const char* tagPath, const char* missingFormat) {
  const std::string moduleName = FirstPiece(tagPath);
  if (!moduleName.empty()) {
    auto found = modules.find(moduleName);
    if (found != modules.end()) return &found->second;
  }
  Trace(TRACE_LEVEL_ERROR, missingFormat, moduleName.c_str());
  return nullptr;
}

// The designated node of `tagPath` in `document`, or null (then `status`
// holds the answer: 5003 for a path not in the document).
DOMNode* Designate(std::string tagPath, const DOM_Document& document, int& status) {
  XMLTagsUtil locator(std::move(tagPath));
  if (locator.validatePath(document) != 0) {
    status = kMsgPathNotFound;
    return nullptr;
  }
  status = kMsgSuccess;
  return locator.getNode();
}

void ReportParseFailure(const std::string& path) {
  std::cout << ("\nFailed to load XML. File: " + path + "\n") << std::flush;
}

// Copies `value` into a new CORBA string in the local code page. ASCII text
// is its own transcoding there and goes straight into the string; any other
// text goes through the transcoder.
char* NarrowCopy(const XMLCh* value) {
  if (value == nullptr) return CORBA::string_dup("");
  if (XmlCodePageKeepsAscii()) {
    std::size_t length = 0;
    while (value[length] != 0 && value[length] < 0x80) ++length;
    if (value[length] == 0) {
      char* copy = CORBA::string_alloc(static_cast<CORBA::ULong>(length));
      for (std::size_t i = 0; i < length; ++i) copy[i] = static_cast<char>(value[i]);
      copy[length] = '\0';
      return copy;
    }
  }
  // Straight into the CORBA string, without a std::string in between: most
  // translated texts take this way.
  char* narrow = XMLString::transcode(value);
  char* copy = CORBA::string_dup(narrow != nullptr ? narrow : "");
  XMLString::release(&narrow);
  return copy;
}

// The work of msgTranslateImpl on a handle of the caller's: msgTranslate
// passes the table's own handle instead of copying it for every lookup.
// Every answer leaves a new string in `text`; the empty string of a failure
// is made only when there is one.
int TranslateIn(const char* tagPath, const char* msgName, CORBA::String_out text,
                const DOM_Document& document) {
  // Reached without msgTranslate's checks only from a derived class.
  if (tagPath == nullptr) {
    text = CORBA::string_dup("");
    return kMsgPathNotFound;
  }

  int status = kMsgSuccess;
  DOMNode* node = Designate(tagPath, document, status);
  if (status != kMsgSuccess) {
    text = CORBA::string_dup("");
    return status;
  }
  if (node == nullptr || node->getChildNodes() == nullptr || msgName == nullptr) {
    text = CORBA::string_dup("");
    return kMsgNotFound;
  }

  // Siblings rather than item(i): the same children in the same order,
  // without walking the list from its start for every index.
  for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    if (!NamedAs(child, msgName)) continue;

    if (!child->hasChildNodes()) {
      text = CORBA::string_dup("");
      return kMsgSuccess;
    }
    try {
      text = NarrowCopy(ValueOf(child));
    } catch (...) {
      text = CORBA::string_dup("");
      return kMsgNotFound;
    }
    return kMsgSuccess;
  }
  text = CORBA::string_dup("");
  return kMsgNotFound;
}

}  // namespace

oSKAMsgImpl::oSKAMsgImpl() = default;

oSKAMsgImpl::~oSKAMsgImpl() = default;

int oSKAMsgImpl::init(const std::string& moduleName, const std::string& path, bool isSync) {
  Guard table(table_mutex_);
  if (!table.locked()) return kMsgFailure;

  auto found = modules_.find(moduleName);
  if (found != modules_.end() && !isSync) {
    Trace(TRACE_LEVEL_INFO, "oSKAMsgImpl::init(): moduleName = %s, path = %s has been loaded",
          moduleName.c_str(), path.c_str());
    return kMsgSuccess;
  }
  Trace(TRACE_LEVEL_INFO, "oSKAMsgImpl::init(): moduleName = %s, path = %s, isSync=%d",
        moduleName.c_str(), path.c_str(), isSync ? 1 : 0);

  DOM_Document document;
  const int result = loadXML(path, document);
  if (result == kMsgSuccess) {
    if (found != modules_.end()) {
      found->second = document;
    } else {
      modules_.emplace(moduleName, document);
    }
  }
  return result;
}

int oSKAMsgImpl::loadXML(const std::string& path, DOM_Document& document) {
  // Xerces-C is set up once per process and never terminated here: a
  // Terminate would pull the library from under documents other threads use.
  if (!XmlPlatformInitialize()) return kMsgLoadFailed;

  if (path.empty()) {
    Trace(TRACE_LEVEL_ERROR, "oSKAMsgImpl::loadXML(): path [%s] is empty", path.c_str());
    return kMsgLoadFailed;
  }
  // A path with a NUL names no file: access() would test the part before it.
  if (path.find('\0') != std::string::npos || OSKA_OS::access(path.c_str(), 0, "UTF-8") != 0) {
    Trace(TRACE_LEVEL_ERROR, "oSKAMsgImpl::loadXML(): path [%s] is not accesable", path.c_str());
    return kMsgLoadFailed;
  }

  try {
    // Read from the very file that access() checked, never a URL it might
    // spell; a directory or anything else that is no regular file fails as
    // a file that does not parse.
    XmlParseError error;
    DOM_Document parsed = ReadXmlFile(path, XmlReadSettings(), error);
    if (!parsed.isNull()) {
      document = parsed;
      return kMsgSuccess;
    }
  } catch (...) {
    // std::bad_alloc and anything else the parse throws: the file did not
    // load.
  }
  ReportParseFailure(path);
  return kMsgLoadFailed;
}

int oSKAMsgImpl::msgTranslate(const char* tagPath, const char* msgName, CORBA::String_out text) {
  if (tagPath == nullptr || msgName == nullptr || *tagPath == '\0' || *msgName == '\0' ||
      LongerThan(tagPath, kMaxArgBytes) || LongerThan(msgName, kMaxArgBytes) ||
      std::strchr(msgName, '/') != nullptr) {
    text = CORBA::string_dup("");
    return kMsgFailure;
  }
  const DOM_Document* document =
      FindModule(modules_, tagPath, "oSKAMsgImpl::msgTranslate:moduleName=%s not load.");
  if (document == nullptr) {
    text = CORBA::string_dup("");
    return kMsgFailure;
  }
  return TranslateIn(tagPath, msgName, text, *document);
}

int oSKAMsgImpl::msgTranslateImpl(const char* tagPath, const char* msgName, CORBA::String_out text,
                                  DOM_Document document) {
  return TranslateIn(tagPath, msgName, text, document);
}

std::string oSKAMsgImpl::getMsg(const std::string& tagPath, const std::string& msgName) {
  Guard lookup(lookup_mutex_);
  if (!lookup.locked()) return msgName;
  Guard table(table_mutex_);
  if (!table.locked()) return msgName;

  CORBA::String_var text;
  if (msgTranslate(tagPath.c_str(), msgName.c_str(), text.out()) != kMsgSuccess) return msgName;
  return std::string(text.in());
}

int oSKAMsgImpl::getMsg(const char* tagPath, const char* msgName, char*& text) {
  Guard lookup(lookup_mutex_);
  if (!lookup.locked()) return kMsgFailure;
  Guard table(table_mutex_);
  if (!table.locked()) return kMsgFailure;
  if (tagPath == nullptr || msgName == nullptr) return kMsgFailure;

  CORBA::String_var found;
  if (msgTranslate(tagPath, msgName, found.out()) != kMsgSuccess) return kMsgFailure;
  const std::size_t length = std::strlen(found.in());
  char* buffer = new char[length + 1];
  std::memcpy(buffer, found.in(), length + 1);
  text = buffer;
  return kMsgSuccess;
}

namespace {

// A new wide buffer holding `narrow` widened; one wide character per byte
// and the terminator is always room enough.
wchar_t* Widen(const char* narrow) {
  std::unique_ptr<wchar_t[]> buffer(new wchar_t[std::strlen(narrow) + 1]);
  oSKACommonUtils::STR2WSTR(narrow, buffer.get());
  return buffer.release();
}

}  // namespace

int oSKAMsgImpl::sgetMsg(const char* tagPath, const char* msgName, wchar_t*& text) {
  Guard lookup(lookup_mutex_);
  if (!lookup.locked()) return kMsgFailure;
  Guard table(table_mutex_);
  if (!table.locked()) return kMsgFailure;

  CORBA::String_var found;
  if (msgTranslate(tagPath, msgName, found.out()) != kMsgSuccess) return kMsgFailure;
  text = Widen(found.in());
  return kMsgSuccess;
}

int oSKAMsgImpl::wgetMsg(const wchar_t* tagPath, const wchar_t* msgName, wchar_t*& text) {
  Guard lookup(lookup_mutex_);
  if (!lookup.locked()) return kMsgFailure;
  Guard table(table_mutex_);
  if (!table.locked()) return kMsgFailure;
  if (tagPath == nullptr || msgName == nullptr) return kMsgFailure;

  const std::size_t pathLength = WideLength(tagPath, kMaxWideChars);
  const std::size_t nameLength = WideLength(msgName, kMaxWideChars);
  if (pathLength > kMaxWideChars || nameLength > kMaxWideChars) return kMsgFailure;

  // Each wide character keeps its low 8 bits; no code-page conversion.
  char narrowPath[kMaxWideChars + 1];
  char narrowName[kMaxWideChars + 1];
  for (std::size_t i = 0; i <= pathLength; ++i) {
    narrowPath[i] = static_cast<char>(static_cast<unsigned long>(tagPath[i]) & 0xFFu);
  }
  for (std::size_t i = 0; i <= nameLength; ++i) {
    narrowName[i] = static_cast<char>(static_cast<unsigned long>(msgName[i]) & 0xFFu);
  }

  CORBA::String_var found;
  if (msgTranslate(narrowPath, narrowName, found.out()) != kMsgSuccess) return kMsgFailure;
  text = Widen(found.in());
  return kMsgSuccess;
}

int oSKAMsgImpl::getMsgSeq(const std::string& tagPath, ParamList*& list) {
  Guard lookup(lookup_mutex_);
  if (!lookup.locked()) return kMsgFailure;
  Guard table(table_mutex_);
  if (!table.locked()) return kMsgFailure;

  list = new ParamList();
  ParamList& params = *list;
  if (tagPath.empty()) return kMsgFailure;

  const DOM_Document* document =
      FindModule(modules_, tagPath.c_str(), "oSKAMsgImpl::getMsgSeq:moduleName=%s not load.");
  if (document == nullptr) return kMsgFailure;

  int status = kMsgSuccess;
  DOMNode* node = Designate(tagPath, *document, status);
  if (status != kMsgSuccess) return status;
  if (node == nullptr || !node->hasChildNodes()) return kMsgFailure;

  // A `param` element with a name is a parameter.
  auto nameOfParam = [](const DOMNode* child) -> const XMLCh* {
    if (child->getNodeType() != DOMNode::ELEMENT_NODE) return nullptr;
    if (!XMLString::equals(child->getNodeName(), kParamTag)) return nullptr;
    return NameOf(child);
  };
  // The list grows by one per parameter; sized for all of them first, it
  // never copies the entries made so far (each copy duplicates two strings).
  CORBA::ULong total = 0;
  for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    if (nameOfParam(child) != nullptr) ++total;
  }
  if (total > 0) params.replace(total, 0, ParamList::allocbuf(total), true);

  CORBA::ULong count = 0;
  for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    const XMLCh* name = nameOfParam(child);
    if (name == nullptr) continue;

    params.length(count + 1);
    params[count].name = NarrowCopy(name);
    params[count].value = NarrowCopy(ValueOf(child));
    ++count;
  }
  return kMsgSuccess;
}

int oSKAMsgImpl::getMsgGroups(const std::string& tagPath, StringSeq_out groups) {
  Guard lookup(lookup_mutex_);
  // The caller receives a sequence on every result.
  groups = new StringSeq();
  StringSeq& names = *groups.ptr();
  names.length(0);
  if (!lookup.locked()) return kMsgFailure;
  Guard table(table_mutex_);
  if (!table.locked()) return kMsgFailure;
  if (tagPath.empty()) return kMsgFailure;

  const DOM_Document* document =
      FindModule(modules_, tagPath.c_str(), "oSKAMsgImpl::getMsgGroups:moduleName=%s not load.");
  if (document == nullptr) return kMsgFailure;

  int status = kMsgSuccess;
  DOMNode* node = Designate(tagPath, *document, status);
  if (status != kMsgSuccess) return status;
  if (node == nullptr || !node->hasChildNodes()) return kMsgFailure;

  // Every named element but a `param` one is a group.
  auto nameOfGroup = [](const DOMNode* child) -> const XMLCh* {
    if (child->getNodeType() != DOMNode::ELEMENT_NODE) return nullptr;
    if (XMLString::equals(child->getNodeName(), kParamTag)) return nullptr;
    return NameOf(child);
  };
  // A string sequence grows to exactly the length asked for, so growing it
  // by one per group would copy the whole list each time: size it first.
  CORBA::ULong total = 0;
  for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    if (nameOfGroup(child) != nullptr) ++total;
  }
  if (total > 0) names.replace(total, 0, StringSeq::allocbuf(total), true);

  CORBA::ULong count = 0;
  for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    const XMLCh* name = nameOfGroup(child);
    if (name == nullptr) continue;

    names.length(count + 1);
    names[count] = NarrowCopy(name);
    ++count;
  }
  return kMsgSuccess;
}

}  // namespace oSKAcommon
