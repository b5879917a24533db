// The trace client's protocol and the output sink.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <ace/Message_Block.h>
#include <gtest/gtest.h>

#include "platform/TraceClient.h"
#include "platform/oskataskmgr.h"
#include "testutil/testutil.h"

namespace {

using oSKAcommon::TraceClient;

TEST(TraceClientTest, StartsAtFailuresOnlyAndEnablesLevelsAtOrAboveTheMinimum) {
  unsetenv("OSKA_TRACE_LEVEL");  // read at the first Instance() of this process
  TraceClient* client = TraceClient::Instance();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client, TraceClient::Instance());
  // Holds only while nothing in this process has changed the minimum, since the client is one
  // shared object.
  EXPECT_EQ(client->minLevel(), 5);

  const int selector = 2;
  // A level is enabled when its number is at least the minimum. TRACE_LEVEL_ERROR is 5, so it
  // passes at minimum 5 and is off at minimum 6, which silences even errors.
  struct Row {
    int minLevel;
    oSKAcommon::_ETraceLevel level;
    bool enabled;
  } rows[] = {
      {3, oSKAcommon::TRACE_LEVEL_DETAIL, false}, {3, oSKAcommon::TRACE_LEVEL_INFO, true},
      {3, oSKAcommon::TRACE_LEVEL_ERROR, true},   {5, oSKAcommon::TRACE_LEVEL_WARNING, false},
      {5, oSKAcommon::TRACE_LEVEL_ERROR, true},   {6, oSKAcommon::TRACE_LEVEL_ERROR, false},
      {1, oSKAcommon::TRACE_LEVEL_DEBUG, true},
  };
  for (const Row& row : rows) {
    client->setMinLevel(row.minLevel);
    EXPECT_EQ(client->checkValid(row.level, selector), row.enabled)
        << "minimum " << row.minLevel << ", level " << row.level;
  }
  // The last row leaves the minimum at 1. The client outlives this test, so the starting value is
  // put back for the tests that follow in the same process.
  client->setMinLevel(5);
}

// Four calls must give three records: the null block adds none, while a block with empty text
// still counts as a trace and arrives as an empty string.
TEST(TraceClientTest, SinkReceivesExactlyTheFormattedText) {
  testutil::TraceCollector traces;
  TraceClient* client = TraceClient::Instance();
  const std::string longText(5000, 'x');  // far beyond any fixed buffer
  client->trace(oSKAcommon::TRACE_LEVEL_ERROR, 2,
                client->setBody("oSKAMsgImpl::loadXML(): path [%s] is not accesable", "/a b"));
  client->trace(oSKAcommon::TRACE_LEVEL_INFO, 7, client->setBody("%s|%d", longText.c_str(), 1));
  client->trace(oSKAcommon::TRACE_LEVEL_INFO, 2, client->setBody("%s", ""));
  client->trace(oSKAcommon::TRACE_LEVEL_INFO, 2, nullptr);  // ignored

  const auto records = traces.records();
  ASSERT_EQ(records.size(), 3u);
  // The sink gets the level as a plain integer, and the selector goes through untouched.
  EXPECT_EQ(records[0].level, 5);
  EXPECT_EQ(records[0].selector, 2);
  EXPECT_EQ(records[0].text, "oSKAMsgImpl::loadXML(): path [/a b] is not accesable");
  EXPECT_EQ(records[1].selector, 7);
  // The marker after the 5000 characters sits at the very end, so a cut at any length would lose
  // it.
  EXPECT_EQ(records[1].text, longText + "|1");
  EXPECT_EQ(records[2].text, "");
}

TEST(TraceClientTest, SetBodyFillsTheBlockWithoutTerminator) {
  TraceClient* client = TraceClient::Instance();
  ACE_Message_Block* block = client->setBody("a%dc", 5);
  ASSERT_NE(block, nullptr);
  // The text is taken from the read pointer and the block's length, not as a C string. For a5c the
  // length must be 3; a terminator counted in it would give four characters and fail the
  // comparison.
  EXPECT_EQ(std::string(block->rd_ptr(), block->length()), "a5c");
  // This block is never handed to trace(), so the test has to release it. Blocks passed to trace()
  // in the other tests are not released by their callers.
  block->release();
}

