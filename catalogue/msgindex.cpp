// The message document's readers shared by the walk and the index, and the
// index build.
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

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>
#define XXH_INLINE_ALL
#include <xxhash.h>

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

std::uint32_t Count(std::size_t n) {
  if (n >= kNoNode) throw std::length_error("message index too large");
  return static_cast<std::uint32_t>(n);
}

// The hashes of the block's tables. They are part of the compiled format,
// so they never depend on the process.
std::uint64_t StepHashOf(MsgIndex::NodeId parent, std::string_view key) {
  return XXH3_64bits_withSeed(key.data(), key.size(), parent);
}
std::uint64_t KeyHashOf(std::string_view key) { return XXH3_64bits(key.data(), key.size()); }

// The longest message key the one-probe table is asked for: a tag path and
// a message name within the argument limits, and the slash between them.
constexpr std::size_t kMaxMessageKey = 2 * kMaxArgBytes + 1;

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

// --- The block ---------------------------------------------------------------
//
// Every part is an array of 32-bit words in the byte order of the machine
// that made it, at a 4-byte aligned offset from the block's start. A text is
// an offset and a length; the byte after it is a NUL. A table is an array of
// 2^k slots, each a tag (the hash's high 32 bits) and the offset of its
// record (kNone for an empty slot), probed linearly from hash mod 2^k; at
// least one slot is empty.

struct MsgIndex::Text {
  std::uint32_t offset;
  std::uint32_t length;
};

struct MsgIndex::Node {
  static constexpr std::uint32_t kHasChildNodes = 1;
  Text text;
  std::uint32_t firstParam;
  std::uint32_t paramCount;
  std::uint32_t firstGroup;
  std::uint32_t groupCount;
  std::uint32_t flags;
};

namespace {

struct Param {
  MsgIndex::Text name;
  MsgIndex::Text value;
};

struct Slot {
  std::uint32_t tag;
  std::uint32_t record;
};

struct TableLayout {
  std::uint32_t slotCount;
  std::uint32_t slots;
  std::uint32_t records;
  std::uint32_t recordsSize;
};

// A canonical path's record: the node, the key's length, the key.
struct PathRecord {
  std::uint32_t node;
  std::uint32_t keyLength;
};

// A message's record, keyed by its node's canonical path and its name
// ("a/b/name", "name" below the root): the message, the key's length, the
// text's length, the key, the text and a NUL. The message's node points at
// the same text, which is kept once.
struct MessageRecord {
  std::uint32_t node;
  std::uint32_t keyLength;
  std::uint32_t textLength;
};

constexpr std::uint32_t kBlockMagic = 0x5844494Du;  // "MIDX" read little-endian

}  // namespace

// The children of one node under one key: the first whose `name` a message
// lookup matches, the first a locator step reaches by `name`, the first it
// reaches by element name. The key follows.
struct MsgIndex::StepRecord {
  std::uint32_t parent;
  std::uint32_t keyLength;
  NodeId message;
  NodeId byName;
  NodeId byElementName;
};

struct MsgIndex::Layout {
  std::uint32_t magic;
  std::uint32_t size;
  std::uint32_t nodeCount;
  std::uint32_t nodes;
  std::uint32_t paramCount;
  std::uint32_t params;
  std::uint32_t groupCount;
  std::uint32_t groups;
  TableLayout steps;
  TableLayout paths;
  TableLayout messages;
};

namespace {

template <typename Record>
const char* KeyOf(const Record* record) {
  return reinterpret_cast<const char*>(record + 1);
}

// Probes `table` of the block at `base` for `hash`; `matches(record)` tells
// the record sought. Null when no record matches.
template <typename Record, typename Matches>
const Record* Probe(const unsigned char* base, const TableLayout& table, std::uint64_t hash,
                    Matches matches) {
  const Slot* slots = reinterpret_cast<const Slot*>(base + table.slots);
  const std::uint32_t mask = table.slotCount - 1;
  const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32);
  for (std::uint32_t at = static_cast<std::uint32_t>(hash) & mask;; at = (at + 1) & mask) {
    const Slot slot = slots[at];
    if (slot.record == kNoNode) return nullptr;
    if (slot.tag != tag) continue;
    const Record* record = reinterpret_cast<const Record*>(base + slot.record);
    if (matches(record)) return record;
  }
}

