// Message files: the elements a lookup reaches, and what it cannot.
#include <map>
#include <set>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "lint_internal.h"

#include "catalogue/msgindex.h"
#include "catalogue/msglimits.h"
#include "catalogue/msgrules.h"

namespace oska {
namespace internal {

namespace {

using oSKAcommon::DOM_Document;
using oSKAcommon::kMaxArgBytes;
using oSKAcommon::catalogue_internal::ArgumentFault;
using oSKAcommon::catalogue_internal::CheckMessageName;
using oSKAcommon::catalogue_internal::MsgIndex;
using oSKAcommon::catalogue_internal::ShortestTagPath;
using oSKAcommon::catalogue_internal::ValueOf;
using xercesc::DOMElement;
using xercesc::DOMNode;

// The line and column of each element of a parsed document, from its
// bytes: the n-th start tag of the file is the n-th element of the document
// in document order, leaving out what entity references bring in. When the
// two counts differ, no element is placed.
class Places {
 public:
  Places(const DOMElement* root, const XmlSourceMap& map) : map_(map) {
    std::vector<const DOMNode*> stack{root};
    std::vector<const DOMNode*> order;
    while (!stack.empty()) {
      const DOMNode* node = stack.back();
      stack.pop_back();
      order.push_back(node);
      std::vector<const DOMNode*> children;
      for (const DOMNode* child = node->getFirstChild(); child != nullptr;
           child = child->getNextSibling()) {
        if (child->getNodeType() == DOMNode::ELEMENT_NODE) children.push_back(child);
      }
      stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    if (order.size() != map.elements.size()) return;
    for (std::size_t i = 0; i < order.size(); ++i) index_[order[i]] = i;
  }

  void place(const DOMNode* element, unsigned long& line, unsigned long& column) const {
    auto found = index_.find(element);
    if (found == index_.end()) return;
    line = map_.elements[found->second].line;
    column = map_.elements[found->second].column;
  }

 private:
  const XmlSourceMap& map_;
  std::map<const DOMNode*, std::size_t> index_;
};

// Places the last finding or item of `report` at `element`.
void PlaceFinding(FileReport& report, const Places& places, const DOMNode* element) {
  places.place(element, report.findings.back().line, report.findings.back().column);
}

void PlaceItem(FileReport& report, const Places& places, const DOMNode* element) {
  places.place(element, report.items.back().line, report.items.back().column);
}

std::vector<DOMElement*> ElementChildren(DOMNode* node) {
  std::vector<DOMElement*> children;
  for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    if (child->getNodeType() == DOMNode::ELEMENT_NODE) {
      children.push_back(static_cast<DOMElement*>(child));
    }
  }
  return children;
}

const XMLCh kName[] = u"name";

bool IsBlank(const XMLCh* text) {
  for (; text != nullptr && *text != 0; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
  }
  return true;
}

// Why a lookup of a message does not return the text its author wrote, or
// an empty string when it does.
std::string FirstChildProblem(const DOMElement* message) {
  const DOMNode* first = message->getFirstChild();
  if (first == nullptr) return std::string();
  switch (first->getNodeType()) {
    case DOMNode::COMMENT_NODE:
      return "its first child is a comment: a lookup returns the comment's text, not the message";
    case DOMNode::PROCESSING_INSTRUCTION_NODE:
      return "its first child is a processing instruction: a lookup returns its data, not the "
             "message";
    case DOMNode::ENTITY_REFERENCE_NODE:
      return "its first child is an entity reference: a lookup returns no text";
    case DOMNode::CDATA_SECTION_NODE:
      if (first->getNextSibling() != nullptr) {
        return "its first child is a CDATA section followed by more: a lookup returns the CDATA "
               "section's text only";
      }
      return std::string();
    default:
      return std::string();
  }
}

// A named element with element children that also holds text: a lookup of
// it as a message returns its first child's text only.
bool MixesTextAndElements(const DOMElement* element) {
  for (const DOMNode* child = element->getFirstChild(); child != nullptr;
       child = child->getNextSibling()) {
    const auto type = child->getNodeType();
    if ((type == DOMNode::TEXT_NODE || type == DOMNode::CDATA_SECTION_NODE) &&
        !IsBlank(child->getNodeValue())) {
      return true;
    }
  }
  return false;
}

// Reports each element by how the catalogue's index reaches it
// (MsgIndex::ReachOf): the rules of which element a lookup finds are the
// index's, this only phrases what it says.
class MessageCheck {
 public:
  MessageCheck(const DOM_Document& document, const std::string& root, const Places& places,
               FileReport& report)
      : reach_(MsgIndex::ReachOf(document)),
        rootLength_(root.size()),
        places_(places),
        report_(report) {}

  void walk(DOMElement* element, const std::string& path) {
    for (DOMElement* child : ElementChildren(element)) visit(child, path);
  }

 private:
  MsgIndex::Reach ReachOf(const DOMNode* element) const {
    auto found = reach_.find(element);
    return found == reach_.end() ? MsgIndex::Reach() : found->second;
  }

