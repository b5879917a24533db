/*
 * Gives tests fixtures that undo themselves: a constructor changes the file system, the
 * environment or a process-wide sink, and the destructor removes or resets it. The collectors
 * install a callback that appends to their own list under a mutex, and records() returns a copy
 * taken under the same lock. Two collectors of one kind must not overlap, since the end of either
 * clears the shared sink; two ScopedEnv objects for one variable must end in reverse order.
 */
#include "testutil/testutil.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/TraceClient.h"
#include "platform/oskataskmgr.h"

namespace testutil {

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/cc_test_XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated copy of the
  // template.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // Passing an error_code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& relative) const { return path_ + "/" + relative; }

std::string TempDir::write(const std::string& relative, const std::string& contents) const {
  std::string full = file(relative);
  WriteFile(full, contents);
  return full;
}

void WriteFile(const std::string& path, const std::string& contents) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  const char* old = getenv(name);
  had_ = old != nullptr;
  // Copied before setenv, which may invalidate the pointer from getenv. had_ tells an empty old
  // value from an unset variable.
  if (had_) old_ = old;
  setenv(name, value.c_str(), 1);
}

ScopedEnv::ScopedEnv(const char* name) : name_(name) {
  const char* old = getenv(name);
  had_ = old != nullptr;
  if (had_) old_ = old;
  unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

TraceCollector::TraceCollector() {
  auto* client = oSKAcommon::TraceClient::Instance();
  old_level_ = client->minLevel();
  client->setMinLevel(0);
  client->setSink([this](int level, int selector, const std::string& text) {
    std::lock_guard<std::mutex> lock(mu_);
    records_.push_back({level, selector, text});
  });
}

TraceCollector::~TraceCollector() {
  auto* client = oSKAcommon::TraceClient::Instance();
  // The sink captured this, so it is taken out before the members it writes to are destroyed.
  client->setSink(nullptr);
  client->setMinLevel(old_level_);
}

std::vector<TraceRecord> TraceCollector::records() const {
  std::lock_guard<std::mutex> lock(mu_);
  return records_;
}

void TraceCollector::clear() {
  std::lock_guard<std::mutex> lock(mu_);
  records_.clear();
}

OutputCollector::OutputCollector() {
  oSkaSetOutputSink([this](const std::string& text, int a, int b) {
    std::lock_guard<std::mutex> lock(mu_);
    records_.push_back({text, a, b});
  });
}

OutputCollector::~OutputCollector() { oSkaSetOutputSink(nullptr); }

std::vector<OutputRecord> OutputCollector::records() const {
  std::lock_guard<std::mutex> lock(mu_);
  return records_;
}

void OutputCollector::clear() {
  std::lock_guard<std::mutex> lock(mu_);
  records_.clear();
}

}  // namespace testutil