std::size_t Aligned(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// --- The build ---------------------------------------------------------------

// The index as the document walk finds it, in growable parts; the block is
// laid out from it.
struct Draft {
  struct Text {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  struct Node {
    Text text;
    std::uint32_t firstParam = 0;
    std::uint32_t paramCount = 0;
    std::uint32_t firstGroup = 0;
    std::uint32_t groupCount = 0;
    bool hasChildNodes = false;
  };
  struct Step {
    MsgIndex::NodeId parent;
    Text key;
    MsgIndex::NodeId message = kNoNode;
    MsgIndex::NodeId byName = kNoNode;
    MsgIndex::NodeId byElementName = kNoNode;
  };
  struct StepKey {
    MsgIndex::NodeId parent;
    Text key;
  };
  struct StepProbe {
    MsgIndex::NodeId parent;
    std::string_view key;
  };
  struct StepHash {
    using is_transparent = void;
    const std::string* arena;
    std::size_t operator()(const StepKey& k) const {
      return (*this)(
          StepProbe{k.parent, std::string_view(*arena).substr(k.key.offset, k.key.length)});
    }
    // Debian's abseil has a string_view of its own: hashed as such, a key
    // costs a third of what a std::string_view costs.
    std::size_t operator()(const StepProbe& k) const {
      return absl::Hash<std::pair<std::uint32_t, absl::string_view>>()(
          std::make_pair(k.parent, absl::string_view(k.key.data(), k.key.size())));
    }
  };
  struct StepEq {
    using is_transparent = void;
    const std::string* arena;
    StepProbe probe(const StepKey& k) const {
      return StepProbe{k.parent, std::string_view(*arena).substr(k.key.offset, k.key.length)};
    }
    static StepProbe probe(const StepProbe& k) { return k; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      const StepProbe pa = probe(a), pb = probe(b);
      return pa.parent == pb.parent && pa.key == pb.key;
    }
  };

  Draft() : stepIndex(0, StepHash{&narrow}, StepEq{&narrow}) {}

  std::string_view view(Text text) const {
    return std::string_view(narrow).substr(text.offset, text.length);
  }

  // Every text, each followed by a NUL.
  std::string narrow;
  std::vector<Node> nodes;
  std::vector<std::pair<Text, Text>> params;
  std::vector<Text> groups;
  // In the order the walk meets them, so that a compiled file is the same
  // on every run.
  std::vector<Step> steps;
  absl::flat_hash_map<StepKey, std::uint32_t, StepHash, StepEq> stepIndex;
  // The canonical paths below the root ("a/b": `name` steps only) of the
  // nodes that have element children, in the order met.
  std::vector<std::pair<Text, MsgIndex::NodeId>> paths;
};

class Builder {
 public:
  using NodeId = MsgIndex::NodeId;
  using Text = Draft::Text;

  // With `elements`, the element of each node id goes there.
  explicit Builder(Draft& draft, std::vector<const DOMNode*>* elements = nullptr)
      : draft_(draft), elements_(elements) {}

  void build(DOMNode* root) {
    queue_.push_back({root, newNode(root), kNoNode, Text{}, true});
    std::string key;
    for (std::size_t next = 0; next < queue_.size(); ++next) {
      // A copy: the queue grows below.
      const Pending current = queue_[next];
      const NodeId id = current.id;
      bool hasElementChild = false;
      const std::uint32_t firstParam = Count(draft_.params.size());
      const std::uint32_t firstGroup = Count(draft_.groups.size());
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
          Draft::Step& byMessage = stepFor(id, msgKey);
          if (byMessage.message == kNoNode) byMessage.message = idOfChild();
          if (IsParamElement(child)) {
            draft_.params.push_back({msgKey, add(Narrowed(ValueOf(child)))});
          } else {
            draft_.groups.push_back(msgKey);
          }
          if (StepKeyOf(name, key)) {
            Draft::Step& byName = stepFor(id, key);
            if (byName.byName == kNoNode) {
              byName.byName = idOfChild();
              enqueue(child, byName.byName, next, &key);
              queued = true;
            }
          }
        }
        // A segment is compared up to its first NUL: one that starts with a
        // NUL reads as empty, and steps to the first child whose `name` is
        // empty or missing.
        if (name == nullptr || *name == 0) {
          Draft::Step& unnamed = stepFor(id, std::string());
          if (unnamed.byName == kNoNode) {
            unnamed.byName = idOfChild();
            enqueue(child, unnamed.byName, next, nullptr);
            queued = true;
          }
        }
        if (StepKeyOf(child->getNodeName(), key)) {
          Draft::Step& byElement = stepFor(id, key);
          if (byElement.byElementName == kNoNode) {
            byElement.byElementName = idOfChild();
            if (!queued) enqueue(child, byElement.byElementName, next, nullptr);
          }
        }
      }
      Draft::Node& node = draft_.nodes[id];
      node.hasChildNodes = current.element->hasChildNodes();
      node.firstParam = firstParam;
      node.paramCount = Count(draft_.params.size()) - firstParam;
      node.firstGroup = firstGroup;
      node.groupCount = Count(draft_.groups.size()) - firstGroup;
      if (hasElementChild && current.canonical) draft_.paths.emplace_back(pathOf(next), id);
    }
  }

 private:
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
  Text pathOf(std::size_t pending) {
    std::vector<std::string_view> steps;
    for (std::size_t at = pending; at != 0; at = queue_[at].parent) {
      steps.push_back(draft_.view(queue_[at].key));
    }
    std::string path;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
      if (!path.empty()) path.push_back('/');
      path.append(step->data(), step->size());
    }
    return add(path);
  }

  // A new record for an element, with its text, and its id.
  NodeId newNode(DOMNode* element) {
    const NodeId id = Count(draft_.nodes.size());
    Draft::Node node;
    node.text = add(Narrowed(ValueOf(element)));
    draft_.nodes.push_back(node);
    if (elements_ != nullptr) elements_->push_back(element);
    return id;
  }

  Text add(const std::string& text) {
    Text added{Count(draft_.narrow.size()), Count(text.size())};
    draft_.narrow.append(text);
    draft_.narrow.push_back('\0');
    Count(draft_.narrow.size());
    return added;
  }

  Draft::Step& stepFor(NodeId parent, std::string_view key, const Text* stored) {
    auto found = draft_.stepIndex.find(Draft::StepProbe{parent, key});
    if (found != draft_.stepIndex.end()) return draft_.steps[found->second];
    const Text keyText = stored != nullptr ? *stored : add(std::string(key));
    const std::uint32_t at = Count(draft_.steps.size());
    draft_.steps.push_back(Draft::Step{parent, keyText});
    draft_.stepIndex.emplace(Draft::StepKey{parent, keyText}, at);
    return draft_.steps[at];
  }
  Draft::Step& stepFor(NodeId parent, const std::string& key) {
    return stepFor(parent, std::string_view(key), nullptr);
  }
  Draft::Step& stepFor(NodeId parent, Text key) { return stepFor(parent, draft_.view(key), &key); }

  Draft& draft_;
  std::vector<const DOMNode*>* elements_;
  std::vector<Pending> queue_;
};

