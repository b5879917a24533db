// The catalogue's module table, message file loading and lookups.

#include "catalogue/oSKAMsgImpl.h"

#include <malloc.h>

#include <atomic>
#include <cstring>
#include <iostream>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <ace/Guard_T.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLString.hpp>

#include "catalogue/msgindex.h"
#include "catalogue/msglimits.h"
#include "catalogue/msgload.h"
#include "catalogue/msgtrace.h"
#include "catalogue/published.h"
#include "platform/TraceClient.h"
#include "platform/commutil.h"
#include "platform/escape.h"
#include "platform/oskaos.h"
#include "platform/xmlplatform.h"

namespace oSKAcommon {

namespace {

using catalogue_internal::IsParamElement;
using catalogue_internal::MsgIndex;
using catalogue_internal::NamedAs;
using catalogue_internal::NameOf;
using catalogue_internal::NarrowCopy;
using catalogue_internal::ReportParseFailure;
using catalogue_internal::Trace;
using catalogue_internal::ValueOf;
using xercesc::DOMNode;
using xercesc::XMLString;

using Guard = ACE_Guard<ACE_Thread_Mutex>;

// Narrows `text` into `out` (room for kMaxWideChars and a NUL) by keeping
// the low 8 bits of each character; false when it is longer than that.
bool NarrowLowBytes(const wchar_t* text, char* out) {
  for (std::size_t n = 0; n <= kMaxWideChars; ++n) {
    out[n] = static_cast<char>(static_cast<unsigned long>(text[n]) & 0xFFu);
    if (text[n] == L'\0') return true;
  }
  return false;
}

// The first piece that oSKACommonUtils::split(tagPath, "/") gives (the
// first non-empty text between slashes), or "" when it gives none. Taken in
// place, since the lookups need no other piece.
std::string_view FirstPiece(const char* tagPath) {
  const char* start = tagPath;
  while (*start == '/') ++start;
  const char* end = start;
  while (*end != '\0' && *end != '/') ++end;
  return std::string_view(start, static_cast<std::size_t>(end - start));
}

// Loaded modules by name. A copy shares the indexes: init copies the map,
// never an index.
class ModuleMap {
 public:
  const MsgIndex* find(std::string_view name) const {
    if (map_.size() <= kFew) {
      for (const auto& module : few_) {
        if (module.first == name) return module.second;
      }
      return nullptr;
    }
    // Debian's abseil has a string_view of its own.
    auto found = map_.find(absl::string_view(name.data(), name.size()));
    return found != map_.end() ? found->second.get() : nullptr;
  }

  bool contains(const std::string& name) const { return map_.find(name) != map_.end(); }

  void assign(const std::string& name, std::shared_ptr<const MsgIndex> index) {
    map_.insert_or_assign(name, std::move(index));
    few_.clear();
    if (map_.size() > kFew) return;
    for (const auto& module : map_) few_.emplace_back(module.first, module.second.get());
  }

 private:
  // Up to this many modules, comparing the name with each beats hashing it.
  static constexpr std::size_t kFew = 4;

