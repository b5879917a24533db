// The checks of a message index block that did not come from the build (a
// compiled message file): every count, offset, length and record, once, at
// open.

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

#include "catalogue/msgblock.h"
#include "catalogue/msgindex.h"
#include "platform/commutil.h"
#include "platform/xmlplatform.h"

namespace oSKAcommon {
namespace catalogue_internal {

using namespace block;  // the layout of the block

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

}  // namespace catalogue_internal
}  // namespace oSKAcommon