// Lays a block out: appends parts to `out` at 4-byte aligned offsets.
class BlockWriter {
 public:
  std::uint32_t reserve(std::size_t bytes) {
    const std::size_t at = Aligned(bytes_.size());
    bytes_.resize(at + Aligned(bytes));
    return Count(at);
  }
  template <typename T>
  T* at(std::uint32_t offset) {
    return reinterpret_cast<T*>(&bytes_[offset]);
  }
  // Appends a text and a NUL; its block offset.
  std::uint32_t text(std::string_view text) {
    const std::uint32_t at = Count(bytes_.size());
    bytes_.append(text.data(), text.size());
    bytes_.push_back('\0');
    return at;
  }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// A record written to a scratch writer, before its table is placed.
struct PendingRecord {
  std::uint64_t hash;
  std::uint32_t at;  // in the scratch writer
  std::uint32_t size;
};

// Places a table of `records` (written to `scratch`) in `out`: 2^k slots,
// at least twice the records so that one is always empty, then the records
// in the order of their slots, so that the open's checks read both in
// order. `placed(i, offset)` learns where record i went.
template <typename Placed>
TableLayout PlaceTable(BlockWriter& out, BlockWriter& scratch,
                       const std::vector<PendingRecord>& records, Placed placed) {
  std::uint32_t slotCount = 1;
  while (slotCount < 2 * records.size() + 1) {
    if (slotCount >= (1u << 30)) throw std::length_error("message index too large");
    slotCount *= 2;
  }
  std::vector<std::uint32_t> recordOf(slotCount, kNoNode);
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::uint32_t at = static_cast<std::uint32_t>(records[i].hash) & (slotCount - 1);
    while (recordOf[at] != kNoNode) at = (at + 1) & (slotCount - 1);
    recordOf[at] = static_cast<std::uint32_t>(i);
  }
  TableLayout table{slotCount, out.reserve(std::size_t{slotCount} * sizeof(Slot)), 0, 0};
  table.records = out.reserve(0);
  std::vector<Slot> slots(slotCount, Slot{0, kNoNode});
  for (std::uint32_t at = 0; at < slotCount; ++at) {
    if (recordOf[at] == kNoNode) continue;
    const PendingRecord& record = records[recordOf[at]];
    const std::uint32_t offset = out.reserve(record.size);
    std::memcpy(out.at<char>(offset), scratch.at<char>(record.at), record.size);
    slots[at] = Slot{static_cast<std::uint32_t>(record.hash >> 32), offset};
    placed(recordOf[at], offset);
  }
  table.recordsSize = out.reserve(0) - table.records;
  std::memcpy(out.at<Slot>(table.slots), slots.data(), slots.size() * sizeof(Slot));
  scratch.bytes().clear();
  return table;
}

}  // namespace

