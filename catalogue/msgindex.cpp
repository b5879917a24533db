// The message document's readers shared by the walk and the index, and the
// index build.
#include "catalogue/msgindex.h"

#include <langinfo.h>

#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUniDefs.hpp>

#include "platform/commutil.h"
#include "platform/xmlplatform.h"

namespace oSKAcommon {
namespace msg_internal {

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

// --- The index -----------------------------------------------------------

namespace {

constexpr MsgIndex::NodeId kNoNode = MsgIndex::kNone;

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

// Appends `narrow` widened as oSKACommonUtils::STR2WSTR widens it under a
// UTF-8 locale, for the common case only: valid UTF-8 of characters below
// U+10000 (no surrogate) decodes to its code points. False for any other
// text, which is left to STR2WSTR (`out` then holds a part to drop).
bool WidenUtf8(std::string_view narrow, std::u16string& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(narrow.data());
  const std::size_t n = narrow.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned c = s[i];
    if (c < 0x80) {
      out.push_back(static_cast<char16_t>(c));
      ++i;
    } else if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
      out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F)));
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 &&
               (s[i + 2] & 0xC0) == 0x80) {
      const unsigned cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
      out.push_back(static_cast<char16_t>(cp));
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

std::string CurrentCodeset() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr ? codeset : "";
}

}  // namespace

std::size_t MsgIndex::StepHash::operator()(const StepKey& k) const {
  return (*this)(StepProbe{k.parent, std::string_view(*arena).substr(k.key.offset, k.key.length)});
}

// Debian's abseil has a string_view of its own: hashed as such, a key costs
// a third of what a std::string_view costs, which it hashes through
// std::hash.
std::size_t MsgIndex::StepHash::operator()(const StepProbe& k) const {
  return absl::Hash<std::pair<std::uint32_t, absl::string_view>>()(
      std::make_pair(k.parent, absl::string_view(k.key.data(), k.key.size())));
}

MsgIndex::StepProbe MsgIndex::StepEq::probe(const StepKey& k) const {
  return StepProbe{k.parent, std::string_view(*arena).substr(k.key.offset, k.key.length)};
}

class MsgIndex::Builder {
 public:
  explicit Builder(MsgIndex& index) : index_(index) {}

  void build(DOMNode* root) {
    queue_.push_back({root, newNode(root), kNoNode, Text{}, true});
    std::string key;
    for (std::size_t next = 0; next < queue_.size(); ++next) {
      // A copy: the queue grows below.
      const Pending current = queue_[next];
      const NodeId id = current.id;
      bool hasElementChild = false;
      const std::uint32_t firstParam = Count(index_.params_.size());
      const std::uint32_t firstGroup = Count(index_.groups_.size());
      for (DOMNode* child = current.element->getFirstChild(); child != nullptr;
           child = child->getNextSibling()) {
        if (child->getNodeType() != DOMNode::ELEMENT_NODE) continue;
        hasElementChild = true;
        // An element is met only here, under its one parent: its record is
        // made the first time a table names it, and it is queued at most once.
        NodeId childId = kNoNode;
        auto idOfChild = [&] {
          if (childId == kNoNode) childId = newNode(child);
          return childId;
        };
        bool queued = false;

        const XMLCh* name = NameOf(child);
        if (name != nullptr) {
          const Text msgKey = add(Narrowed(name));
          Targets& byMessage = targetsFor(id, msgKey);
          if (byMessage.message == kNoNode) byMessage.message = idOfChild();
          if (IsParamElement(child)) {
            index_.params_.push_back({msgKey, add(Narrowed(ValueOf(child)))});
          } else {
            index_.groups_.push_back(msgKey);
          }
          if (StepKeyOf(name, key)) {
            Targets& byName = targetsFor(id, key);
            if (byName.byName == kNoNode) {
              byName.byName = idOfChild();
              enqueue(child, byName.byName, next, &key);
              queued = true;
            }
          }
        }
        if (StepKeyOf(child->getNodeName(), key)) {
          Targets& byElement = targetsFor(id, key);
          if (byElement.byElementName == kNoNode) {
            byElement.byElementName = idOfChild();
            if (!queued) enqueue(child, byElement.byElementName, next, nullptr);
          }
        }
      }
      Node& node = index_.nodes_[id];
      node.hasChildNodes = current.element->hasChildNodes();
      node.firstParam = firstParam;
      node.paramCount = Count(index_.params_.size()) - firstParam;
      node.firstGroup = firstGroup;
      node.groupCount = Count(index_.groups_.size()) - firstGroup;
      if (hasElementChild && current.canonical) index_.paths_.emplace(pathOf(next), id);
    }
  }

