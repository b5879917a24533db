// Configuration files: XML resource files through the registry's own walk,
// locale files as the locale table reads them.
#include <map>
#include <set>
#include <vector>

#include "lint_internal.h"

#include "locale/localelimits.h"
#include "registry/resline.h"
#include "registry/xmlwalk.h"

namespace oska {
namespace internal {

namespace {

// The check of an XML resource file is a visitor of the registry's own walk
// (registry/xmlwalk.h): the walk says what the registry meets, this only
// phrases it and places it in the file's bytes. Each group's element goes
// along on a stack that follows the walk's.
class XmlResourceCheck : public registry_internal::XmlWalkVisitor {
 public:
  XmlResourceCheck(const Source& source, FileReport& report) : source_(source), report_(report) {}

  void enterGroup(const std::string& path, const std::string& name) override {
    const int element = frames_.empty() ? Root() : MeetSubGroup(name, true);
    if (!frames_.empty() && name.find('/') != std::string::npos && HasContents(met_)) {
      // The name is read as a path below the group in hand: the group
      // entered is the one it leads to, and this element is never read.
      Add(report_, Severity::kWarning, "group-name-is-path", frames_.back().path,
          "group \"" + name + "\" contains \"/\": the registry reads the group at " + path +
              " instead, and what this one holds is never read");
      PlaceLastFinding(report_, source_, met_);
    }
    frames_.push_back({path, XmlChildren(source_.map, element), {}, {}, element, {}});
  }

  void param(const std::string& name, std::string& key, std::string& value) override {
    report_.items.push_back(MakeItem(ItemKind::kKey, key, value));
    PlaceLastItem(report_, source_, PlaceParam(name));
  }

  void repeatedKey(const std::string& name, const std::string& key,
                   const std::string& /*value*/) override {
    Add(report_, Severity::kError, "key-repeated", frames_.back().path,
        "key \"" + key + "\" repeats an earlier one: the first value wins");
    PlaceLastFinding(report_, source_, PlaceParam(name));
  }

  void leaveGroup() override {
    left_ = frames_.back().element;
    frames_.pop_back();
  }

  void walkedAlready(const std::string& path, const std::string& name) override {
    const bool repeated = frames_.back().seen.count(name) != 0;
    const int element = MeetSubGroup(name, false);
    if (repeated) {
      Add(report_, Severity::kError, "group-repeated", path,
          "group \"" + name + "\" repeats an earlier group: its contents can never be found");
      PlaceLastFinding(report_, source_, element);
    } else if (name.find('/') != std::string::npos && HasContents(element)) {
      Add(report_, Severity::kError, "group-repeated", path,
          "group \"" + name + "\" contains \"/\" and leads to a group read already: " +
              "what this one holds can never be found");
      PlaceLastFinding(report_, source_, element);
    }
    // Otherwise it is the group itself, read already through a name with
    // "/": nothing is lost.
  }

  bool failed(registry_internal::XmlWalkFailure why, const std::string& path,
              const std::string& name, std::size_t depth,
              const std::vector<std::size_t>& /*enclosing*/) override {
    using registry_internal::XmlWalkFailure;
    if (depth == 0) {
      if (name.find('/', name.find_first_not_of('/')) != std::string::npos) {
        Add(report_, Severity::kError, "group-slash", name,
            "root group name contains \"/\": it is unreachable and adding the file fails");
      } else {
        Add(report_, Severity::kError, "group-unreadable", path,
            "the group cannot be read: adding the file fails here");
        PlaceLastFinding(report_, source_, Root());
      }
      return true;
    }
    // A group whose sub-groups cannot be listed was entered and left.
    const bool entered = why == XmlWalkFailure::kGroupsUnreadable;
    const int element = entered ? left_ : MeetSubGroup(name, false);
    const std::string& parent = frames_.back().path;
    if (why == XmlWalkFailure::kNoName && name.empty()) {
      // It would address its own parent again.
      Add(report_, Severity::kError, "group-empty", parent,
          "a group has an empty name: adding the file fails there");
    } else if (!entered && name.find('/') != std::string::npos) {
      Add(report_, Severity::kError, "group-slash", parent,
          "group \"" + name +
              "\" contains \"/\": it is unreachable and adding the file fails there");
    } else {
      Add(report_, Severity::kError, "group-unreadable", path,
          "the group cannot be read: adding the file fails here");
    }
    PlaceLastFinding(report_, source_, element);
    return true;  // the check goes on, to report what else it finds
  }

 private:
  struct Frame {
    std::string path;
    XmlChildren children;
    std::map<std::string, int> occurrences;       // of sub-group names met
    std::map<std::string, int> paramOccurrences;  // of parameter names met
    int element;
    std::set<std::string> seen;
  };

  int Root() const { return source_.map.elements.empty() ? -1 : 0; }

  bool HasContents(int element) const {
    return element >= 0 &&
           !source_.map.elements[static_cast<std::size_t>(element)].children.empty();
  }

