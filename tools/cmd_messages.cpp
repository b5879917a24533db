// get, params, groups: lookups in one message file, loaded as a module.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/msgcodes.h"
#include "catalogue/msglimits.h"
#include "catalogue/oSKAMsg.h"
#include "platform/commutil.h"

#include "answer.h"
#include "command.h"

namespace oska {

namespace {

using oSKAcommon::kMaxArgBytes;
using oSKAcommon::kMaxWideChars;

// Loads FILE under the module named by the tag path's first segment; errors
// name `shown` (FILE, or <stdin> for a copy of standard input). kExitOk, or
// the exit code of the error already reported.
int LoadModule(const std::string& file, const std::string& tagPath, const std::string& shown) {
  // The first segment becomes the module name: "alarm/link" loads the file as module "alarm". The
  // lookups that follow pass the whole path, so they find the module under that same name.
  std::vector<std::string> segments;
  oSKACommonUtils::split(tagPath, "/", segments);
  if (segments.empty()) return Error(shown, "the tag path \"" + tagPath + "\" names no module");
  std::string why;
  // Tested apart from init, whose status could not tell an unreadable file from one with bad
  // content.
  if (!Readable(file, why)) return Error(shown, "cannot read the message file: " + why);
  int status;
  {
    // Keeps what init prints out of the command's own output. The block ends right after the call,
    // so the reports below are no longer captured.
    CapturedStdout captured;
    status = oSKAcommon::oSKAMsg::instance()->init(segments[0], file, false);
  }
  // Recorded for success and failure alike; the lookup later replaces it with its own status.
  if (JsonAnswer()) Answer()["status"] = status;
  if (status != oSKAcommon::kMsgSuccess) {
    // The catalogue says only that the file did not load; the checker's
    // reader tells where.
    std::string cause = ParseCause(file, FileKind::kMessage, "not a loadable message file");
    // Puts the shown name wherever the cause mentions the path that was really opened. The search
    // goes on behind the inserted text, since shown may contain file: with "in" and "<stdin>",
    // searching again from the same place would find "in" inside the new text and never end. When
    // both names are equal there is nothing to replace.
    for (std::size_t at = cause.find(file); at != std::string::npos && file != shown;
         at = cause.find(file, at + shown.size())) {
      cause.replace(at, file.size(), shown);
    }
    // A file that does not load is an Error, while a message that is not found is a Miss, so
    // callers must return this code as it is.
    return Error(shown, cause + " " + Status(status));
  }
  return kExitOk;
}

// For commands that open their argument under its own name, so the path read and the path shown
// are the same.
int LoadModule(const std::string& file, const std::string& tagPath) {
  return LoadModule(file, tagPath, file);
}

// Why a lookup under `tagPath` found nothing: the core's distinction between
// a tag path that is not in the document and a node without the message.
bool TagPathPresent(const std::string& tagPath) {
  // The groups themselves are not wanted, only the status. The sequence belongs to the caller and
  // is deleted in either case; deleting a null pointer does nothing.
  oSKAcommon::StringSeq* groups = nullptr;
  const int status = oSKAcommon::oSKAMsg::instance()->getMsgGroups(tagPath, groups);
  delete groups;
  // Any other status counts as present, including that of a node that exists but has nothing to
  // list.
  return status != oSKAcommon::kMsgPathNotFound;
}

// Goes from the cause nearest the caller to the furthest: first arguments that could not match at
// all, then the tag path, then the name. The status is only appended to the text and does not
// choose the case, because one status may stand for several causes.
std::string ExplainMiss(const std::string& tagPath, const std::string& name, int status) {
  using oSKAcommon::catalogue_internal::ArgumentFault;
  const std::string limit = std::to_string(kMaxArgBytes);
  switch (oSKAcommon::catalogue_internal::CheckArguments(tagPath, name)) {
    case ArgumentFault::kPathTooLong:
      return "the tag path is longer than " + limit + " bytes " + Status(status);
    case ArgumentFault::kNameTooLong:
      return "the message name is longer than " + limit + " bytes " + Status(status);
    case ArgumentFault::kNameEmpty:
      return "the message name is empty " + Status(status);
    case ArgumentFault::kNameSlash:
      return "message names cannot contain \"/\": \"" + name + "\" " + Status(status);
    case ArgumentFault::kPathEmpty:  // no module: LoadModule refused it
    case ArgumentFault::kNone:
      break;
  }
  // A second lookup, made only after a miss. It separates a mistyped path such as "alarm/lnk" from
  // a correct path that has no message of that name.
  if (!TagPathPresent(tagPath)) {
    return "not found: the tag path \"" + tagPath + "\" is not in the file " + Status(status);
  }
  return "not found: no message \"" + name + "\" under \"" + tagPath + "\" " + Status(status);
}

std::string Utf8(const wchar_t* text) {
  // With a null destination wcstombs writes nothing and returns the number of bytes needed,
  // without the terminator. The encoding is that of the process's locale.
  const std::size_t length = std::wcstombs(nullptr, text, 0);
  // The value -1 means that some character has no form in that encoding; the whole text is then
  // replaced by "?".
  if (length == static_cast<std::size_t>(-1)) return "?";
  // One byte more than the text, because wcstombs also writes the terminator when there is room;
  // resize then takes it off. In UTF-8 an "é" needs 2 bytes, so the buffer has 3 and the result 2.
  std::string result(length + 1, '\0');
  std::wcstombs(&result[0], text, result.size());
  result.resize(length);
  return result;
}

// The found text of get, in both forms.
int Found(const std::string& text) {
  // Replaces the placeholders that run set before the lookup. The status is already in the answer,
  // set by the caller.
  if (JsonAnswer()) Answer()["found"] = true;
  if (JsonAnswer()) Answer()["text"] = Text(text);
  Line(text);
  return kExitOk;
}

// Loads the file once and then looks the message up through either the narrow or the wide
// interface. Both ways end in Found or Miss, so they give the same output and exit codes.
class GetCommand : public Command {
 public:
  const char* name() const override { return "get"; }
  const char* summary() const override {
    return "  get FILE TAGPATH NAME      print one message text\n";
  }
  const char* help() const override {
    return "usage: oska get [--wide] [--format=json] FILE|- TAGPATH NAME\n"
           "\n"
           "Loads the message file FILE as the module named by the first segment of\n"
           "TAGPATH and prints the text of the message NAME under the node TAGPATH\n"
           "designates. --wide looks it up through the wide interface and prints its\n"
           "UTF-8 form. A missing message exits with 1 and the catalogue's status.\n"
           "FILE \"-\" reads the message file from standard input (named <stdin>).\n"
           "\n"
           "  oska get samples/msg/en_US/alarm.xml alarm/link down\n";
  }
  void define(CLI::App& app) override {
    app.add_flag("--wide", wide_, "look the message up through the wide interface");
  }