  absl::flat_hash_map<std::string, std::shared_ptr<const MsgIndex>> map_;
  // The same modules while there are at most kFew of them.
  std::vector<std::pair<std::string, const MsgIndex*>> few_;
};

// Finds the module named by the first piece of `tagPath`, tracing
// `missingFormat` when none is loaded. A path of delimiters only names no
// module and is answered the same way.
const MsgIndex* FindModule(const ModuleMap& modules, const char* tagPath,
                           const char* missingFormat) {
  const std::string_view moduleName = FirstPiece(tagPath);
  if (!moduleName.empty()) {
    if (const MsgIndex* index = modules.find(moduleName)) return index;
  }
  Trace(TRACE_LEVEL_ERROR, missingFormat, EscapeControls(std::string(moduleName)).c_str());
  return nullptr;
}

// A node that a tag path designates, in the index that holds it.
struct Designated {
  const MsgIndex* index = nullptr;
  MsgIndex::NodeId node = MsgIndex::kNone;
};

// The node `tagPath` designates: 0 and `found`, or 5003, or 5022 (with
// `missingFormat` traced) when its module is not loaded.
int Designate(const ModuleMap& modules, std::string_view tagPath, const char* missingFormat,
              Designated& found) {
  // The module piece is read up to a NUL, as from a C string.
  const MsgIndex* index = FindModule(modules, tagPath.data(), missingFormat);
  if (index == nullptr) return kMsgFailure;
  const MsgIndex::NodeId node = index->designate(tagPath);
  if (node == MsgIndex::kNone) return kMsgPathNotFound;
  found = Designated{index, node};
  return kMsgSuccess;
}

// A message found through an index.
struct Found {
  const MsgIndex* index = nullptr;
  MsgIndex::NodeId message = MsgIndex::kNone;
  // The message's text, valid while the index is; copied by its length.
  std::string_view text;
};

// A message lookup through the index: 0 and `found`, or 5003, 5007 or 5022.
// The arguments are measured once, at most one byte past the limit, checked
// by the catalogue's argument rule (catalogue/msglimits.h) and their lengths
// passed down to the index.
int Translate(const ModuleMap& modules, const char* tagPath, const char* msgName, Found& found) {
  if (tagPath == nullptr || msgName == nullptr) return kMsgFailure;
  const std::string_view path(tagPath, strnlen(tagPath, kMaxArgBytes + 1));
  const std::string_view name(msgName, strnlen(msgName, kMaxArgBytes + 1));
  if (catalogue_internal::CheckArguments(path, name) != catalogue_internal::ArgumentFault::kNone) {
    return kMsgFailure;
  }
  const MsgIndex* index =
      FindModule(modules, tagPath, "oSKAMsgImpl::msgTranslate:moduleName=%s not load.");
  if (index == nullptr) return kMsgFailure;
  MsgIndex::Hit hit;
  switch (index->find(path, name, hit)) {
    case MsgIndex::Lookup::kNoPath:
      return kMsgPathNotFound;
    case MsgIndex::Lookup::kNoMessage:
      return kMsgNotFound;
    case MsgIndex::Lookup::kFound:
      break;
  }
  found = Found{index, hit.node, hit.text};
  return kMsgSuccess;
}

// The designated node of `tagPath` in `document`, or null (then `status`
// holds the answer: 5003 for a path not in the document).
DOMNode* Designate(std::string tagPath, const DOM_Document& document, int& status) {
  XMLTagsUtil locator(std::move(tagPath));
  if (locator.validatePath(document) != 0) {
    status = kMsgPathNotFound;
    return nullptr;
  }
  status = kMsgSuccess;
  return locator.getNode();
}

// The walk of msgTranslateImpl. Every answer leaves a new string in `text`.
int TranslateIn(const char* tagPath, const char* msgName, CORBA::String_out text,
                const DOM_Document& document) {
  // Reached without msgTranslate's checks only from a derived class.
  if (tagPath == nullptr) {
    text = CORBA::string_dup("");
    return kMsgPathNotFound;
  }

  int status = kMsgSuccess;
  DOMNode* node = Designate(tagPath, document, status);
  if (status != kMsgSuccess) {
    text = CORBA::string_dup("");
    return status;
  }
  if (node == nullptr || node->getChildNodes() == nullptr || msgName == nullptr) {
    text = CORBA::string_dup("");
    return kMsgNotFound;
  }

  // Siblings rather than item(i): the same children in the same order,
  // without walking the list from its start for every index.
  for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    if (!NamedAs(child, msgName)) continue;

    if (!child->hasChildNodes()) {
      text = CORBA::string_dup("");
      return kMsgSuccess;
    }
    try {
      text = NarrowCopy(ValueOf(child));
    } catch (...) {
      text = CORBA::string_dup("");
      return kMsgNotFound;
    }
    return kMsgSuccess;
  }
  text = CORBA::string_dup("");
  return kMsgNotFound;
}

// The designated node of a list walk, or null with the answer in `status`.
DOMNode* ListedNode(const std::string& tagPath, const DOM_Document& document, int& status) {
  if (tagPath.empty()) {
    status = kMsgFailure;
    return nullptr;
  }
  DOMNode* node = Designate(tagPath, document, status);
  if (status != kMsgSuccess) return nullptr;
  if (node == nullptr || !node->hasChildNodes()) {
    status = kMsgFailure;
    return nullptr;
  }
  return node;
}

// Index size from which init returns freed memory to the system.
constexpr std::size_t kTrimAfterIndexBytes = std::size_t{4} << 20;

// Clears a flag on every way out of init.
class FlagUp {
 public:
  explicit FlagUp(std::atomic<bool>& flag) : flag_(flag) { flag_.store(true); }
  ~FlagUp() { flag_.store(false, std::memory_order_release); }
  FlagUp(const FlagUp&) = delete;
  FlagUp& operator=(const FlagUp&) = delete;

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

// One published state of the module table. Replaced whole by init; the
// indexes it shares with the state before are kept alive by either.
struct oSKAMsgImpl::Snapshot {
  ModuleMap modules;
};

struct oSKAMsgImpl::Table {
  // Written by init only, under table_mutex_.
  catalogue_internal::Published<Snapshot> published{std::make_unique<const Snapshot>()};
  // Set while an init runs: lookups then wait on table_mutex_.
  std::atomic<bool> loading{false};
};

// What a lookup reads: first, while an init runs, the wait for it on
// table_mutex_ (outside any read section, since init waits for the readers
// inside theirs), then a read section on the current snapshot.
class oSKAMsgImpl::View {
 public:
  explicit View(oSKAMsgImpl& impl) : waited_(WaitForInit(impl)), reader_(impl.table_->published) {}
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // The snapshot, valid for the View's scope; null when the wait for an
  // init cannot take table_mutex_.
  const Snapshot* get() const { return waited_ ? reader_.get() : nullptr; }