MsgIndex::ReachMap MsgIndex::ReachOf(const DOM_Document& document) {
  ReachMap reach;
  DOMNode* root = document.get()->getDocumentElement();
  if (root == nullptr) return reach;
  Draft draft;
  std::vector<const DOMNode*> elements;
  Builder(draft, &elements).build(root);
  // step() takes a `name` step before an element-name step of the same key.
  for (const Draft::Step& record : draft.steps) {
    if (record.message != kNoNode) reach[elements[record.message]].message = true;
    // The empty key's step is taken only by a piece that starts with a NUL,
    // which no tag path that names an element spells.
    if (record.byName != kNoNode && record.key.length != 0) {
      reach[elements[record.byName]].step = Reach::kByName;
    } else if (record.byElementName != kNoNode) {
      Reach& element = reach[elements[record.byElementName]];
      if (element.step == Reach::kNoStep) element.step = Reach::kByElementName;
    }
  }
  return reach;
}

MsgIndex::MsgIndex(const DOM_Document& document) : heap_(true), codeset_(ProcessCodeset()) {
  DOMNode* root = document.get()->getDocumentElement();
  if (root == nullptr) throw std::length_error("message document without a root");
  Draft draft;
  Builder(draft).build(root);

  BlockWriter out;
  const std::uint32_t layoutAt = out.reserve(sizeof(Layout));
  Layout layout{};
  layout.magic = kBlockMagic;
  layout.nodeCount = Count(draft.nodes.size());
  layout.nodes = out.reserve(draft.nodes.size() * sizeof(Node));
  layout.paramCount = Count(draft.params.size());
  layout.params = out.reserve(draft.params.size() * sizeof(Param));
  layout.groupCount = Count(draft.groups.size());
  layout.groups = out.reserve(draft.groups.size() * sizeof(Text));

  // The canonical path of each node that has one, for the message keys.
  std::vector<std::uint32_t> pathOfNode(draft.nodes.size(), kNoNode);
  for (std::size_t i = 0; i < draft.paths.size(); ++i) {
    pathOfNode[draft.paths[i].second] = static_cast<std::uint32_t>(i);
  }

  // The tables' records, each followed by its key; a message's text follows
  // its key, so a lookup reads one record.
  std::vector<std::uint32_t> nodeText(draft.nodes.size(), kNoNode);
  BlockWriter scratch;
  std::vector<PendingRecord> records;
  auto record = [&](std::uint64_t hash, std::size_t bytes) {
    const std::uint32_t at = scratch.reserve(bytes);
    records.push_back(PendingRecord{hash, at, Count(Aligned(bytes))});
    return at;
  };
  auto nothing = [](std::uint32_t, std::uint32_t) {};
  for (const Draft::Step& step : draft.steps) {
    const std::string_view stepKey = draft.view(step.key);
    const std::uint32_t at =
        record(StepHashOf(step.parent, stepKey), sizeof(StepRecord) + stepKey.size());
    *scratch.at<StepRecord>(at) =
        StepRecord{step.parent, step.key.length, step.message, step.byName, step.byElementName};
    std::memcpy(scratch.at<char>(at) + sizeof(StepRecord), stepKey.data(), stepKey.size());
  }
  layout.steps = PlaceTable(out, scratch, records, nothing);
  records.clear();

  for (const auto& path : draft.paths) {
    const std::string_view pathKey = draft.view(path.first);
    const std::uint32_t at = record(KeyHashOf(pathKey), sizeof(PathRecord) + pathKey.size());
    *scratch.at<PathRecord>(at) = PathRecord{path.second, Count(pathKey.size())};
    std::memcpy(scratch.at<char>(at) + sizeof(PathRecord), pathKey.data(), pathKey.size());
  }
  layout.paths = PlaceTable(out, scratch, records, nothing);
  records.clear();

  // Where each message's text lies in its record.
  std::vector<std::pair<NodeId, std::uint32_t>> messageText;
  std::string key;
  for (const Draft::Step& step : draft.steps) {
    if (step.message == kNoNode || pathOfNode[step.parent] == kNoNode) continue;
    const std::string_view name = draft.view(step.key);
    // A lookup's name has no slash: such a key would stand for another path.
    if (name.find('/') != std::string_view::npos) continue;
    const std::string_view path = draft.view(draft.paths[pathOfNode[step.parent]].first);
    key.assign(path.data(), path.size());
    if (!key.empty()) key.push_back('/');
    key.append(name.data(), name.size());
    const std::string_view text = draft.view(draft.nodes[step.message].text);
    const std::uint32_t at =
        record(KeyHashOf(key), sizeof(MessageRecord) + key.size() + text.size() + 1);
    *scratch.at<MessageRecord>(at) =
        MessageRecord{step.message, Count(key.size()), Count(text.size())};
    char* bytes = scratch.at<char>(at) + sizeof(MessageRecord);
    std::memcpy(bytes, key.data(), key.size());
    std::memcpy(bytes + key.size(), text.data(), text.size());
    bytes[key.size() + text.size()] = '\0';
    messageText.emplace_back(step.message, Count(sizeof(MessageRecord) + key.size()));
  }
  layout.messages = PlaceTable(out, scratch, records, [&](std::uint32_t i, std::uint32_t offset) {
    nodeText[messageText[i].first] = offset + messageText[i].second;
  });

  // The other texts.
  auto textOf = [&](Draft::Text text) { return Text{out.text(draft.view(text)), text.length}; };
  for (std::size_t i = 0; i < draft.nodes.size(); ++i) {
    const Draft::Node& from = draft.nodes[i];
    Node node{};
    node.text = nodeText[i] != kNoNode ? Text{nodeText[i], from.text.length} : textOf(from.text);
    node.firstParam = from.firstParam;
    node.paramCount = from.paramCount;
    node.firstGroup = from.firstGroup;
    node.groupCount = from.groupCount;
    node.flags = from.hasChildNodes ? Node::kHasChildNodes : 0;
    *out.at<Node>(layout.nodes + static_cast<std::uint32_t>(i * sizeof(Node))) = node;
  }
  for (std::size_t i = 0; i < draft.params.size(); ++i) {
    const Param param{textOf(draft.params[i].first), textOf(draft.params[i].second)};
    *out.at<Param>(layout.params + static_cast<std::uint32_t>(i * sizeof(Param))) = param;
  }
  for (std::size_t i = 0; i < draft.groups.size(); ++i) {
    *out.at<Text>(layout.groups + static_cast<std::uint32_t>(i * sizeof(Text))) =
        textOf(draft.groups[i]);
  }
  out.reserve(0);
  layout.size = Count(out.bytes().size());
  *out.at<Layout>(layoutAt) = layout;

  // Into an 8-byte aligned buffer of its own, released with the index.
  const std::size_t size = out.bytes().size();
  std::shared_ptr<std::uint64_t> buffer(new std::uint64_t[(size + 7) / 8],
                                        std::default_delete<std::uint64_t[]>());
  std::memcpy(buffer.get(), out.bytes().data(), size);
  base_ = reinterpret_cast<const unsigned char*>(buffer.get());
  size_ = size;
  layout_ = reinterpret_cast<const Layout*>(base_);
  owner_ = std::move(buffer);
}

