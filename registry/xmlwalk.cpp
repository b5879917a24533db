#include "registry/xmlwalk.h"

#include <unordered_set>
#include <utility>

#include "registry/resline.h"

namespace registry_internal {

bool WalkXmlGroups(oSKAcommon::ConfigAdapter& adapter, const std::string& rootName,
                   XmlWalkVisitor& visitor, bool reportRepeatedKeys) {
  struct Level {
    oSKAcommon::SubGroupList groups;
    std::size_t next;
    std::size_t pathLength;    // of this level's group path in `path`
    std::size_t prefixLength;  // of its key prefix in `prefix`
  };
  std::vector<Level> levels;
  std::string path = rootName;
  std::string prefix = xmlKeyPrefix(rootName);
  std::unordered_set<oSKAcommon::ConfigGroup, oSKAcommon::ConfigGroup::Hash> walked;
  std::unordered_set<std::string> keys;
  bool complete = true;

  // Reports a failure at the group at `path`; true when the visitor goes on.
  auto fail = [&](XmlWalkFailure why, const std::string& name) {
    complete = false;
    std::vector<std::size_t> enclosing;
    for (std::size_t i = levels.size(); i-- > 1;) enclosing.push_back(levels[i].pathLength);
    return visitor.failed(why, path, name, levels.size(), enclosing);
  };

  // Reports the parameters of the group at `path` and lists its sub-groups;
  // on a failure, whether the visitor goes on.
  auto enter = [&](const oSKAcommon::ConfigGroup& group, const std::string& name) {
    oSKAcommon::ParamPairList params;
    if (adapter.getAllSysParam(group, params) != 0) {
      return fail(XmlWalkFailure::kParamsUnreadable, name);
    }
    visitor.enterGroup(path, name);
    for (oSKAcommon::PARAMPAIR& param : params) {
      std::string key = prefix + param.name;
      if (reportRepeatedKeys && !keys.insert(key).second) {
        visitor.repeatedKey(param.name, key, param.value);
      } else {
        visitor.param(param.name, key, param.value);
      }
    }
    oSKAcommon::SubGroupList groups;
    if (adapter.getSysParamGroups(group, groups) != 0) {
      visitor.leaveGroup();
      return fail(XmlWalkFailure::kGroupsUnreadable, name);
    }
    levels.push_back({std::move(groups), 0, path.size(), prefix.size()});
    return true;
  };

  const oSKAcommon::ConfigGroup root = adapter.findGroup(path);
  walked.insert(root);
  if (!enter(root, rootName)) return false;
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.groups.size()) {
      levels.pop_back();
      visitor.leaveGroup();
      continue;
    }
    // Taken out: `level` lives in `levels`, which enter() may grow, and each
    // sub-group is met once.
    const oSKAcommon::ConfigSubGroup sub = std::move(level.groups[level.next++]);
    path.resize(level.pathLength);
    prefix.resize(level.prefixLength);
    // A name made of nothing but "/" (or empty) addresses the same group
    // again: the walk fails at it instead of walking its parent once more.
    const bool addressable = sub.name.find_first_not_of('/') != std::string::npos;
    if (addressable && !sub.group.isNull() && !walked.insert(sub.group).second) {
      visitor.walkedAlready(path, sub.name);
      continue;
    }
    path += '/';
    path += sub.name;
    prefix += sub.name;
    prefix += '/';
    const bool goOn =
        addressable ? enter(sub.group, sub.name) : fail(XmlWalkFailure::kNoName, sub.name);
    if (!goOn) return false;
  }
  return complete;
}

}  // namespace registry_internal
