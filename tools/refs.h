// `oska refs`: the lookups that C and C++ sources make, held against the
// items that message, resource and locale files define.
//
// A reference is defined when some given file defines its item: a message
// by a message or parameter element at its path, a parameter or group list
// by any node at its path, a resource or locale key by that key. An item is
// used when a reference reaches it; a group list reference reaches every
// parameter list at or below its path, since a program that lists groups
// goes on to ask for what they hold under names it builds at run time.
#ifndef COMMON_CLIENT_TOOLS_REFS_H_
#define COMMON_CLIENT_TOOLS_REFS_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "finding.h"
#include "srcscan.h"

namespace oska {

// One item a file defines, as its reader reports it: kind "message",
// "param", "group" or "key"; its path; its place, 0 where unknown.
struct DefinedItem {
  ItemKind kind = ItemKind::kMessage;
  std::string path;
  unsigned long line = 0;
  unsigned long column = 0;
};

// Where an item is defined.
struct Place {
  std::string file;
  unsigned long line = 0;
  unsigned long column = 0;
};

// The items of the given files, each with the places that define it, in the
// order they were added.
struct Definitions {
  using Items = std::map<std::string, std::vector<Place>>;
  Items messages;    // message elements
  Items texts;       // message and parameter elements: what getMsg finds
  Items paramLists;  // nodes with parameters, at their first parameter
  Items nodes;       // every node a tag path designates
  Items resources;
  Items locale;  // "group/key"
};

// Adds a message file's items (messages, params, groups).
void AddMessageItems(const std::string& file, const std::vector<DefinedItem>& items,
                     Definitions& definitions);
// Adds a resource file's keys.
void AddResourceItems(const std::string& file, const std::vector<DefinedItem>& items,
                      Definitions& definitions);
// Adds a locale file's keys ("group/key").
void AddLocaleItems(const std::string& file, const std::vector<DefinedItem>& items,
                    Definitions& definitions);

struct SourceFile {
  std::string path;
  std::vector<SourceRef> refs;
};

// A finding of the reference check: the tool's one finding type (code e.g.
// "undefined-message", "unused-resource-key", "not-checked"; item the item,
// or the call as written for "not-checked") with what only references have.
struct RefFinding : Finding {
  std::string function;            // the lookup called, for references
  std::vector<std::string> files;  // unused items: every file that defines it
};

struct RefsReport {
  std::vector<RefFinding> undefined;
  std::vector<RefFinding> unused;     // filled only when asked for
  std::vector<RefFinding> unchecked;  // calls with an argument that is no literal
  std::size_t files = 0;
  std::size_t references = 0;
  std::size_t checked = 0;
};

// The unused items come sorted by file, then by item, both naturally.
RefsReport CheckReferences(const std::vector<SourceFile>& sources, const Definitions& definitions,
                           bool listUnused);

// True when `a` sorts before `b` with each run of digits compared as a
// number ("m9" before "m10", "m101" before "m1000"); equal numbers with
// more leading zeros come after, so that the order is total.
bool NaturalLess(const std::string& a, const std::string& b);

// Leaves out of report.unused each item that one of the shell patterns
// (fnmatch: "*", "?", "[...]"; "*" matches "/" too) excludes: by its file
// (the whole path, its last component, or a folder above it given as
// written) or by the item (the whole name, or a group it is at or below:
// "alarm/link" excludes "alarm/link/down").
void ExcludeUnused(RefsReport& report, const std::vector<std::string>& patterns);

// The number of unused items of each file, in the order of report.unused.
std::vector<std::pair<std::string, std::size_t>> UnusedPerFile(const RefsReport& report);

// "refs: 3 files scanned, 12 references found, 10 checked, 1 undefined, 2
// not checked", with ", N unused" when unused items were asked for.
std::string FormatSummary(const RefsReport& report, bool listUnused);

// True for the endings of C and C++ sources: .c .cc .cpp .cxx .h .hh .hpp.
bool IsSourceName(const std::string& path);

// The sources a path names: a file as given, a directory's sources at any
// depth, sorted. False with `error` set when the path cannot be read.
bool ListSources(const std::string& path, std::vector<std::string>& sources, std::string& error);

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_REFS_H_