// --- Opening a block -------------------------------------------------------

namespace {

// The checks of a block that did not come from the build. Each says what
// failed, for the trace.
class BlockCheck {
 public:
  BlockCheck(const unsigned char* base, std::size_t size) : base_(base), size_(size) {}

  // An array of `count` items of `item` bytes at `offset`.
  bool array(std::uint64_t offset, std::uint64_t count, std::uint64_t item) const {
    return offset % 4 == 0 && offset <= size_ && count <= (size_ - offset) / item;
  }
  // A text: inside the block, with room for the NUL that follows it in
  // every block the build writes. The byte is not read here (a text may lie
  // anywhere in the block, and reading it would cost a cache miss per
  // node); readers copy a text by its length and end the copy themselves.
  bool text(const MsgIndex::Text& text) const {
    return text.offset < size_ && text.length < size_ - text.offset;
  }
  bool node(std::uint32_t id, std::uint32_t count, bool noneAllowed) const {
    return id < count || (noneAllowed && id == kNoNode);
  }
  // A table: its records, one after another, each checked by
  // `recordSize(offset, room)` (given the bytes from the record to the end
  // of the table's records), which answers its length or 0 when it is
  // unsound; then its slots, each empty or naming the next record in order.
  // The slots are read without a branch on their contents, since half of
  // them are empty in no pattern.
  template <typename RecordSize>
  bool table(const TableLayout& table, RecordSize recordSize) const {
    if (table.slotCount == 0 || (table.slotCount & (table.slotCount - 1)) != 0) return false;
    if (!array(table.slots, table.slotCount, sizeof(Slot))) return false;
    if (!array(table.records, table.recordsSize, 1)) return false;
    std::vector<std::uint32_t> starts;
    // Every slot but one may name a record.
    starts.reserve(table.slotCount);
    const std::uint64_t end = std::uint64_t{table.records} + table.recordsSize;
    for (std::uint64_t at = table.records; at < end;) {
      const std::size_t size =
          recordSize(static_cast<std::uint32_t>(at), static_cast<std::size_t>(end - at));
      if (size == 0) return false;
      starts.push_back(static_cast<std::uint32_t>(at));
      at += Aligned(size);
    }
    const std::size_t last = starts.size();
    starts.push_back(kNoNode);
    const Slot* slots = reinterpret_cast<const Slot*>(base_ + table.slots);
    std::size_t next = 0;
    std::uint32_t empty = 0;
    bool sound = true;
    for (std::uint32_t i = 0; i < table.slotCount; ++i) {
      const std::uint32_t at = slots[i].record;
      const bool isEmpty = at == kNoNode;
      sound &= isEmpty | (at == starts[next]);
      next += static_cast<std::size_t>(!isEmpty & (next < last));
      empty += isEmpty;
    }
    // Every record has its slot, and a probe ends at an empty one.
    return sound && next == last && empty > 0;
  }
  const unsigned char* base() const { return base_; }