 private:
  static std::uint32_t Count(std::size_t n) {
    if (n >= kNoNode) throw std::length_error("message index too large");
    return static_cast<std::uint32_t>(n);
  }

  struct Pending {
    DOMNode* element;
    NodeId id;
    std::size_t parent;  // in queue_
    Text key;            // the `name` step from the parent
    bool canonical;      // reached from the root by `name` steps only
  };

  // Queues a node that a step reaches. `key` is the `name` step that
  // reached it, or null for an element-name step.
  void enqueue(DOMNode* child, NodeId id, std::size_t parent, const std::string* key) {
    const bool canonical =
        queue_[parent].canonical && key != nullptr && key->find('/') == std::string::npos;
    queue_.push_back({child, id, parent, canonical ? add(*key) : Text{}, canonical});
  }

  // The canonical path of a queued node ("" for the root).
  std::string pathOf(std::size_t pending) const {
    std::vector<std::string_view> steps;
    for (std::size_t at = pending; at != 0; at = queue_[at].parent) {
      steps.push_back(index_.view(queue_[at].key));
    }
    std::string path;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
      if (!path.empty()) path.push_back('/');
      path.append(step->data(), step->size());
    }
    return path;
  }

  // A new record for an element, with its text, and its id.
  NodeId newNode(DOMNode* element) {
    const NodeId id = Count(index_.nodes_.size());
    Node node;
    const std::string text = Narrowed(ValueOf(element));
    node.text = add(text);
    node.wideText.offset = Count(index_.wide_.size());
    if (utf8_ && WidenUtf8(text, index_.wide_)) {
      node.wideText.length = Count(index_.wide_.size()) - node.wideText.offset;
    } else {
      index_.wide_.resize(node.wideText.offset);
      const std::wstring wide = oSKACommonUtils::STR2WSTR(text);
      bool fits = true;
      for (wchar_t c : wide) {
        if (static_cast<unsigned long>(c) > 0xFFFFu) fits = false;
      }
      if (fits) {
        node.wideText.length = Count(wide.size());
        for (wchar_t c : wide) index_.wide_.push_back(static_cast<char16_t>(c));
      } else {
        node.wideText.offset = kNoNode;
      }
    }
    index_.nodes_.push_back(node);
    return id;
  }

  Text add(const std::string& text) {
    Text added{Count(index_.narrow_.size()), Count(text.size())};
    index_.narrow_.append(text);
    index_.narrow_.push_back('\0');
    Count(index_.narrow_.size());
    return added;
  }

  Targets& targetsFor(NodeId parent, const std::string& key) {
    auto found = index_.steps_.find(StepProbe{parent, key});
    if (found != index_.steps_.end()) return found->second;
    return index_.steps_.emplace(StepKey{parent, add(key)}, Targets{}).first->second;
  }

  Targets& targetsFor(NodeId parent, Text key) {
    auto found = index_.steps_.find(StepProbe{parent, index_.view(key)});
    if (found != index_.steps_.end()) return found->second;
    return index_.steps_.emplace(StepKey{parent, key}, Targets{}).first->second;
  }

  MsgIndex& index_;
  // Texts are widened under the code set the index records.
  const bool utf8_ = index_.codeset_ == "UTF-8";
  std::vector<Pending> queue_;
};

MsgIndex::MsgIndex(const DOM_Document& document)
    : document_(document),
      codeset_(CurrentCodeset()),
      steps_(0, StepHash{&narrow_}, StepEq{&narrow_}) {
  DOMNode* root = document.get()->getDocumentElement();
  if (root == nullptr) throw std::length_error("message document without a root");
  Builder(*this).build(root);
  narrow_.shrink_to_fit();
  wide_.shrink_to_fit();
  nodes_.shrink_to_fit();
  params_.shrink_to_fit();
  groups_.shrink_to_fit();
}

const MsgIndex::Targets* MsgIndex::targets(NodeId node, std::string_view key) const {
  auto found = steps_.find(StepProbe{node, key});
  return found != steps_.end() ? &found->second : nullptr;
}

MsgIndex::NodeId MsgIndex::step(NodeId node, std::string_view segment) const {
  const Targets* found = targets(node, segment);
  if (found == nullptr) return kNone;
  return found->byName != kNone ? found->byName : found->byElementName;
}

