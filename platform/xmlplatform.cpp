// One-time Xerces-C initialisation and the hardened DOM parser.
#include "platform/xmlplatform.h"

#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/framework/XMLElementDecl.hpp>
#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/RuntimeException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLURL.hpp>

#include "platform/xmltext.h"

#include <xercesc/dom/DOMDocument.hpp>

namespace oSKAcommon {

namespace {

using xercesc::XMLPlatformUtils;
using xercesc::XMLString;

// ---------------------------------------------------------------------------
// One-time initialisation.

// Guards the one call of XMLPlatformUtils::Initialize. g_initialized is
// also read without the mutex on the fast path.
std::mutex g_initMutex;
std::atomic<bool> g_initialized{false};

// ---------------------------------------------------------------------------
// The parse's memory budget.

// A parse may use 256 MiB plus 64 bytes per byte of input. A DOM needs a few
// times its file's size (text held as UTF-16, node records, the scanner's
// buffers), so the budget stays far above any real file (a 50 MB file gets
// about 3.4 GB) while a small file that expands one large entity many times
// is stopped after a few hundred megabytes.
constexpr std::uint64_t kBaseBudget = 256ull << 20;
constexpr std::uint64_t kBudgetPerInputByte = 64;

// Entity references a parse may expand; real files use a handful.
constexpr XMLSize_t kEntityExpansionLimit = 100000;

std::uint64_t BudgetFor(std::uint64_t inputSize) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (inputSize > (kMax - kBaseBudget) / kBudgetPerInputByte) return kMax;
  return kBaseBudget + kBudgetPerInputByte * inputSize;
}

// Counts the bytes a parser and its document hold and throws Xerces-C's
// OutOfMemoryException, which the parser passes on, when a parse would go
// past its budget. The budget is lifted once the document is adopted, so
// that reading a loaded document never fails on it.
//
// Every block is kept on a list, and the manager frees whatever is still
// allocated when it goes: by then the parser and the document that used it
// are gone, so anything left is memory Xerces-C forgot to give back (it
// loses a few hundred bytes on every external DTD and on some failed
// parses).
class BudgetedMemoryManager : public xercesc::MemoryManager {
 public:
  explicit BudgetedMemoryManager(std::uint64_t budget) : budget_(budget) {
    blocks_.prev = blocks_.next = &blocks_;
  }

  ~BudgetedMemoryManager() override {
    Block* block = blocks_.next;
    while (block != &blocks_) {
      Block* next = block->next;
      ::operator delete(block);
      block = next;
    }
  }

  BudgetedMemoryManager(const BudgetedMemoryManager&) = delete;
  BudgetedMemoryManager& operator=(const BudgetedMemoryManager&) = delete;

  xercesc::MemoryManager* getExceptionMemoryManager() override {
    return XMLPlatformUtils::fgMemoryManager;
  }

  void* allocate(XMLSize_t size) override {
    if (size > std::numeric_limits<std::uint64_t>::max() - kHeader) {
      throw xercesc::OutOfMemoryException();
    }
    const std::uint64_t total = static_cast<std::uint64_t>(size) + kHeader;
    std::lock_guard<std::mutex> lock(mutex_);
    if (total > budget_ || used_ > budget_ - total) {
      // The parser frees and resets its state on the way out and may need a
      // little memory to do so; the first refusal grants that once, so the
      // total stays bounded.
      if (!graceGiven_) {
        graceGiven_ = true;
        if (budget_ <= std::numeric_limits<std::uint64_t>::max() - kGrace) budget_ += kGrace;
      }
      throw xercesc::OutOfMemoryException();
    }
    void* memory = ::operator new(static_cast<std::size_t>(total), std::nothrow);
    if (memory == nullptr) throw xercesc::OutOfMemoryException();
    Block* block = static_cast<Block*>(memory);
    block->size = total;
    block->prev = &blocks_;
    block->next = blocks_.next;
    blocks_.next->prev = block;
    blocks_.next = block;
    used_ += total;
    return static_cast<char*>(memory) + kHeader;
  }

  void deallocate(void* p) override {
    if (p == nullptr) return;
    Block* block = reinterpret_cast<Block*>(static_cast<char*>(p) - kHeader);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      block->prev->next = block->next;
      block->next->prev = block->prev;
      used_ -= block->size;
    }
    ::operator delete(block);
  }

  void liftBudget() {
    std::lock_guard<std::mutex> lock(mutex_);
    graceGiven_ = true;
    budget_ = std::numeric_limits<std::uint64_t>::max();
  }

 private:
  struct Block {
    Block* prev;
    Block* next;
    std::uint64_t size;  // header included
  };

  // The header in front of each block, keeping the caller's part maximally
  // aligned.
  static constexpr std::size_t kHeader = (sizeof(Block) + alignof(std::max_align_t) - 1) /
                                         alignof(std::max_align_t) * alignof(std::max_align_t);
  static constexpr std::uint64_t kGrace = 16ull << 20;

