// Loading one message file into an index.
#include "catalogue/msgload.h"

#include <unistd.h>

#include <utility>

#include "catalogue/msgcodes.h"
#include "catalogue/msgcompiled.h"
#include "catalogue/msgtrace.h"
#include "platform/escape.h"
#include "platform/xmlplatform.h"

namespace oSKAcommon {
namespace catalogue_internal {

namespace {

// `index` is assigned only on success. A file that does not open as compiled and one with a
// foreign code set share the same trace, report and result, differing only in `why`.
int LoadCompiled(const std::string& path, std::shared_ptr<const MsgIndex>& index) {
  CompiledFile file;
  std::string why;
  if (OpenCompiled(path, file, why) == Opened::kOpened) {
    const std::string codeset = ProcessCodeset();
    if (file.codeset == codeset) {
      index = std::move(file.index);
      return kMsgSuccess;
    }
    // OpenCompiled accepted the file here, so the cause has to be filled in for the trace below.
    why = "it was compiled under code set " + file.codeset + ", this process uses " + codeset;
  }
  Trace(TRACE_LEVEL_INFO, "oSKAMsgImpl::init(): compiled file [%s] refused: %s",
        EscapeControls(path).c_str(), why.c_str());
  ReportParseFailure(path);
  return kMsgLoadFailed;
}

// The compiled file beside a message file, when it is current.
bool LoadBeside(const std::string& path, std::shared_ptr<const MsgIndex>& index) {
  const std::string compiled = CompiledPathFor(path);
  // Tested before the message file is read, so a file with nothing beside it costs no extra read
  // or hash and leaves no trace.
  if (::access(compiled.c_str(), F_OK) != 0) return false;
  std::string bytes;
  std::string why;
  CompiledFile file;
  // Starting from kRefused makes an unreadable message file reach the trace below, since only
  // kNone stays silent.
  Beside found = Beside::kRefused;
  if (!ReadWholeFile(path, bytes)) {
    why = "the message file cannot be read";
  } else {
    found = LookBeside(path, HashOfBytes(bytes), file, why);
  }
  if (found == Beside::kCurrent) {
    index = std::move(file.index);
    return true;
  }
  if (found != Beside::kNone) {
    Trace(TRACE_LEVEL_INFO, "oSKAMsgImpl::init(): compiled file [%s] not used: %s",
          EscapeControls(compiled).c_str(), why.c_str());
  }
  return false;
}

}  // namespace

// A failed compiled file at `path` itself ends the load, while a failed one beside it only falls
// through to the XML parse. Exceptions from any of these routes become kMsgLoadFailed, so none
// reaches init.
int LoadIndex(const std::string& path, XmlLoader loadXml, std::shared_ptr<const MsgIndex>& index) {
  try {
    // A path with a NUL names no file; loadXml reports it.
    if (path.find('\0') == std::string::npos) {
      if (StartsWithCompiledMagic(path)) return LoadCompiled(path, index);
      if (LoadBeside(path, index)) return kMsgSuccess;
    }
    DOM_Document document;
    const int result = loadXml(path, document);
    if (result != kMsgSuccess) return result;
    index = std::make_shared<const MsgIndex>(document);
    return kMsgSuccess;
  } catch (...) {
    // Out of memory for the index: the file does not load.
    return kMsgLoadFailed;
  }
}

bool CompileMessageFile(const std::string& xmlPath, const std::string& outPath, std::string& why) {
  try {
    std::string bytes;
    if (!ReadWholeFile(xmlPath, bytes)) {
      why = "cannot read it";
      return false;
    }
    // ReadXmlFile reads the path again by itself, so this hash is taken first and compared with a
    // third read after the parse.
    const SourceHash source = HashOfBytes(bytes);
    XmlParseError error;
    DOM_Document document = ReadXmlFile(xmlPath, XmlReadSettings(), error);
    if (document.isNull()) {
      why = error.line != 0 ? "line " + std::to_string(error.line) + ", column " +
                                  std::to_string(error.column) + ": " + error.message
                            : error.message;
      return false;
    }
    const MsgIndex index(document);
    // The index is still written out below, so it must not depend on the document released here.
    document = DOM_Document();
    // The bytes hashed are the bytes parsed.
    if (!ReadWholeFile(xmlPath, bytes) || HashOfBytes(bytes) != source) {
      why = "it changed while it was compiled";
      return false;
    }
    return WriteCompiled(index, source, outPath, why);
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
}

}  // namespace catalogue_internal
}  // namespace oSKAcommon