  // The element of the sub-group `name` of the group in hand, met as
  // listed (`met_`), and, when `resolve`, the element its name leads to.
  int MeetSubGroup(const std::string& name, bool resolve) {
    Frame& frame = frames_.back();
    frame.seen.insert(name);
    met_ = frame.children.find(false, name, frame.occurrences[name]++);
    if (!resolve || name.find('/') == std::string::npos) return met_;
    // A path: each segment is the first group of that name, as the
    // reader resolves it.
    int element = frame.element;
    for (std::size_t start = 0; start < name.size() && element >= 0;) {
      std::size_t end = name.find('/', start);
      if (end == std::string::npos) end = name.size();
      if (end > start) {
        element = XmlChildren(source_.map, element).find(false, name.substr(start, end - start), 0);
      }
      start = end + 1;
    }
    return element;
  }

  int PlaceParam(const std::string& name) {
    Frame& frame = frames_.back();
    return frame.children.find(true, name, frame.paramOccurrences[name]++);
  }

  const Source& source_;
  FileReport& report_;
  std::vector<Frame> frames_;
  int met_ = -1;
  int left_ = -1;
};

}  // namespace

FileReport ReadXmlResource(const std::string& path) {
  FileReport report;
  const Source source = ReadSource(path);
  AddEncodingFindings(source, report);
  oSKAcommon::ConfigAdapter adapter;
  std::string root;
  if (!OpenRootGroup(adapter, path, source, "no root group: adding the file fails", root, report)) {
    return report;
  }
  XmlResourceCheck check(source, report);
  registry_internal::WalkXmlGroups(adapter, root, check, true);
  return report;
}

FileReport ReadLocaleFile(const std::string& path) {
  FileReport report;
  const Source source = ReadSource(path);
  AddEncodingFindings(source, report);
  oSKAcommon::ConfigAdapter adapter;
  std::string root;
  if (!OpenRootGroup(adapter, path, source, "no root group: loading fails", root, report)) {
    return report;
  }
  const std::string prefix = oSKAcommon::locale_internal::groupPrefix(root);
  const std::string groupTag = oSKAcommon::locale_internal::kGroupTag;
  // The groups are read through the nodes the listings hand out, as the
  // locale table reads them.
  const oSKAcommon::ConfigGroup rootGroup = adapter.findGroup(prefix);
  oSKAcommon::SubGroupList taggedGroups;
  oSKAcommon::StringList all;
  if (adapter.getSysParamGroupsByTag(rootGroup, groupTag, taggedGroups) != 0 ||
      adapter.getSysParamGroups(root, all) != 0) {
    Add(report, Severity::kError, "group-unreadable", root,
        "the root group cannot be read: loading fails");
    return report;
  }
  const XmlChildren groups(source.map, source.map.elements.empty() ? -1 : 0);

  // Groups that are not desc elements: every name in `all` beyond the
  // number of times it is tagged.
  std::map<std::string, int> taggedCount;
  for (const oSKAcommon::ConfigSubGroup& group : taggedGroups) ++taggedCount[group.name];
  std::map<std::string, int> allSeen;
  for (const std::string& name : all) {
    const int occurrence = allSeen[name]++;
    if (taggedCount[name] > 0) {
      --taggedCount[name];
      continue;
    }
    Add(report, Severity::kError, "group-not-desc", root,
        "group \"" + name + "\" is not a <" + groupTag + "> element: the locale table ignores it");
    PlaceLastFinding(report, source, groups.find(false, name, occurrence));
  }

  std::map<std::string, int> seen;
  for (const oSKAcommon::ConfigSubGroup& group : taggedGroups) {
    const std::string& name = group.name;
    const int occurrence = seen[name]++;
    const int element = groups.find(false, name, occurrence, groupTag.c_str());
    if (name.find('/') != std::string::npos) {
      Add(report, Severity::kError, "group-slash", root,
          "group \"" + name + "\" contains \"/\": it is unreachable and loading fails there");
      PlaceLastFinding(report, source, element);
      continue;
    }
    if (occurrence > 0) {
      Add(report, Severity::kError, "group-repeated", root,
          "group \"" + name + "\" repeats an earlier group: it is ignored whole");
      PlaceLastFinding(report, source, element);
      continue;
    }
    report.items.push_back(MakeItem(ItemKind::kGroup, name));
    PlaceLastItem(report, source, element);
    oSKAcommon::ParamPairList params;
    const std::string where = root + "/" + name;
    if (adapter.getAllSysParam(group.group, params) != 0) {
      Add(report, Severity::kError, "group-unreadable", where,
          "the group cannot be read: loading fails here");
      PlaceLastFinding(report, source, element);
      continue;
    }
    const XmlChildren keys(source.map, element);
    // The table keeps the last value of a repeated key.
    std::map<std::string, std::size_t> indexOf;
    std::map<std::string, int> keySeen;
    for (const oSKAcommon::PARAMPAIR& param : params) {
      const int place = keys.find(true, param.name, keySeen[param.name]++);
      auto inserted = indexOf.emplace(param.name, report.items.size());
      if (!inserted.second) {
        Item& earlier = report.items[inserted.first->second];
        Add(report, Severity::kError, "key-repeated", where,
            "key \"" + param.name + "\" repeats an earlier one: the later value \"" + param.value +
                "\" replaces \"" + earlier.text + "\"");
        earlier.text = param.value;
        PlaceLastFinding(report, source, place);
      } else {
        report.items.push_back(MakeItem(ItemKind::kKey, name + "/" + param.name, param.value));
        PlaceLastItem(report, source, place);
      }
    }
  }
  return report;
}

}  // namespace internal
}  // namespace oska