 private:
  static bool WaitForInit(oSKAMsgImpl& impl) {
    if (!impl.table_->loading.load(std::memory_order_acquire)) return true;
    Guard wait(impl.table_mutex_);
    return wait.locked();
  }

  const bool waited_;
  catalogue_internal::Published<Snapshot>::Reader reader_;
};

oSKAMsgImpl::oSKAMsgImpl() : table_(new Table) {}

// The table's destructor waits for the lookups still reading it.
oSKAMsgImpl::~oSKAMsgImpl() = default;

int oSKAMsgImpl::init(const std::string& moduleName, const std::string& path, bool isSync) {
  // Lets go of the snapshot init replaces once no lookup can read it any
  // more. That wait runs after table_mutex_ is released, so that a lookup
  // that loads a module from inside (a trace callback) never waits for an
  // init that waits for it.
  catalogue_internal::Published<Snapshot>::Replaced replaced;
  std::size_t indexBytes = 0;
  {
    Guard guard(table_mutex_);
    if (!guard.locked()) return kMsgFailure;
    FlagUp loading(table_->loading);

    // init is the only writer, and it holds table_mutex_.
    const ModuleMap& modules = table_->published.current()->modules;
    if (modules.contains(moduleName) && !isSync) {
      Trace(TRACE_LEVEL_INFO, "oSKAMsgImpl::init(): moduleName = %s, path = %s has been loaded",
            EscapeControls(moduleName).c_str(), EscapeControls(path).c_str());
      return kMsgSuccess;
    }
    Trace(TRACE_LEVEL_INFO, "oSKAMsgImpl::init(): moduleName = %s, path = %s, isSync=%d",
          EscapeControls(moduleName).c_str(), EscapeControls(path).c_str(), isSync ? 1 : 0);

    std::shared_ptr<const MsgIndex> index;
    const int result = catalogue_internal::LoadIndex(path, &oSKAMsgImpl::loadXML, index);
    if (result != kMsgSuccess) return result;

    // The index is built (or mapped) before it is published, and the new
    // table is a copy of the module map (names and shared indexes): the
    // lookups still reading the old one see it whole.
    std::unique_ptr<Snapshot> next;
    try {
      indexBytes = index->memoryUsed();
      next = std::make_unique<Snapshot>();
      next->modules = modules;
      next->modules.assign(moduleName, std::move(index));
    } catch (...) {
      // Out of memory for the index: the file does not load.
      return kMsgLoadFailed;
    }
    replaced = table_->published.replace(std::move(next));
  }
  // Frees the replaced snapshot, and with it every index only it held (a
  // reloaded module's), once the lookups that may read it have returned.
  replaced = {};
  // A large build leaves its scratch tables' pages with the allocator; hand
  // them back, so that a loaded module keeps only what it uses resident.
  if (indexBytes >= kTrimAfterIndexBytes) malloc_trim(0);
  return kMsgSuccess;
}

int oSKAMsgImpl::loadXML(const std::string& path, DOM_Document& document) {
  // Xerces-C is set up once per process and never terminated here: a
  // Terminate would pull the library from under documents other threads use.
  if (!XmlPlatformInitialize()) return kMsgLoadFailed;

  if (path.empty()) {
    Trace(TRACE_LEVEL_ERROR, "oSKAMsgImpl::loadXML(): path [%s] is empty", path.c_str());
    return kMsgLoadFailed;
  }
  // A path with a NUL names no file: access() would test the part before it.
  if (path.find('\0') != std::string::npos || OSKA_OS::access(path.c_str(), 0, "UTF-8") != 0) {
    Trace(TRACE_LEVEL_ERROR, "oSKAMsgImpl::loadXML(): path [%s] is not accesable",
          EscapeControls(path).c_str());
    return kMsgLoadFailed;
  }

  try {
    // Read from the very file that access() checked, never a URL it might
    // spell; a directory or anything else that is no regular file fails as
    // a file that does not parse.
    XmlParseError error;
    DOM_Document parsed = ReadXmlFile(path, XmlReadSettings(), error);
    if (!parsed.isNull()) {
      document = parsed;
      return kMsgSuccess;
    }
  } catch (...) {
    // std::bad_alloc and anything else the parse throws: the file did not
    // load.
  }
  ReportParseFailure(path);
  return kMsgLoadFailed;
}

int oSKAMsgImpl::msgTranslate(const char* tagPath, const char* msgName, CORBA::String_out text) {
  const View view(*this);
  const Snapshot* snapshot = view.get();
  Found found;
  const int status =
      snapshot != nullptr ? Translate(snapshot->modules, tagPath, msgName, found) : kMsgFailure;
  if (status != kMsgSuccess) {
    text = CORBA::string_dup("");
    return status;
  }
  const std::string_view foundText = found.text;
  char* copy = CORBA::string_alloc(static_cast<CORBA::ULong>(foundText.size()));
  std::memcpy(copy, foundText.data(), foundText.size());
  copy[foundText.size()] = '\0';
  text = copy;
  return kMsgSuccess;
}

int oSKAMsgImpl::msgTranslateImpl(const char* tagPath, const char* msgName, CORBA::String_out text,
                                  DOM_Document document) {
  return TranslateIn(tagPath, msgName, text, document);
}

// The lookups below take no lock unless an init is running (View):
// a table mutex that cannot be taken answers only such a lookup.

std::string oSKAMsgImpl::getMsg(const std::string& tagPath, const std::string& msgName) {
  const View view(*this);
  const Snapshot* snapshot = view.get();
  if (snapshot == nullptr) return msgName;
  Found found;
  if (Translate(snapshot->modules, tagPath.c_str(), msgName.c_str(), found) != kMsgSuccess) {
    return msgName;
  }
  return std::string(found.text);
}

int oSKAMsgImpl::getMsg(const char* tagPath, const char* msgName, char*& text) {
  const View view(*this);
  const Snapshot* snapshot = view.get();
  if (snapshot == nullptr) return kMsgFailure;
  Found found;
  if (Translate(snapshot->modules, tagPath, msgName, found) != kMsgSuccess) return kMsgFailure;
  const std::string_view foundText = found.text;
  char* buffer = new char[foundText.size() + 1];
  std::memcpy(buffer, foundText.data(), foundText.size());
  buffer[foundText.size()] = '\0';
  text = buffer;
  return kMsgSuccess;
}

namespace {

// The wide text of a message found in `modules`: 0 and a new buffer, or the
// failure of the lookup.
int WideMessage(const ModuleMap& modules, const char* tagPath, const char* msgName,
                wchar_t*& text) {
  Found found;
  if (Translate(modules, tagPath, msgName, found) != kMsgSuccess) return kMsgFailure;
  text = found.index->newWideText(found.message);
  return kMsgSuccess;
}

}  // namespace

int oSKAMsgImpl::sgetMsg(const char* tagPath, const char* msgName, wchar_t*& text) {
  const View view(*this);
  const Snapshot* snapshot = view.get();
  if (snapshot == nullptr) return kMsgFailure;
  return WideMessage(snapshot->modules, tagPath, msgName, text);
}

int oSKAMsgImpl::wgetMsg(const wchar_t* tagPath, const wchar_t* msgName, wchar_t*& text) {
  const View view(*this);
  const Snapshot* snapshot = view.get();
  if (snapshot == nullptr) return kMsgFailure;
  if (tagPath == nullptr || msgName == nullptr) return kMsgFailure;

  // Each wide character keeps its low 8 bits; no code-page conversion.
  char narrowPath[kMaxWideChars + 1];
  char narrowName[kMaxWideChars + 1];
  if (!NarrowLowBytes(tagPath, narrowPath) || !NarrowLowBytes(msgName, narrowName)) {
    return kMsgFailure;
  }
  return WideMessage(snapshot->modules, narrowPath, narrowName, text);
}

int oSKAMsgImpl::getMsgSeq(const std::string& tagPath, ParamList*& list) {
  const View view(*this);
  const Snapshot* snapshot = view.get();
  if (snapshot == nullptr) return kMsgFailure;

  list = new ParamList();
  if (tagPath.empty()) return kMsgFailure;
  Designated node;
  const int status =
      Designate(snapshot->modules, tagPath, "oSKAMsgImpl::getMsgSeq:moduleName=%s not load.", node);
  if (status != kMsgSuccess) return status;
  if (!node.index->hasChildNodes(node.node)) return kMsgFailure;
  node.index->params(node.node, *list);
  return kMsgSuccess;
}

int oSKAMsgImpl::getMsgGroups(const std::string& tagPath, StringSeq_out groups) {
  // The caller receives a sequence on every result.
  groups = new StringSeq();
  StringSeq& names = *groups.ptr();
  names.length(0);
  const View view(*this);
  const Snapshot* snapshot = view.get();
  if (snapshot == nullptr) return kMsgFailure;
  if (tagPath.empty()) return kMsgFailure;

  Designated node;
  const int status = Designate(snapshot->modules, tagPath,
                               "oSKAMsgImpl::getMsgGroups:moduleName=%s not load.", node);
  if (status != kMsgSuccess) return status;
  if (!node.index->hasChildNodes(node.node)) return kMsgFailure;
  node.index->groups(node.node, names);
  return kMsgSuccess;
}

int oSKAMsgImpl::msgSeqImpl(const std::string& tagPath, DOM_Document document, ParamList& list) {
  int status = kMsgSuccess;
  DOMNode* node = ListedNode(tagPath, document, status);
  if (node == nullptr) return status;

  // A `param` element with a name is a parameter.
  auto nameOfParam = [](const DOMNode* child) -> const XMLCh* {
    return IsParamElement(child) ? NameOf(child) : nullptr;
  };
  // The list grows by one per parameter; sized for all of them first, it
  // never copies the entries made so far (each copy duplicates two strings).
  CORBA::ULong total = 0;
  for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    if (nameOfParam(child) != nullptr) ++total;
  }
  CORBA::ULong count = list.length();
  if (total > 0) list.length(count + total);
  for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    const XMLCh* name = nameOfParam(child);
    if (name == nullptr) continue;
    list[count].name = NarrowCopy(name);
    list[count].value = NarrowCopy(ValueOf(child));
    ++count;
  }
  return kMsgSuccess;
}

int oSKAMsgImpl::msgGroupsImpl(const std::string& tagPath, DOM_Document document,
                               StringSeq& names) {
  int status = kMsgSuccess;
  DOMNode* node = ListedNode(tagPath, document, status);
  if (node == nullptr) return status;

  // Every named element but a `param` one is a group.
  auto nameOfGroup = [](const DOMNode* child) -> const XMLCh* {
    if (child->getNodeType() != DOMNode::ELEMENT_NODE || IsParamElement(child)) return nullptr;
    return NameOf(child);
  };
  CORBA::ULong total = 0;
  for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    if (nameOfGroup(child) != nullptr) ++total;
  }
  CORBA::ULong count = names.length();
  if (total > 0) names.length(count + total);
  for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    const XMLCh* name = nameOfGroup(child);
    if (name == nullptr) continue;
    names[count] = NarrowCopy(name);
    ++count;
  }
  return kMsgSuccess;
}

}  // namespace oSKAcommon