 private:
  const unsigned char* base_;
  std::size_t size_;
};

}  // namespace

std::shared_ptr<const MsgIndex> MsgIndex::Open(const void* data, std::size_t size,
                                               std::shared_ptr<const void> owner,
                                               const std::string& codeset, std::string& why) {
  const auto* base = static_cast<const unsigned char*>(data);
  if (reinterpret_cast<std::uintptr_t>(base) % 8 != 0 || size < sizeof(Layout) || size >= kNoNode) {
    why = "the index block has a wrong size";
    return nullptr;
  }
  const Layout& layout = *reinterpret_cast<const Layout*>(base);
  if (layout.magic != kBlockMagic || layout.size != size) {
    why = "the index block's header is wrong";
    return nullptr;
  }
  const BlockCheck check(base, size);
  if (layout.nodeCount == 0 || !check.array(layout.nodes, layout.nodeCount, sizeof(Node)) ||
      !check.array(layout.params, layout.paramCount, sizeof(Param)) ||
      !check.array(layout.groups, layout.groupCount, sizeof(Text))) {
    why = "an array of the index lies outside it";
    return nullptr;
  }
  const Node* nodes = reinterpret_cast<const Node*>(base + layout.nodes);
  for (std::uint32_t i = 0; i < layout.nodeCount; ++i) {
    const Node& node = nodes[i];
    if (!check.text(node.text) || node.firstParam > layout.paramCount ||
        node.paramCount > layout.paramCount - node.firstParam ||
        node.firstGroup > layout.groupCount ||
        node.groupCount > layout.groupCount - node.firstGroup) {
      why = "a node of the index is out of bounds";
      return nullptr;
    }
  }
  const Param* params = reinterpret_cast<const Param*>(base + layout.params);
  for (std::uint32_t i = 0; i < layout.paramCount; ++i) {
    if (!check.text(params[i].name) || !check.text(params[i].value)) {
      why = "a parameter of the index is out of bounds";
      return nullptr;
    }
  }
  const Text* groups = reinterpret_cast<const Text*>(base + layout.groups);
  for (std::uint32_t i = 0; i < layout.groupCount; ++i) {
    if (!check.text(groups[i])) {
      why = "a group of the index is out of bounds";
      return nullptr;
    }
  }
  const std::uint32_t nodeCount = layout.nodeCount;
  const bool steps = check.table(layout.steps, [&](std::uint32_t at, std::size_t room) {
    if (room < sizeof(StepRecord)) return std::size_t{0};
    const StepRecord& r = *reinterpret_cast<const StepRecord*>(base + at);
    const bool sound =
        r.keyLength <= room - sizeof(StepRecord) && check.node(r.parent, nodeCount, false) &&
        check.node(r.message, nodeCount, true) && check.node(r.byName, nodeCount, true) &&
        check.node(r.byElementName, nodeCount, true);
    return sound ? sizeof(StepRecord) + r.keyLength : 0;
  });
  const bool paths = check.table(layout.paths, [&](std::uint32_t at, std::size_t room) {
    if (room < sizeof(PathRecord)) return std::size_t{0};
    const PathRecord& r = *reinterpret_cast<const PathRecord*>(base + at);
    const bool sound =
        r.keyLength <= room - sizeof(PathRecord) && check.node(r.node, nodeCount, false);
    return sound ? sizeof(PathRecord) + r.keyLength : 0;
  });
  const bool messages = check.table(layout.messages, [&](std::uint32_t at, std::size_t room) {
    if (room < sizeof(MessageRecord)) return std::size_t{0};
    const MessageRecord& r = *reinterpret_cast<const MessageRecord*>(base + at);
    room -= sizeof(MessageRecord);
    const bool sound = check.node(r.node, nodeCount, false) && r.keyLength <= room &&
                       r.textLength < room - r.keyLength &&
                       base[at + sizeof(MessageRecord) + r.keyLength + r.textLength] == '\0';
    return sound ? sizeof(MessageRecord) + r.keyLength + r.textLength + 1 : 0;
  });
  if (!steps || !paths || !messages) {
    why = "a table of the index is out of bounds";
    return nullptr;
  }

  std::shared_ptr<MsgIndex> index(new MsgIndex());
  index->owner_ = std::move(owner);
  index->base_ = base;
  index->size_ = size;
  index->codeset_ = codeset;
  index->layout_ = &layout;
  return index;
}

// --- Lookups -----------------------------------------------------------------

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
