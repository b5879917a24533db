// The message document's readers shared by the walk and the index, and the
// index's lookups. The build is in msgindex_build.cpp, the checks of a block
// from a file in msgindex_open.cpp, the block's layout in msgblock.h.
#include "catalogue/msgindex.h"

#include <langinfo.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUniDefs.hpp>

#include "catalogue/msgblock.h"
#include "catalogue/msglimits.h"
#include "platform/commutil.h"
#include "platform/xmlplatform.h"

namespace oSKAcommon {
namespace catalogue_internal {

namespace {

using xercesc::DOMAttr;
using xercesc::DOMNode;
using xercesc::XMLString;

const XMLCh kNameAttr[] = {xercesc::chLatin_n, xercesc::chLatin_a, xercesc::chLatin_m,
                           xercesc::chLatin_e, xercesc::chNull};
const XMLCh kParamTag[] = {xercesc::chLatin_p, xercesc::chLatin_a, xercesc::chLatin_r,
                           xercesc::chLatin_a, xercesc::chLatin_m, xercesc::chNull};

// The length of `value` when it is all ASCII and the local code page keeps
// ASCII (then it is its own transcoding), else npos.
std::size_t AsciiLength(const XMLCh* value) {
  if (!XmlCodePageKeepsAscii()) return std::string::npos;
  std::size_t length = 0;
  while (value[length] != 0 && value[length] < 0x80) ++length;
  return value[length] == 0 ? length : std::string::npos;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool IsAscii(const XMLCh* text) {
  for (; *text != 0; ++text) {
    if (*text >= 0x80) return false;
  }
  return true;
}

}  // namespace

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

// The attribute map is scanned in place: names are unique within an
// element, so this finds what getAttributeNode() finds, with a third of the
// calls into the DOM.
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

const XMLCh* NameOf(const DOMNode* child) {
  const DOMAttr* attr = NameAttr(child);
  return attr != nullptr ? AttrValue(attr) : nullptr;
}

// Most children differ from the name early on, in an ASCII character of the
// attribute's first text node; those are told apart from that node alone,
// since no value that begins with it can transcode to `msgName`. The rest
// are compared on the whole value.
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

bool IsParamElement(const DOMNode* node) {
  return node->getNodeType() == DOMNode::ELEMENT_NODE &&
         XMLString::equals(node->getNodeName(), kParamTag);
}

// ASCII text is its own transcoding and goes straight into the string; any
// other text goes through the transcoder.
char* NarrowCopy(const XMLCh* value) {
  if (value == nullptr) return CORBA::string_dup("");
  const std::size_t length = AsciiLength(value);
  if (length != std::string::npos) {
    char* copy = CORBA::string_alloc(static_cast<CORBA::ULong>(length));
    for (std::size_t i = 0; i < length; ++i) copy[i] = static_cast<char>(value[i]);
    copy[length] = '\0';
    return copy;
  }
  // Straight into the CORBA string, without a std::string in between: most
  // translated texts take this way.
  char* narrow = XMLString::transcode(value);
  char* copy = CORBA::string_dup(narrow != nullptr ? narrow : "");
  XMLString::release(&narrow);
  return copy;
}

std::string Narrowed(const XMLCh* value) {
  if (value == nullptr) return std::string();
  const std::size_t length = AsciiLength(value);
  if (length != std::string::npos) return std::string(value, value + length);
  return NarrowXmlText(value);
}

std::string ProcessCodeset() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr ? codeset : "";
}

// The key under which the locator's step finds `text` (a `name` value or an
// element name): the step compares an ASCII segment with ASCII text
// character by character, and a segment with other bytes with the
// transcoding of text that has other characters. So ASCII text is found
// under its own bytes, other text under its transcoding when that has other
// bytes, and under no key otherwise. Empty text is never found: a segment is
// never empty.
bool StepKeyOf(const XMLCh* text, std::string& key) {
  if (text == nullptr || *text == 0) return false;
  if (IsAscii(text)) {
    key.assign(text, text + XMLString::stringLen(text));
    return true;
  }
  key = Narrowed(text);
  return !IsAscii(key);
}

// --- The lookups ----------------------------------------------------------

using namespace block;  // the layout of the block

namespace {

// Appends `narrow` widened as oSKACommonUtils::STR2WSTR widens it under a
// UTF-8 locale, for the common case only: valid UTF-8 of characters below
// U+10000 (no surrogate) decodes to its code points. False for any other
// text, which is left to STR2WSTR (`out` then holds a part to drop).
bool WidenUtf8(std::string_view narrow, wchar_t* out) {
  const auto* s = reinterpret_cast<const unsigned char*>(narrow.data());
  const std::size_t n = narrow.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned c = s[i];
#if defined(__SSE2__)
    // Runs of ASCII, most of a translation's bytes, 16 at a time.
    static_assert(sizeof(wchar_t) == 4, "wchar_t holds 32 bits");
    if (c < 0x80 && i + 16 <= n) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      if (_mm_movemask_epi8(bytes) == 0) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i low = _mm_unpacklo_epi8(bytes, zero);
        const __m128i high = _mm_unpackhi_epi8(bytes, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(low, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(low, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpacklo_epi16(high, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm_unpackhi_epi16(high, zero));
        out += 16;
        i += 16;
        continue;
      }
    }
#endif
    if (c < 0x80) {
      *out++ = static_cast<wchar_t>(c);
      ++i;
    } else if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
      *out++ = static_cast<wchar_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 &&
               (s[i + 2] & 0xC0) == 0x80) {
      const unsigned cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
      *out++ = static_cast<wchar_t>(cp);
      i += 3;
    } else {
      return false;
    }
  }
  *out = L'\0';
  return true;
}

// The path below the root of a tag path ("" for the root itself), or false
// when the path names no node. As designate() reads it.
bool RestOf(std::string_view tagPath, std::string_view& rest) {
  std::size_t pos = tagPath.find_first_not_of('/');
  if (pos == std::string_view::npos) return false;
  pos = tagPath.find('/', pos);
  rest = pos == std::string_view::npos ? std::string_view() : tagPath.substr(pos + 1);
  return true;
}

// Whether `rest` is spelt canonically: no empty piece.
bool Canonical(std::string_view rest) {
  return rest.empty() ||
         (rest.front() != '/' && rest.back() != '/' && rest.find("//") == std::string_view::npos);
}

}  // namespace

std::string_view MsgIndex::view(const Text& text) const {
  return std::string_view(reinterpret_cast<const char*>(base_) + text.offset, text.length);
}

const MsgIndex::Node& MsgIndex::nodeAt(NodeId id) const {
  return reinterpret_cast<const Node*>(base_ + layout_->nodes)[id];
}

const MsgIndex::StepRecord* MsgIndex::targets(NodeId node, std::string_view key) const {
  return Probe<StepRecord>(base_, layout_->steps, StepHashOf(node, key), [&](const StepRecord* r) {
    return r->parent == node && r->keyLength == key.size() &&
           std::memcmp(KeyOf(r), key.data(), key.size()) == 0;
  });
}

MsgIndex::NodeId MsgIndex::step(NodeId node, std::string_view segment) const {
  const StepRecord* found = targets(node, segment);
  if (found == nullptr) return kNone;
  return found->byName != kNone ? found->byName : found->byElementName;
}

MsgIndex::NodeId MsgIndex::pathNode(std::string_view path) const {
  const PathRecord* found =
      Probe<PathRecord>(base_, layout_->paths, KeyHashOf(path), [&](const PathRecord* r) {
        return r->keyLength == path.size() && std::memcmp(KeyOf(r), path.data(), path.size()) == 0;
      });
  return found != nullptr ? found->node : kNone;
}

std::vector<std::pair<std::string, MsgIndex::NodeId>> MsgIndex::canonicalPaths() const {
  std::vector<std::pair<std::string, NodeId>> paths;
  const Slot* slots = reinterpret_cast<const Slot*>(base_ + layout_->paths.slots);
  for (std::uint32_t i = 0; i < layout_->paths.slotCount; ++i) {
    if (slots[i].record == kNone) continue;
    const PathRecord* r = reinterpret_cast<const PathRecord*>(base_ + slots[i].record);
    paths.emplace_back(std::string(KeyOf(r), r->keyLength), r->node);
  }
  return paths;
}

MsgIndex::NodeId MsgIndex::designate(std::string_view tagPath) const {
  // The first piece stands for the root element, whatever it says.
  std::string_view rest;
  if (!RestOf(tagPath, rest)) return kNone;
  if (rest.empty()) return 0;

  // A canonical spelling ("a/b", no empty piece) is one probe when it names
  // an inner node, two when its last step reaches a leaf.
  if (Canonical(rest) && rest.find('\0') == std::string_view::npos) {
    NodeId found = pathNode(rest);
    if (found != kNone) return found;
    const std::size_t last = rest.rfind('/');
    if (last == std::string_view::npos) return step(0, rest);
    found = pathNode(rest.substr(0, last));
    if (found != kNone) return step(found, rest.substr(last + 1));
  }

  NodeId node = 0;
  while (!rest.empty()) {
    const std::size_t end = rest.find('/');
    const std::string_view segment = rest.substr(0, end);
    if (!segment.empty()) {
      // Compared up to its first NUL, as the locator compares it.
      node = step(node, segment.substr(0, segment.find('\0')));
      if (node == kNone) return kNone;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return node;
}

MsgIndex::NodeId MsgIndex::message(NodeId node, std::string_view msgName) const {
  const StepRecord* found = targets(node, msgName);
  return found != nullptr ? found->message : kNone;
}

MsgIndex::Lookup MsgIndex::find(std::string_view tagPath, std::string_view msgName,
                                Hit& hit) const {
  std::string_view rest;
  if (!RestOf(tagPath, rest)) return Lookup::kNoPath;
  if (Canonical(rest) && rest.size() + 1 + msgName.size() <= kMaxMessageKey) {
    // The key "a/b/name" ("name" at the root), hashed once.
    char key[kMaxMessageKey];
    std::size_t length = rest.size();
    if (length != 0) {
      std::memcpy(key, rest.data(), length);
      key[length++] = '/';
    }
    std::memcpy(key + length, msgName.data(), msgName.size());
    length += msgName.size();
    const MessageRecord* found = Probe<MessageRecord>(
        base_, layout_->messages, XXH3_64bits(key, length), [&](const MessageRecord* r) {
          return r->keyLength == length && std::memcmp(KeyOf(r), key, length) == 0;
        });
    if (found != nullptr) {
      hit.node = found->node;
      hit.text = std::string_view(KeyOf(found) + found->keyLength, found->textLength);
      return Lookup::kFound;
    }
  }
  // Any other spelling, and a miss, through the steps.
  const NodeId node = designate(tagPath);
  if (node == kNone) return Lookup::kNoPath;
  const NodeId found = message(node, msgName);
  if (found == kNone) return Lookup::kNoMessage;
  hit.node = found;
  hit.text = text(found);
  return Lookup::kFound;
}

bool MsgIndex::hasChildNodes(NodeId node) const {
  return (nodeAt(node).flags & Node::kHasChildNodes) != 0;
}

std::string_view MsgIndex::text(NodeId node) const { return view(nodeAt(node).text); }

wchar_t* MsgIndex::newWideText(NodeId node) const {
  const std::string_view narrow = text(node);
  std::unique_ptr<wchar_t[]> buffer(new wchar_t[narrow.size() + 1]);
  // Under UTF-8 most texts decode straight into the buffer; any other text
  // and any other code set go through STR2WSTR, as the walk's callers widen.
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0 ||
      !WidenUtf8(narrow, buffer.get())) {
    // STR2WSTR reads up to a NUL.
    oSKACommonUtils::STR2WSTR(std::string(narrow).c_str(), buffer.get());
  }
  return buffer.release();
}

namespace {

char* CorbaCopy(std::string_view text) {
  char* copy = CORBA::string_alloc(static_cast<CORBA::ULong>(text.size()));
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

}  // namespace

void MsgIndex::params(NodeId node, ParamList& list) const {
  const Node& record = nodeAt(node);
  if (record.paramCount == 0) return;
  const Param* params = reinterpret_cast<const Param*>(base_ + layout_->params);
  list.replace(record.paramCount, 0, ParamList::allocbuf(record.paramCount), true);
  list.length(record.paramCount);
  for (std::uint32_t i = 0; i < record.paramCount; ++i) {
    const Param& param = params[record.firstParam + i];
    list[i].name = CorbaCopy(view(param.name));
    list[i].value = CorbaCopy(view(param.value));
  }
}

void MsgIndex::groups(NodeId node, StringSeq& names) const {
  const Node& record = nodeAt(node);
  if (record.groupCount == 0) return;
  const Text* groups = reinterpret_cast<const Text*>(base_ + layout_->groups);
  names.replace(record.groupCount, 0, StringSeq::allocbuf(record.groupCount), true);
  names.length(record.groupCount);
  for (std::uint32_t i = 0; i < record.groupCount; ++i) {
    names[i] = CorbaCopy(view(groups[record.firstGroup + i]));
  }
}

std::size_t MsgIndex::memoryUsed() const {
  return sizeof(*this) + codeset_.capacity() + (heap_ ? size_ : 0);
}

}  // namespace catalogue_internal

namespace catalogue_internal {

const XMLCh* ValueOf(const xercesc::DOMNode* element) {
  const xercesc::DOMNode* first = element->getFirstChild();
  return first != nullptr ? first->getNodeValue() : nullptr;
}

}  // namespace catalogue_internal
}  // namespace oSKAcommon