MsgIndex::NodeId MsgIndex::designate(std::string_view tagPath) const {
  // The first piece stands for the root element, whatever it says.
  std::size_t pos = tagPath.find_first_not_of('/');
  if (pos == std::string_view::npos) return kNone;
  pos = tagPath.find('/', pos);
  if (pos == std::string_view::npos) return 0;
  std::string_view rest = tagPath.substr(pos + 1);

  // A canonical spelling ("a/b", no empty piece) is one probe when it names
  // an inner node, two when its last step reaches a leaf.
  if (!rest.empty() && rest.front() != '/' && rest.back() != '/' &&
      rest.find("//") == std::string_view::npos) {
    auto found = paths_.find(absl::string_view(rest.data(), rest.size()));
    if (found != paths_.end()) return found->second;
    const std::size_t last = rest.rfind('/');
    if (last == std::string_view::npos) return step(0, rest);
    found = paths_.find(absl::string_view(rest.data(), last));
    if (found != paths_.end()) return step(found->second, rest.substr(last + 1));
  }

  NodeId node = 0;
  while (!rest.empty()) {
    const std::size_t end = rest.find('/');
    const std::string_view segment = rest.substr(0, end);
    if (!segment.empty()) {
      node = step(node, segment);
      if (node == kNone) return kNone;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return node;
}

MsgIndex::NodeId MsgIndex::message(NodeId node, std::string_view msgName) const {
  const Targets* found = targets(node, msgName);
  return found != nullptr ? found->message : kNone;
}

bool MsgIndex::hasChildNodes(NodeId node) const { return nodes_[node].hasChildNodes; }

std::string_view MsgIndex::text(NodeId node) const { return view(nodes_[node].text); }

wchar_t* MsgIndex::newWideText(NodeId node) const {
  const Node& record = nodes_[node];
  const char* codeset = nl_langinfo(CODESET);
  if (record.wideText.offset == kNone || codeset == nullptr ||
      std::strcmp(codeset, codeset_.c_str()) != 0) {
    const std::string_view narrow = view(record.text);
    std::unique_ptr<wchar_t[]> buffer(new wchar_t[narrow.size() + 1]);
    oSKACommonUtils::STR2WSTR(narrow.data(), buffer.get());
    return buffer.release();
  }
  wchar_t* buffer = new wchar_t[record.wideText.length + 1];
  const char16_t* source = wide_.data() + record.wideText.offset;
  for (std::uint32_t i = 0; i < record.wideText.length; ++i) buffer[i] = source[i];
  buffer[record.wideText.length] = L'\0';
  return buffer;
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
  const Node& record = nodes_[node];
  if (record.paramCount == 0) return;
  list.replace(record.paramCount, 0, ParamList::allocbuf(record.paramCount), true);
  list.length(record.paramCount);
  for (std::uint32_t i = 0; i < record.paramCount; ++i) {
    const Param& param = params_[record.firstParam + i];
    list[i].name = CorbaCopy(view(param.name));
    list[i].value = CorbaCopy(view(param.value));
  }
}

void MsgIndex::groups(NodeId node, StringSeq& names) const {
  const Node& record = nodes_[node];
  if (record.groupCount == 0) return;
  names.replace(record.groupCount, 0, StringSeq::allocbuf(record.groupCount), true);
  names.length(record.groupCount);
  for (std::uint32_t i = 0; i < record.groupCount; ++i) {
    names[i] = CorbaCopy(view(groups_[record.firstGroup + i]));
  }
}

std::size_t MsgIndex::memoryUsed() const {
  return sizeof(*this) + narrow_.capacity() + wide_.capacity() * sizeof(char16_t) +
         nodes_.capacity() * sizeof(Node) + params_.capacity() * sizeof(Param) +
         groups_.capacity() * sizeof(Text) +
         steps_.capacity() * (sizeof(std::pair<StepKey, Targets>) + 1) +
         paths_.capacity() * (sizeof(std::pair<std::string, NodeId>) + 1);
}

}  // namespace msg_internal

namespace catalogue_internal {

const XMLCh* ValueOf(const xercesc::DOMNode* element) {
  const xercesc::DOMNode* first = element->getFirstChild();
  return first != nullptr ? first->getNodeValue() : nullptr;
}

}  // namespace catalogue_internal
}  // namespace oSKAcommon
