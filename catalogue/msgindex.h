// The index of one loaded message document: what every lookup would find by
// walking the document, computed once when the document is loaded. Internal
// to the catalogue: not installed.
//
// The walk and the index read the document through the same helpers below,
// so a lookup through the index answers what the walk answers.
//
// Thread safety: an index is immutable once built; any number of threads may
// read one at once. It keeps nothing of the document it was built from.
#ifndef COMMON_CLIENT_CATALOGUE_MSGINDEX_H_
#define COMMON_CLIENT_CATALOGUE_MSGINDEX_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include "catalogue/msgrules.h"
#include "platform/oSKAStub.hh"
#include "platform/xmlutil.h"

namespace oSKAcommon {
namespace catalogue_internal {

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

// Whether the node is an element named exactly `param`.
bool IsParamElement(const xercesc::DOMNode* node);

// `value` transcoded to the local code page ("" for null), as a new CORBA
// string or a std::string.
char* NarrowCopy(const XMLCh* value);
std::string Narrowed(const XMLCh* value);

// The code set of this process's locale (nl_langinfo(CODESET)): the one
// that narrow and wide texts are made under.
std::string ProcessCodeset();

// --- The index -----------------------------------------------------------

// The index is one flat block of bytes, position independent (offsets from
// its start, never pointers), read in place: built in memory from a parsed
// document, or mapped from a compiled file (catalogue/msgcompiled.h). Both
// are read through the same code, so both answer the same at the same
// speed. docs/file-formats.md describes the block.
//
// A block that did not come from the build is checked once, by Open():
// every count, offset and length against its size, so that no lookup on it
// reads outside it or loops. Lookups then trust it.
//
// Lifetime: an index owns its block, through a shared owner: a heap buffer
// it built, or the mapping of a compiled file (unmapped when the last index
// that reads it is destroyed). Every text a lookup hands out points into
// the block and is valid while the index is; the catalogue copies each one
// before its snapshot may be reclaimed. A mapped file that someone else
// truncates or rewrites in place changes under the index (see
// docs/file-formats.md); our writers only ever rename a new file over it.
//
// Memory ordering: an index is immutable from the end of its constructor
// or Open(); it is handed to other threads only through the catalogue's
// publication of its module table, whose release and acquire order every
// write of the build (or of the checks) before any lookup's read.
class MsgIndex {
 public:
  using NodeId = std::uint32_t;
  static constexpr NodeId kNone = ~NodeId{0};

  // Indexes `document` (parsed, not null) into a block of its own; the
  // document is not kept. Throws std::bad_alloc or std::length_error when
  // it cannot be built.
  explicit MsgIndex(const DOM_Document& document);
  // Reads the block of `size` bytes at `data` (8-byte aligned), kept alive
  // by `owner`, made under `codeset`. Null, with the failed check in `why`,
  // when it is no sound block.
  static std::shared_ptr<const MsgIndex> Open(const void* data, std::size_t size,
                                              std::shared_ptr<const void> owner,
                                              const std::string& codeset, std::string& why);
  MsgIndex(const MsgIndex&) = delete;
  MsgIndex& operator=(const MsgIndex&) = delete;

  // How lookups reach one element of a document: the index's own answer,
  // for a checker that reports what no lookup finds.
  struct Reach {
    enum Step {
      kNoStep,         // no tag-path step from its parent reaches it
      kByName,         // a step of its `name` reaches it
      kByElementName,  // a step of its element name reaches it (no sibling's
                       // `name` takes that step first)
    };
    Step step = kNoStep;
    // A message lookup of its `name` under its parent finds it (the first
    // element child of that name).
    bool message = false;
  };
  using ReachMap = std::unordered_map<const xercesc::DOMNode*, Reach>;
  // The elements of `document` (parsed, not null) that a step or a message
  // lookup from their parent reaches, as the index built from it reaches
  // them; an element not in the map is reached by neither. An element is
  // designated by a tag path when it and every element above it, below the
  // root, is reached by a step.
  static ReachMap ReachOf(const DOM_Document& document);

  // The node that `tagPath` designates, or kNone: the first non-empty piece
  // between slashes stands for the root element, each further one steps as
  // the tag-path locator steps (XMLTagsUtil).
  NodeId designate(std::string_view tagPath) const;

  // The canonical paths below the root ("a/b", `name` steps only) of the
  // nodes that have element children.
  std::vector<std::pair<std::string, NodeId>> canonicalPaths() const;

  // The element child of `node` that a lookup of `msgName` finds, or kNone.
  NodeId message(NodeId node, std::string_view msgName) const;

  // A message lookup: the message `msgName` of the node `tagPath`
  // designates. A canonical spelling ("module/a/b", or "module") costs one
  // probe of one table, whose record holds the text.
  enum class Lookup { kFound, kNoPath, kNoMessage };
  struct Hit {
    NodeId node = kNone;
    // Valid while the index is. Copied by its length: a NUL follows it in
    // every block the build writes, not in every block that opens.
    std::string_view text;
  };
  Lookup find(std::string_view tagPath, std::string_view msgName, Hit& hit) const;

  bool hasChildNodes(NodeId node) const;

  // A node's text as a message, copied by its length (as Hit::text).
  std::string_view text(NodeId node) const;
  // The text widened as oSKACommonUtils::STR2WSTR widens it, in a new[]
  // buffer.
  wchar_t* newWideText(NodeId node) const;

  // The `param` children and the group names of `node`, in document order,
  // appended to an empty sequence.
  void params(NodeId node, ParamList& list) const;
  void groups(NodeId node, StringSeq& names) const;

  // The block, for a writer of compiled files.
  std::string_view block() const {
    return std::string_view(static_cast<const char*>(static_cast<const void*>(base_)), size_);
  }
  // The code set the block's texts were made under.
  const std::string& codeset() const { return codeset_; }

  // About the private bytes the index holds: its block when built in
  // memory, nothing of a mapped one.
  std::size_t memoryUsed() const;

  // The block's parts (catalogue/msgindex.cpp).
  struct Layout;
  struct Text;
  struct Node;
  struct StepRecord;

 private:
  MsgIndex() = default;

  NodeId step(NodeId node, std::string_view segment) const;
  const StepRecord* targets(NodeId node, std::string_view key) const;
  NodeId pathNode(std::string_view path) const;
  std::string_view view(const Text& text) const;
  const Node& nodeAt(NodeId id) const;

  // Keeps the block alive: a heap buffer or a mapping.
  std::shared_ptr<const void> owner_;
  const unsigned char* base_ = nullptr;
  std::size_t size_ = 0;
  bool heap_ = false;
  // The code set the texts were made under; a wide lookup under another one
  // widens anew.
  std::string codeset_;
  // Read from the block's header once.
  const Layout* layout_ = nullptr;
};

}  // namespace catalogue_internal

}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_CATALOGUE_MSGINDEX_H_
