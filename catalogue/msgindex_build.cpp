// The build of a message index: the document walk that finds what every
// lookup would find, and the block laid out from it.

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLString.hpp>

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>

#include "catalogue/msgblock.h"
#include "catalogue/msgindex.h"
#include "platform/commutil.h"
#include "platform/xmlplatform.h"

namespace oSKAcommon {
namespace catalogue_internal {

using namespace block;  // the layout of the block

namespace {

using xercesc::DOMNode;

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
  // Room for the whole block at once: each part is about as large as the
  // draft's texts or a few words per node and step, the slots included.
  out.bytes().reserve(sizeof(Layout) + 3 * draft.narrow.size() + sizeof(Node) * draft.nodes.size() +
                      64 * draft.steps.size() + 32 * draft.paths.size() +
                      24 * (draft.params.size() + draft.groups.size()));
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
  scratch.bytes().reserve(2 * draft.narrow.size() + 32 * draft.steps.size());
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

}  // namespace catalogue_internal
}  // namespace oSKAcommon
