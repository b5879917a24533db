#include "jsonout.h"

#include <cstdio>

#include "utf8.h"

namespace oska {

namespace {

std::string Hex(unsigned char byte) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

}  // namespace

std::string ValidUtf8(const std::string& bytes) {
  std::string result;
  result.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = Utf8SequenceLength(bytes, i);
    if (length == 0) {
      result += Hex(static_cast<unsigned char>(bytes[i]));
      ++i;
    } else {
      result.append(bytes, i, length);
      i += length;
    }
  }
  return result;
}

Json Text(const std::string& bytes) { return Json(ValidUtf8(bytes)); }

Json Position(unsigned long number) { return number == 0 ? Json(nullptr) : Json(number); }

Json FindingJson(const std::string& file, unsigned long line, unsigned long column,
                 const std::string& severity, const std::string& code, const std::string& message,
                 const std::string& item) {
  Json json = Json::object();
  json["file"] = Text(file);
  json["line"] = Position(line);
  json["column"] = Position(line == 0 ? 0 : column);
  json["severity"] = Text(severity);
  json["code"] = Text(code);
  json["message"] = Text(message);
  json["item"] = Text(item);
  return json;
}

void AddRefMembers(const RefFinding& finding, Json& json) {
  if (!finding.function.empty()) json["function"] = Text(finding.function);
  if (!finding.files.empty()) {
    json["files"] = Json::array();
    for (const std::string& file : finding.files) json["files"].push_back(Text(file));
  }
}

Json RefsSummaryJson(const RefsReport& report, bool listUnused) {
  Json summary = Json::object();
  summary["files"] = report.files;
  summary["references"] = report.references;
  summary["checked"] = report.checked;
  summary["undefined"] = report.undefined.size();
  summary["not_checked"] = report.unchecked.size();
  summary["unused"] = listUnused ? Json(report.unused.size()) : Json(nullptr);
  return summary;
}

std::string Dump(const Json& document) {
  // Every string went through ValidUtf8; replacing is only a last guard.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string KvLine(const std::string& key, const std::string& value) {
  auto escape = [](const std::string& text, bool isKey) {
    std::string result;
    for (char c : text) {
      const unsigned char byte = static_cast<unsigned char>(c);
      if (c == '\\') {
        result += "\\\\";
      } else if (c == '\n') {
        result += "\\n";
      } else if (c == '\r') {
        result += "\\r";
      } else if (c == '\t') {
        result += "\\t";
      } else if (byte < 0x20 || byte == 0x7F || (isKey && c == '=')) {
        result += Hex(byte);
      } else {
        result += c;
      }
    }
    return result;
  };
  return escape(key, true) + "=" + escape(value, false);
}

}  // namespace oska