  int run(const std::vector<std::string>& args) override {
    if (args.size() != 3) return UsageError("get", "expected FILE TAGPATH NAME");
    // Must live until run returns, since LoadModule opens the copy by its path, and opens it again
    // to explain a failed load.
    StdinCopy input;
    std::string path = args[0];
    if (path == "-") {
      std::string why;
      if (!input.read(why)) return Error(kStdinName, why);
      path = input.path();
    }
    // Two names from here on: path is what gets opened, file is what errors and the JSON answer
    // show.
    const std::string file = args[0] == "-" ? std::string(kStdinName) : args[0];
    const std::string& tagPath = args[1];
    const std::string& name = args[2];
    // Every member is set before loading, so the answer has the same shape however the command
    // ends. After a failed load, found is still false and text still null.
    if (JsonAnswer()) {
      Answer()["file"] = Text(file);
      Answer()["tag_path"] = Text(tagPath);
      Answer()["name"] = Text(name);
      Answer()["wide"] = wide_;
      Answer()["found"] = false;
      Answer()["status"] = nullptr;
      Answer()["text"] = nullptr;
    }
    const int rc = LoadModule(path, tagPath, file);
    if (rc != kExitOk) return rc;
    return wide_ ? GetWide(file, tagPath, name) : GetNarrow(file, tagPath, name);
  }