  // mutex_ guards everything below. A parser and its document are used by
  // one thread at a time, so it is never contended; it keeps the list sound
  // should a document's last handle be dropped on another thread.
  std::mutex mutex_;
  std::uint64_t budget_;
  std::uint64_t used_ = 0;
  bool graceGiven_ = false;
  Block blocks_;  // list head
};

// ---------------------------------------------------------------------------
// Local-only entity resolution.

using xml_internal::Narrow;

// Length of the URI scheme at the start of `ref` ("file" for "file:/x"),
// 0 when `ref` has none.
std::size_t SchemeLength(const std::string& ref) {
  if (ref.empty() || !std::isalpha(static_cast<unsigned char>(ref[0]))) return 0;
  for (std::size_t i = 1; i < ref.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(ref[i]);
    if (c == ':') return i;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

bool IEquals(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local path of a "file:" URL; false when it names another host.
bool FileUrlToPath(const std::string& url, std::string& path) {
  std::string rest = url.substr(5);  // after "file:"
  if (rest.compare(0, 2, "//") == 0) {
    const std::size_t slash = rest.find('/', 2);
    const std::string host =
        rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (!host.empty() && !IEquals(host, "localhost")) return false;
    rest = slash == std::string::npos ? std::string("/") : rest.substr(slash);
  }
  const std::size_t end = rest.find_first_of("?#");
  if (end != std::string::npos) rest.resize(end);
  path.clear();
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
        HexValue(rest[i + 2]) >= 0) {
      path.push_back(static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2])));
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  return !path.empty();
}

// The local file that `systemId`, referenced from `base`, names; false when
// it names anything but a local file (another scheme, a host).
bool LocalPathFor(const std::string& systemId, const std::string& base, std::string& path) {
  if (systemId.empty()) return false;
  if (systemId.compare(0, 2, "//") == 0) return false;  // network-path reference
  const std::size_t scheme = SchemeLength(systemId);
  if (scheme > 0) {
    if (!IEquals(systemId.substr(0, scheme), "file")) return false;
    return FileUrlToPath(systemId, path);
  }
  if (systemId[0] == '/') {
    path = systemId;
    return true;
  }
  std::string basePath;
  if (!base.empty()) {
    const std::size_t baseScheme = SchemeLength(base);
    if (baseScheme > 0) {
      if (!IEquals(base.substr(0, baseScheme), "file")) return false;
      if (!FileUrlToPath(base, basePath)) return false;
    } else if (base.compare(0, 2, "//") == 0) {
      return false;
    } else {
      basePath = base;
    }
  }
  const std::size_t slash = basePath.rfind('/');
  path = slash == std::string::npos ? systemId : basePath.substr(0, slash + 1) + systemId;
  return true;
}

// Reads external DTDs, entities and schemas from local files only. Any other
// address is reported as an error to the parser's error handler and refused
// by throwing, which ends the parse; nothing is ever fetched over a network.
class LocalEntityResolver : public xercesc::XMLEntityResolver {
 public:
  void setParser(xercesc::XercesDOMParser* parser) { parser_ = parser; }

  xercesc::InputSource* resolveEntity(xercesc::XMLResourceIdentifier* id) override {
    const XMLCh* systemId = id != nullptr ? id->getSystemId() : nullptr;
    std::string path;
    if (!LocalPathFor(Narrow(systemId), Narrow(id != nullptr ? id->getBaseURI() : nullptr), path)) {
      refuse(id, systemId, "non-local entity");
    }
    // A device or a pipe would block the parse (and the lock its caller
    // holds) or feed it without end; only regular files are read.
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      refuse(id, systemId, "entity that is not a regular file");
    }
    XMLCh* widePath = XMLString::transcode(path.c_str());
    if (widePath == nullptr) refuse(id, systemId, "non-local entity");
    try {
      auto* source = new xercesc::LocalFileInputSource(widePath);
      XMLString::release(&widePath);
      return source;
    } catch (...) {
      XMLString::release(&widePath);
      throw;
    }
  }

 private:
  [[noreturn]] void refuse(xercesc::XMLResourceIdentifier* id, const XMLCh* systemId,
                           const char* what) {
    static const XMLCh kEmpty[] = {0};
    const XMLCh* shown = systemId != nullptr ? systemId : kEmpty;
    // Reported here as well as thrown, so that the parse counts as failed
    // even where the scanner downgrades a failed load (a schema) to a warning.
    xercesc::ErrorHandler* handler = parser_ != nullptr ? parser_->getErrorHandler() : nullptr;
    if (handler != nullptr) {
      const std::string text =
          std::string("refused to read the ") + what + " '" + Narrow(shown) + "'";
      XMLCh* message = XMLString::transcode(text.c_str());
      const xercesc::Locator* locator = id != nullptr ? id->getLocator() : nullptr;
      try {
        if (locator != nullptr) {
          handler->error(xercesc::SAXParseException(message, *locator));
        } else {
          handler->error(xercesc::SAXParseException(message, nullptr, shown, 0, 0));
        }
      } catch (...) {
        XMLString::release(&message);
        throw;
      }
      XMLString::release(&message);
    }
    throw xercesc::MalformedURLException(__FILE__, __LINE__,
                                         xercesc::XMLExcepts::URL_UnsupportedProto1, shown);
  }

  xercesc::XercesDOMParser* parser_ = nullptr;
};

