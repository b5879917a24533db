// The registry's walk over the groups of an XML resource file, for the
// registry itself, the oska tool's check and the tests only; nothing here is
// exported or installed.
//
// The walk says what it meets; what to make of it is the visitor's. The
// registry records the keys through one visitor, the check phrases and
// places findings through another, so the two cannot disagree on a file.
#ifndef COMMON_CLIENT_REGISTRY_XMLWALK_H_
#define COMMON_CLIENT_REGISTRY_XMLWALK_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/xmlutil.h"

namespace registry_internal {

// Why the walk cannot go on at a group.
enum class XmlWalkFailure {
  kNoName,            // the name is empty or only "/": it addresses its parent again
  kParamsUnreadable,  // its parameters cannot be read (a path that names no group)
  kGroupsUnreadable,  // its sub-groups cannot be listed
};

class XmlWalkVisitor {
 public:
  virtual ~XmlWalkVisitor() = default;

  // The group at `path` is entered: the root first (`name` is then the
  // root's name), then each sub-group as listed, `name` as written in the
  // file. A name with "/" is read as a path below the group in hand, so the
  // group entered is the one that path leads to. Its parameters follow,
  // then its sub-groups, then leaveGroup().
  virtual void enterGroup(const std::string& path, const std::string& name) {}
  // A parameter `name` of the group entered last: `key` is the registry's
  // key for it (the key prefix and the name). The visitor may move from
  // `key` and `value`.
  virtual void param(const std::string& name, std::string& key, std::string& value) {}
  // A parameter whose key an earlier parameter of this walk had (reported
  // instead of param(), and only when the walk was asked to).
  virtual void repeatedKey(const std::string& name, const std::string& key,
                           const std::string& value) {}
  // The group entered last is done.
  virtual void leaveGroup() {}
  // A sub-group `name` of the group in hand leads to a group walked
  // already (a repeated sibling name, another spelling of a path): nothing
  // of it is read again.
  virtual void walkedAlready(const std::string& path, const std::string& name) {}
  // The walk cannot go on at `path` (the group `name`; `depth` 0 is the
  // root). `enclosing` holds the lengths, in `path`, of the paths of the
  // groups around it below the root, innermost first. True goes on with
  // the next sub-group (a checker), false ends the walk (the registry).
  virtual bool failed(XmlWalkFailure why, const std::string& path, const std::string& name,
                      std::size_t depth, const std::vector<std::size_t>& enclosing) = 0;
};

// Walks the groups of the file `adapter` holds from its root group
// `rootName` as the registry does: depth-first, a group's parameters before
// its sub-groups, each sub-group reached through the group in hand, each
// group at most once whatever names lead to it. The walk keeps its own
// stack and one shared path and key prefix, so a file deep or wide costs
// time and memory linear in its size. With `reportRepeatedKeys` a key seen
// before goes to repeatedKey() instead of param(). True when every group
// was walked.
bool WalkXmlGroups(oSKAcommon::ConfigAdapter& adapter, const std::string& rootName,
                   XmlWalkVisitor& visitor, bool reportRepeatedKeys = false);

}  // namespace registry_internal

#endif  // COMMON_CLIENT_REGISTRY_XMLWALK_H_