 private:
  static int GetNarrow(const std::string& file, const std::string& tagPath,
                       const std::string& name) {
    char* text = nullptr;
    const int status = oSKAcommon::oSKAMsg::instance()->getMsg(tagPath.c_str(), name.c_str(), text);
    if (JsonAnswer()) Answer()["status"] = status;
    if (status != oSKAcommon::kMsgSuccess) return Miss(file, ExplainMiss(tagPath, name, status));
    // Copied first because the caller owns the array and frees it on the next line; it was
    // allocated as an array, hence delete[].
    const std::string found = text;
    delete[] text;
    return Found(found);
  }

  static int GetWide(const std::string& file, const std::string& tagPath, const std::string& name) {
    const std::wstring wideTag = oSKACommonUtils::STR2WSTR(tagPath);
    const std::wstring wideName = oSKACommonUtils::STR2WSTR(name);
    wchar_t* text = nullptr;
    const int status =
        oSKAcommon::oSKAMsg::instance()->wgetMsg(wideTag.c_str(), wideName.c_str(), text);
    if (JsonAnswer()) Answer()["status"] = status;
    if (status != oSKAcommon::kMsgSuccess) {
      // The wide interface has its own limit, counted in characters, while ExplainMiss tests the
      // limit in bytes. It therefore has to be tested here, before the general explanation.
      if (wideTag.size() > kMaxWideChars || wideName.size() > kMaxWideChars) {
        return Miss(file, "the wide interface takes at most " + std::to_string(kMaxWideChars) +
                              " characters " + Status(status));
      }
      // A character above U+00FF makes the library look for a different name: U+0141 keeps only
      // 0x41 and is searched as "A". Without this test the miss would be explained as a missing
      // message. The tag path is looked at before the name, and the first such character ends the
      // search.
      for (const std::wstring* arg : {&wideTag, &wideName}) {
        for (wchar_t c : *arg) {
          // wchar_t is signed on some platforms; the cast turns a negative value into a large one,
          // so it is caught as well.
          if (static_cast<unsigned long>(c) > 0xff) {
            return Miss(file,
                        "not found: the wide interface keeps only the low 8 bits of each "
                        "character, and \"" +
                            Utf8(arg->c_str()) + "\" has characters above U+00FF " +
                            Status(status));
          }
        }
      }
      // Neither wide limit applies, so the causes are those of the narrow lookup, tested on the
      // arguments as they were given.
      return Miss(file, ExplainMiss(tagPath, name, status));
    }
    // Converted before the wide array is freed, because the pointer is of no use after delete[].
    const std::string found = Utf8(text);
    delete[] text;
    return Found(found);
  }

  bool wide_ = false;
};

// Knows two causes only: any status other than kMsgPathNotFound is explained as a node without
// children, so it must not be called after a success.
std::string ExplainListMiss(const std::string& tagPath, int status) {
  if (status == oSKAcommon::kMsgPathNotFound) {
    return "not found: the tag path \"" + tagPath + "\" is not in the file " + Status(status);
  }
  return "not found: the node \"" + tagPath + "\" has no children " + Status(status);
}

// The members of a params or groups answer before the lookup.
void StartListAnswer(const std::string& file, const std::string& tagPath, const char* list) {
  // Text output needs no preparation. In JSON the empty array stays in place when loading or the
  // lookup fails, so the list named by the third argument is present in each answer.
  if (!JsonAnswer()) return;
  Answer()["file"] = Text(file);
  Answer()["tag_path"] = Text(tagPath);
  Answer()["found"] = false;
  Answer()["status"] = nullptr;
  Answer()[list] = Json::array();
}

class ParamsCommand : public Command {
 public:
  const char* name() const override { return "params"; }
  const char* summary() const override {
    return "  params FILE TAGPATH        print the parameters under a node\n";
  }
  const char* help() const override {
    return "usage: oska params [--format=json] FILE TAGPATH\n"
           "\n"
           "Prints the <param> children of the node TAGPATH designates, one\n"
           "name=value line each, in document order.\n"
           "\n"
           "  oska params samples/msg/en_US/alarm.xml alarm/link\n";
  }
  void define(CLI::App& /*app*/) override {}

