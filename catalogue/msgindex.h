// The index of one loaded message document: what every lookup would find by
// walking the document, computed once when the document is loaded. Internal
// to the catalogue: not installed.
//
// The walk and the index read the document through the same helpers below,
// so a lookup through the index answers what the walk answers.
//
// Thread safety: an index is immutable once built; any number of threads may
// read one at once. The document it was built from is never read again by
// the index, which keeps it alive only for its owner.
#ifndef COMMON_CLIENT_CATALOGUE_MSGINDEX_H_
#define COMMON_CLIENT_CATALOGUE_MSGINDEX_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>
#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include "catalogue/msgrules.h"
#include "platform/oSKAStub.hh"
#include "platform/xmlutil.h"

namespace oSKAcommon {
namespace msg_internal {

// --- Reading the document ------------------------------------------------

// The `name` attribute node of an element child, or null when the child is
// no element or carries none.
const xercesc::DOMAttr* NameAttr(const xercesc::DOMNode* child);

// The value of an attribute, character and entity references resolved.
const XMLCh* AttrValue(const xercesc::DOMAttr* attr);

// The `name` attribute of an element child, or null.
const XMLCh* NameOf(const xercesc::DOMNode* child);

// Whether the child is an element whose `name`, transcoded to the local code
// page, equals `msgName` byte for byte.
bool NamedAs(const xercesc::DOMNode* child, const char* msgName);

// The text of an element (catalogue/msgrules.h).
using catalogue_internal::ValueOf;

// Whether the node is an element named exactly `param`.
bool IsParamElement(const xercesc::DOMNode* node);

// `value` transcoded to the local code page ("" for null), as a new CORBA
// string or a std::string.
char* NarrowCopy(const XMLCh* value);
std::string Narrowed(const XMLCh* value);

// --- The index -----------------------------------------------------------

class MsgIndex {
 public:
  using NodeId = std::uint32_t;
  static constexpr NodeId kNone = ~NodeId{0};

  // Indexes `document` (parsed, not null) and keeps a handle on it. Throws
  // std::bad_alloc or std::length_error when it cannot be built.
  explicit MsgIndex(const DOM_Document& document);
  MsgIndex(const MsgIndex&) = delete;
  MsgIndex& operator=(const MsgIndex&) = delete;

  // The node that `tagPath` designates, or kNone: the first non-empty piece
  // between slashes stands for the root element, each further one steps as
  // the tag-path locator steps (XMLTagsUtil).
  NodeId designate(std::string_view tagPath) const;

  // The canonical paths below the root ("a/b", `name` steps only) of the
  // nodes that have element children, for tables that resolve whole tag
  // paths at once.
  const absl::flat_hash_map<std::string, NodeId>& canonicalPaths() const { return paths_; }

  // The element child of `node` that a lookup of `msgName` finds, or kNone.
  NodeId message(NodeId node, std::string_view msgName) const;

  bool hasChildNodes(NodeId node) const;

  // A node's text as a message, NUL-terminated.
  std::string_view text(NodeId node) const;
  // The text widened as oSKACommonUtils::STR2WSTR widens it, in a new[]
  // buffer.
  wchar_t* newWideText(NodeId node) const;

  // The `param` children and the group names of `node`, in document order,
  // appended to an empty sequence.
  void params(NodeId node, ParamList& list) const;
  void groups(NodeId node, StringSeq& names) const;

  // About the bytes the index holds (its arrays and tables).
  std::size_t memoryUsed() const;

 private:
  struct Text {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  struct Node {
    Text text;
    // Into wide_; wideText.offset is kNone when the text is widened at
    // lookup (a character beyond 16 bits).
    Text wideText;
    std::uint32_t firstParam = 0;
    std::uint32_t paramCount = 0;
    std::uint32_t firstGroup = 0;
    std::uint32_t groupCount = 0;
    bool hasChildNodes = false;
  };
  struct Param {
    Text name;
    Text value;
  };
  // The children of one node under one key: the first whose `name` a
  // message lookup matches, the first a locator step reaches by `name`, the
  // first it reaches by element name.
  struct Targets {
    NodeId message = kNone;
    NodeId byName = kNone;
    NodeId byElementName = kNone;
  };
  struct StepKey {
    NodeId parent;
    Text key;
  };
  struct StepProbe {
    NodeId parent;
    std::string_view key;
  };
  struct StepHash {
    using is_transparent = void;
    const std::string* arena;
    std::size_t operator()(const StepKey& k) const;
    std::size_t operator()(const StepProbe& k) const;
  };
  struct StepEq {
    using is_transparent = void;
    const std::string* arena;
    StepProbe probe(const StepKey& k) const;
    static StepProbe probe(const StepProbe& k) { return k; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      const StepProbe pa = probe(a), pb = probe(b);
      return pa.parent == pb.parent && pa.key == pb.key;
    }
  };

  class Builder;

  NodeId step(NodeId node, std::string_view segment) const;
  const Targets* targets(NodeId node, std::string_view key) const;
  std::string_view view(Text text) const {
    return std::string_view(narrow_).substr(text.offset, text.length);
  }

  DOM_Document document_;
  // Every narrow text, each followed by a NUL.
  std::string narrow_;
  std::u16string wide_;
  // The code set the wide texts were made under; a lookup under another one
  // widens anew.
  std::string codeset_;
  std::vector<Node> nodes_;
  std::vector<Param> params_;
  std::vector<Text> groups_;
  absl::flat_hash_map<StepKey, Targets, StepHash, StepEq> steps_;
  // Canonical paths below the root ("a/b": `name` steps only) of the nodes
  // that have element children.
  absl::flat_hash_map<std::string, NodeId> paths_;
};

}  // namespace msg_internal
}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_CATALOGUE_MSGINDEX_H_
