/*
 * Reads the "oska:" comments of one file and decides from them which findings about it are turned
 * off. A text resource file is worked out at once, in the constructor, into a table keyed by line;
 * an XML file keeps its element map, and at() works out the answer on each call by going from an
 * element up through its parents. Codes for the whole file are gathered apart and go into every
 * answer. Marks that are not understood are kept as written and become warnings in
 * UnknownMarkFindings().
 */
#include "marks.h"

#include <sstream>

#include "platform/oskaos.h"

namespace oska {

namespace {

// Runs of separators give no empty words: "ignore a,, b" yields "ignore", "a" and "b". Because
// "\r" separates too, the last word of a CRLF line carries no stray "\r".
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The text after "oska:" of a comment line of a text resource file.
bool TextMark(const std::string& line, std::string& mark) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return false;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 5, "oska:") != 0) return false;
  mark = line.substr(i + 5);
  return true;
}

}  // namespace

void FileMarks::add(const std::string& mark, TextMarks& marks) {
  const std::vector<std::string> words = Words(mark);
  // The word counts are part of the test: "same" with anything after it, or "ignore" without a
  // code, falls through to the unknown marks.
  if (words.size() == 1 && words[0] == "same") {
    marks.same = true;
  } else if (words.size() > 1 && words[0] == "ignore") {
    marks.ignored.insert(words.begin() + 1, words.end());
  } else if (words.size() > 1 && words[0] == "ignore-file") {
    // Read once, from the file's list of every mark.
  } else {
    unknown_.push_back(mark);
  }
}

FileMarks::FileMarks(const std::string& bytes, FileKind kind) {
  xml_ = kind != FileKind::kResourceText;
  if (xml_) {
    map_ = ScanXmlSource(bytes);
    for (const std::string& mark : map_.allMarks) {
      const std::vector<std::string> words = Words(mark);
      if (words.size() > 1 && words[0] == "ignore-file") {
        fileIgnored_.insert(words.begin() + 1, words.end());
      }
    }
    // The unknown marks once each, in file order.
    for (const XmlElementPlace& element : map_.elements) {
      // at() reads an element's marks again from the map, so add() is called here only for what it
      // appends to unknown_.
      TextMarks unused;
      for (const std::string& mark : element.marks) add(mark, unused);
    }
    return;
  }
  std::istringstream in(bytes);
  std::string line;
  unsigned long number = 0;
  TextMarks pending;
  while (std::getline(in, line)) {
    ++number;
    std::string mark;
    if (TextMark(line, mark)) {
      const std::vector<std::string> words = Words(mark);
      if (words.size() > 1 && words[0] == "ignore-file") {
        fileIgnored_.insert(words.begin() + 1, words.end());
      } else {
        add(mark, pending);
      }
      continue;
    }
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos && line[first] == '#') continue;  // another comment
    if (pending.same || !pending.ignored.empty()) lines_[number] = pending;
    pending = TextMarks();
  }
}

TextMarks FileMarks::at(unsigned long line, unsigned long column) const {
  TextMarks marks;
  marks.ignored = fileIgnored_;
  if (!xml_) {
    auto found = lines_.find(line);
    if (found != lines_.end()) {
      marks.same = found->second.same;
      marks.ignored.insert(found->second.ignored.begin(), found->second.ignored.end());
    }
    return marks;
  }
  for (int index = map_.at(line, column); index >= 0;
       index = map_.elements[static_cast<std::size_t>(index)].parent) {
    for (const std::string& mark : map_.elements[static_cast<std::size_t>(index)].marks) {
      const std::vector<std::string> words = Words(mark);
      if (words.size() == 1 && words[0] == "same") marks.same = true;
      if (words.size() > 1 && words[0] == "ignore")
        marks.ignored.insert(words.begin() + 1, words.end());
    }
  }
  return marks;
}

bool FileMarks::ignores(const Finding& finding) const {
  if (fileIgnored_.count(finding.code) != 0) return true;
  if (finding.line == 0) return false;
  return at(finding.line, finding.column).ignored.count(finding.code) != 0;
}

std::vector<Finding> UnknownMarkFindings(const std::string& path, const FileMarks& marks) {
  std::vector<Finding> findings;
  for (const std::string& mark : marks.unknown()) {
    Finding finding;
    finding.file = path;
    finding.severity = Severity::kWarning;
    finding.code = "mark-unknown";
    finding.message = "\"oska:" + mark + "\" is no mark oska knows: it is not applied";
    findings.push_back(finding);
  }
  return findings;
}

FileMarks ReadMarks(const std::string& path, FileKind kind) {
  const int fd = OSKA_OS::openRegularFile(path);
  if (fd < 0) return FileMarks();
  std::ostringstream bytes;
  {
    OSKA_OS::FileStreamBuf file(fd);
    // For an empty file this inserts nothing and sets the stream's failbit; str() still gives an
    // empty string, which yields no marks.
    bytes << &file;
  }
  return FileMarks(bytes.str(), kind);
}

}  // namespace oska
