// The layout of a message index's block, shared by the build that lays it
// out, the open that checks a block it did not lay out, and the lookups that
// read it. Internal to the catalogue: not installed. The layout is part of
// the compiled message file format (docs/file-formats.md): changing it
// changes the format version.
#ifndef COMMON_CLIENT_CATALOGUE_MSGBLOCK_H_
#define COMMON_CLIENT_CATALOGUE_MSGBLOCK_H_

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "catalogue/msgindex.h"
#include "catalogue/msglimits.h"

namespace oSKAcommon {
namespace catalogue_internal {

// The key under which the locator's step finds `text` (a `name` value or an
// element name), or false when no step finds it. A reader of the document,
// defined beside the others in msgindex.cpp.
bool StepKeyOf(const XMLCh* text, std::string& key);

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

namespace block {

constexpr MsgIndex::NodeId kNoNode = MsgIndex::kNone;

inline std::uint32_t Count(std::size_t n) {
  if (n >= kNoNode) throw std::length_error("message index too large");
  return static_cast<std::uint32_t>(n);
}

// The hashes of the block's tables. They are part of the compiled format,
// so they never depend on the process.
inline std::uint64_t StepHashOf(MsgIndex::NodeId parent, std::string_view key) {
  return XXH3_64bits_withSeed(key.data(), key.size(), parent);
}
inline std::uint64_t KeyHashOf(std::string_view key) { return XXH3_64bits(key.data(), key.size()); }

// The longest message key the one-probe table is asked for: a tag path and
// a message name within the argument limits, and the slash between them.
constexpr std::size_t kMaxMessageKey = 2 * kMaxArgBytes + 1;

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

}  // namespace block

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
  block::TableLayout steps;
  block::TableLayout paths;
  block::TableLayout messages;
};

namespace block {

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

inline std::size_t Aligned(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

}  // namespace block
}  // namespace catalogue_internal
}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_CATALOGUE_MSGBLOCK_H_