  int run(const std::vector<std::string>& args) override {
    if (args.size() != 2) return UsageError("params", "expected FILE TAGPATH");
    const std::string& file = args[0];
    const std::string& tagPath = args[1];
    StartListAnswer(file, tagPath, "params");
    // The argument is opened as it stands; unlike get, this command does not treat "-" as standard
    // input.
    const int rc = LoadModule(file, tagPath);
    if (rc != kExitOk) return rc;
    oSKAcommon::ParamList* list = nullptr;
    const int status = oSKAcommon::oSKAMsg::instance()->getMsgSeq(tagPath, list);
    // Takes ownership before the status is looked at, so the early return for a miss frees the
    // list too. The loop goes on using the plain pointer, which stays valid until run returns.
    std::unique_ptr<oSKAcommon::ParamList> owned(list);
    if (JsonAnswer()) Answer()["status"] = status;
    if (status != oSKAcommon::kMsgSuccess) return Miss(file, ExplainListMiss(tagPath, status));
    if (JsonAnswer()) Answer()["found"] = true;
    for (CORBA::ULong i = 0; i < list->length(); ++i) {
      // The casts select the plain character pointer among the conversions a CORBA string member
      // offers; std::string then copies the text.
      const std::string paramName = static_cast<const char*>((*list)[i].name);
      const std::string value = static_cast<const char*>((*list)[i].value);
      if (JsonAnswer()) {
        // Name and value stay apart here, so a value that contains "=" is unambiguous, which the
        // joined text line cannot promise.
        Answer()["params"].push_back({{"name", Text(paramName)}, {"value", Text(value)}});
      }
      Line(paramName + "=" + value);
    }
    return kExitOk;
  }
};

class GroupsCommand : public Command {
 public:
  const char* name() const override { return "groups"; }
  const char* summary() const override {
    return "  groups FILE TAGPATH        print the groups under a node\n";
  }
  const char* help() const override {
    return "usage: oska groups [--format=json] FILE TAGPATH\n"
           "\n"
           "Prints the names of the named children of the node TAGPATH designates\n"
           "that are not <param> elements, one per line, in document order.\n"
           "\n"
           "  oska groups samples/msg/en_US/alarm.xml alarm\n";
  }
  void define(CLI::App& /*app*/) override {}

  int run(const std::vector<std::string>& args) override {
    if (args.size() != 2) return UsageError("groups", "expected FILE TAGPATH");
    const std::string& file = args[0];
    const std::string& tagPath = args[1];
    StartListAnswer(file, tagPath, "groups");
    const int rc = LoadModule(file, tagPath);
    if (rc != kExitOk) return rc;
    oSKAcommon::StringSeq* groups = nullptr;
    const int status = oSKAcommon::oSKAMsg::instance()->getMsgGroups(tagPath, groups);
    // Owns the sequence on every way out, as in params, including the return for a miss just
    // below.
    std::unique_ptr<oSKAcommon::StringSeq> owned(groups);
    if (JsonAnswer()) Answer()["status"] = status;
    // The sequence may be read only after this test, since a failed lookup need not have set the
    // pointer.
    if (status != oSKAcommon::kMsgSuccess) return Miss(file, ExplainListMiss(tagPath, status));
    if (JsonAnswer()) Answer()["found"] = true;
    for (CORBA::ULong i = 0; i < groups->length(); ++i) {
      const std::string group = static_cast<const char*>((*groups)[i]);
      if (JsonAnswer()) Answer()["groups"].push_back(Text(group));
      Line(group);
    }
    return kExitOk;
  }
};

}  // namespace

std::unique_ptr<Command> NewGetCommand() { return std::make_unique<GetCommand>(); }
std::unique_ptr<Command> NewParamsCommand() { return std::make_unique<ParamsCommand>(); }
std::unique_ptr<Command> NewGroupsCommand() { return std::make_unique<GroupsCommand>(); }

}  // namespace oska