TEST(TraceClientTest, EmptySinkRestoresStandardError) {
  TraceClient* client = TraceClient::Instance();
  // Installs a sink that swallows everything, so that the null passed next has something to
  // replace.
  client->setSink([](int, int, const std::string&) {});
  client->setSink(nullptr);
  testing::internal::CaptureStderr();
  client->trace(oSKAcommon::TRACE_LEVEL_ERROR, 2, client->setBody("to stderr %d", 42));
  // Ends the capture before the checks run, so that their own output goes to the real standard
  // error.
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("to stderr 42"), std::string::npos) << err;
  EXPECT_EQ(err.back(), '\n');
  // The text passed in has no line feed, so the single one found here was added by the default
  // trace output.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST(TraceClientTest, SlowSinkDoesNotBlockReplacingIt) {
  // A sink that waits until setSink has run elsewhere would deadlock if the
  // client held its lock while calling it.
  TraceClient* client = TraceClient::Instance();
  std::atomic<bool> replaced{false};
  client->setSink([&replaced](int, int, const std::string&) {
    while (!replaced.load()) std::this_thread::yield();
  });
  std::thread tracer(
      [client] { client->trace(oSKAcommon::TRACE_LEVEL_ERROR, 2, client->setBody("slow")); });
  // Gives the tracer time to enter the sink, where it spins until the flag is set, so that setSink
  // is called while the sink is still running.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  client->setSink(nullptr);
  // Must come after setSink has returned. Setting the flag earlier would free the sink too soon
  // and hide a lock held during the call.
  replaced = true;
  // The sink refers to the local flag, so the thread has to end before the flag goes out of scope.
  tracer.join();
}

TEST(TraceClientTest, ConcurrentTracesAllArrive) {
  testutil::TraceCollector traces;
  TraceClient* client = TraceClient::Instance();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The loop variable t is captured by value because the loop goes on changing it while the
    // threads run.
    threads.emplace_back([client, t] {
      for (int i = 0; i < 200; ++i) {
        if (client->checkValid(oSKAcommon::TRACE_LEVEL_ERROR, 2)) {
          client->trace(oSKAcommon::TRACE_LEVEL_ERROR, 2, client->setBody("%d:%d", t, i));
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Eight threads with 200 traces each give 1600 records. Only the count is checked, since the
  // order between threads is not fixed.
  EXPECT_EQ(traces.records().size(), 8u * 200u);
}

TEST(OutputSinkTest, SinkGetsTextAndIntegersUnchanged) {
  // The two integers differ in the second record, and one is negative, so swapped arguments or a
  // lost sign would be noticed.
  testutil::OutputCollector output;
  oSkaOutputString("Open the res file /x fail !\n", 1, 1);
  oSkaOutputString("second", -3, 7);
  oSkaOutputString(nullptr, 1, 1);  // ignored
  const auto records = output.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "Open the res file /x fail !\n");
  EXPECT_EQ(records[0].a, 1);
  EXPECT_EQ(records[0].b, 1);
  EXPECT_EQ(records[1].text, "second");
  EXPECT_EQ(records[1].a, -3);
  EXPECT_EQ(records[1].b, 7);
}

// Unlike the default trace output, this one adds no line feed: the second text must end the
// captured output exactly as it was passed.
TEST(OutputSinkTest, DefaultWritesTheTextUnchangedToStandardError) {
  oSkaSetOutputSink(nullptr);
  testing::internal::CaptureStderr();
  oSkaOutputString("Failed to getRootGroup!\n", 1, 1);
  oSkaOutputString("no line end", 1, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to getRootGroup!\nno line end");
}

}  // namespace

// The minimum level comes from OSKA_TRACE_LEVEL, read when the client is
// first used. Each case runs in a freshly started child process (the
// "threadsafe" death-test style re-executes the binary), so it sees a client
// that does not exist yet, however the tests are run.
TEST(TraceClientEnvTest, MinimumComesFromTheEnvironmentAtFirstUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Only a value that is a number as a whole counts. So 0 is taken as a real minimum, while 4x is
  // rejected entirely, not read as 4, and falls back to 5.
  struct Row {
    const char* label;
    const char* value;  // null: unset
    int expected;
  } rows[] = {
      {"unset", nullptr, 5},       {"progress", "3", 3},       {"zero", "0", 0},
      {"not a number", "loud", 5}, {"trailing junk", "4x", 5}, {"empty", "", 5},
  };
  // A child starts this test again from the top and runs only the statement of its own row. The
  // client must therefore not be used anywhere in this body outside that statement, or the child
  // would have read the environment too early.
  for (const Row& row : rows) {
    // The block runs in the child, so its environment changes never reach the parent. The child
    // reports through its exit code, 0 for the expected minimum and 1 otherwise, and the empty
    // pattern accepts whatever it prints.
    EXPECT_EXIT(
        {
          if (row.value != nullptr) {
            setenv("OSKA_TRACE_LEVEL", row.value, 1);
          } else {
            // The child inherits the parent's environment, so a value set outside the test run has
            // to be removed here.
            unsetenv("OSKA_TRACE_LEVEL");
          }
          TraceClient::Instance();
          setenv("OSKA_TRACE_LEVEL", "1", 1);  // read once: later changes are ignored
          std::_Exit(TraceClient::Instance()->minLevel() == row.expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << row.label;
  }
}