// ---------------------------------------------------------------------------
// Nesting depth.

// Elements a document may nest; real files nest a few dozen. Deeper
// documents would overflow the stack of recursive walks (Xerces-C's own text
// and release code among them), so the parse fails instead.
constexpr unsigned kMaxElementDepth = 10000;

// A DOM parser that fails the parse, through the error handler like any
// other error, when elements nest deeper than kMaxElementDepth.
class DepthLimitedDOMParser : public xercesc::XercesDOMParser {
 public:
  explicit DepthLimitedDOMParser(xercesc::MemoryManager* memory)
      : xercesc::XercesDOMParser(nullptr, memory) {}

  void startDocument() override {
    depth_ = 0;
    xercesc::XercesDOMParser::startDocument();
  }

  void startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                    const XMLCh* const elemPrefix,
                    const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                    const XMLSize_t attrCount, const bool isEmpty, const bool isRoot) override {
    // An empty element gets no endElement.
    if (!isEmpty && ++depth_ > kMaxElementDepth) refuse();
    xercesc::XercesDOMParser::startElement(elemDecl, urlId, elemPrefix, attrList, attrCount,
                                           isEmpty, isRoot);
  }

  void endElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                  const bool isRoot, const XMLCh* const elemPrefix) override {
    if (depth_ > 0) --depth_;
    xercesc::XercesDOMParser::endElement(elemDecl, urlId, isRoot, elemPrefix);
  }

 private:
  // Reports the error to the handler (so the parse counts as failed with
  // this text), then throws an XMLException, which makes the scanner stop
  // the parse and clean up.
  [[noreturn]] void refuse() {
    xercesc::ErrorHandler* handler = getErrorHandler();
    if (handler != nullptr) {
      const std::string text =
          "elements nested deeper than " + std::to_string(kMaxElementDepth) + " levels";
      XMLCh* message = XMLString::transcode(text.c_str());
      const xercesc::Locator* locator = getScanner()->getLocator();
      try {
        if (locator != nullptr) {
          handler->error(xercesc::SAXParseException(message, *locator));
        } else {
          handler->error(xercesc::SAXParseException(message, nullptr, nullptr, 0, 0));
        }
      } catch (...) {
        XMLString::release(&message);
        throw;
      }
      XMLString::release(&message);
    }
    throw xercesc::RuntimeException(__FILE__, __LINE__, xercesc::XMLExcepts::Gen_UnexpectedEOF);
  }

  unsigned depth_ = 0;
};

}  // namespace

bool XmlPlatformInitialize() {
  if (g_initialized.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> lock(g_initMutex);
  if (g_initialized.load(std::memory_order_relaxed)) return true;
  try {
    XMLPlatformUtils::Initialize();
  } catch (const xercesc::XMLException&) {
    return false;  // a later call tries again
  }
  // Never terminated: a Terminate that reaches zero would break every
  // document still alive.
  g_initialized.store(true, std::memory_order_release);
  return true;
}

struct GuardedDOMParser::Impl {
  explicit Impl(std::uint64_t inputSize)
      : memory(std::make_shared<BudgetedMemoryManager>(BudgetFor(inputSize))) {
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    parser.reset(new DepthLimitedDOMParser(memory.get()));
    parser->setSecurityManager(&security);
    parser->setXMLEntityResolver(&resolver);
    parser->setDisableDefaultEntityResolution(true);
    resolver.setParser(parser.get());
  }

  // Declared before the parser so that they outlive it; the documents the
  // parser hands out keep `memory` alive on their own.
  std::shared_ptr<BudgetedMemoryManager> memory;
  xercesc::SecurityManager security;
  LocalEntityResolver resolver;
  std::unique_ptr<xercesc::XercesDOMParser> parser;
};

GuardedDOMParser::GuardedDOMParser(std::uint64_t inputSize) : impl_(new Impl(inputSize)) {}

GuardedDOMParser::~GuardedDOMParser() = default;

xercesc::XercesDOMParser& GuardedDOMParser::parser() { return *impl_->parser; }

DOM_Document GuardedDOMParser::adoptDocument() {
  xercesc::DOMDocument* document = impl_->parser->adoptDocument();
  if (document == nullptr) return DOM_Document();
  impl_->memory->liftBudget();
  return DOM_Document(document, impl_->memory);
}

}  // namespace oSKAcommon