  // The shortest tag path that designates the node at `path`.
  std::size_t Shortest(const std::string& path) const {
    return ShortestTagPath(path.size() > rootLength_ ? path.size() - rootLength_ - 1 : 0);
  }

  void visit(DOMElement* child, const std::string& path) {
    const std::string tag = Narrow(child->getTagName());
    const bool hasChildren = !ElementChildren(child).empty();
    const MsgIndex::Reach reach = ReachOf(child);
    if (child->getAttributeNode(kName) == nullptr) {
      // The tag-path locator still reaches a nameless element by its element
      // name, so only a leaf, or one hidden behind a name or an earlier tag,
      // can never be found.
      if (hasChildren && reach.step == MsgIndex::Reach::kByElementName) {
        walk(child, path + "/" + tag);
      } else {
        Add(report_, Severity::kError, "name-missing", path,
            "element <" + tag + "> has no name attribute: it can never be found");
        PlaceFinding(report_, places_, child);
      }
      return;
    }

    const std::string name = Narrow(child->getAttribute(kName));
    const std::string itemPath = path + "/" + name;
    const ArgumentFault fault = CheckMessageName(name);
    const std::string limit = std::to_string(kMaxArgBytes);
    if (fault == ArgumentFault::kNameEmpty) {
      Add(report_, Severity::kError, "name-empty", path,
          "element <" + tag + "> has an empty name: it can never be found");
    } else if (fault == ArgumentFault::kNameSlash) {
      Add(report_, Severity::kError, "name-slash", path,
          "name \"" + name + "\" contains \"/\": it can never be found");
    } else if (!reach.message) {
      Add(report_, Severity::kError, "name-repeated", path,
          "name \"" + name + "\" repeats an earlier element: lookups always find the earlier one");
    } else if (fault == ArgumentFault::kNameTooLong) {
      Add(report_, Severity::kWarning, "name-too-long", path,
          "name \"" + name.substr(0, 37) + "...\" has " + std::to_string(name.size()) +
              " bytes: a lookup takes at most " + limit);
    } else if (tag == "param") {
      report_.items.push_back(MakeItem(ItemKind::kParam, itemPath, Narrow(ValueOf(child))));
      PlaceItem(report_, places_, child);
      return;
    } else if (hasChildren) {
      group(child, path, itemPath, reach);
      return;
    } else {
      report_.items.push_back(MakeItem(ItemKind::kMessage, itemPath, Narrow(ValueOf(child))));
      PlaceItem(report_, places_, child);
      const std::string problem = FirstChildProblem(child);
      if (!problem.empty()) {
        Add(report_, Severity::kWarning, "first-child", itemPath, problem);
        PlaceFinding(report_, places_, child);
      }
      return;
    }
    PlaceFinding(report_, places_, child);
  }

  void group(DOMElement* child, const std::string& path, const std::string& itemPath,
             const MsgIndex::Reach& reach) {
    report_.items.push_back(MakeItem(ItemKind::kGroup, itemPath));
    PlaceItem(report_, places_, child);
    if (reach.step == MsgIndex::Reach::kNoStep) {
      Add(report_, Severity::kError, "group-unreachable", itemPath,
          "no tag path reaches the group: nothing below it can be found");
      PlaceFinding(report_, places_, child);
      return;
    }
    const std::size_t shortest = Shortest(itemPath);
    if (shortest > kMaxArgBytes && Shortest(path) <= kMaxArgBytes) {
      Add(report_, Severity::kWarning, "tag-path-too-long", itemPath,
          "the tag path has at least " + std::to_string(shortest) +
              " bytes, even with a module name of one byte: a lookup takes at most " +
              std::to_string(kMaxArgBytes) + ", so nothing below it can be found");
      PlaceFinding(report_, places_, child);
    }
    if (MixesTextAndElements(child)) {
      Add(report_, Severity::kWarning, "text-and-elements", itemPath,
          "holds text and elements: a lookup of it returns the text of its first child only");
      PlaceFinding(report_, places_, child);
    }
    walk(child, reach.step == MsgIndex::Reach::kByName ? itemPath
                                                       : path + "/" + Narrow(child->getTagName()));
  }

  const MsgIndex::ReachMap reach_;
  const std::size_t rootLength_;
  const Places& places_;
  FileReport& report_;
};

}  // namespace

FileReport ReadMessageFile(const std::string& path) {
  FileReport report;
  const Source source = ReadSource(path);
  AddEncodingFindings(source, report);
  const ParsedXml parsed = ParseXml(path);
  if (parsed.error.present) {
    AddParseFailure(path, parsed.error, source, report);
    return report;
  }
  DOMElement* root = parsed.document.get()->getDocumentElement();
  const Places places(root, source.map);
  const std::string rootTag = Narrow(root->getTagName());
  MessageCheck(parsed.document, rootTag, places, report).walk(root, rootTag);
  return report;
}

}  // namespace internal
}  // namespace oska
