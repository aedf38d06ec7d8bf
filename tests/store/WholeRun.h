// One whole load and update on a real folder, and what must hold afterwards
// whatever went wrong in between: the connections are never lost, success is
// never claimed for a rewrite that is not in the file, and no plaintext is left
// behind without the message saying where it is.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ConnectionStore.h"
#include "Fixtures.h"
#include "RecordingPlatform.h"
#include "StandInCipher.h"
#include "StoreFailure.h"

namespace vektest {

// Four connections, two of them LAN, and a remainder behind the last record:
// the load writes the remainder back, the update drops it.
inline std::vector<vek::ConnectionRecord> WholeRunRecords() {
  return {SampleRecord(1, " lan "), SampleRecord(2, "TCP  "), SampleRecord(3, "LAN  "), SampleRecord(4, "WLAN ")};
}
inline constexpr wchar_t kWholeRunHost[] = L"vek.empresa.es";

// What an earlier attempt left in Vekconex.tmp before the run: no connections.
inline constexpr char kLeftover[] = "restos de un intento anterior";

inline std::string WholeRunOriginal() { return Plaintext(WholeRunRecords()) + "resto"; }

// What the connection file must hold after a successful update.
inline std::string WholeRunRewrite() {
  std::vector<vek::ConnectionRecord> records = WholeRunRecords();
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].Number = static_cast<std::int16_t>(i + 1);
    if (i == 0 || i == 2) records[i].Address.Store(kWholeRunHost);
  }
  return Plaintext(records);
}

struct WholeRunResult {
  bool succeeded = false;
  bool untrapped = false;  // a failure before the load's trap: the program's final report
  std::wstring message;    // the one message box, if any
};

inline WholeRunResult RunLoadAndUpdate(vek::ConnectionStore& store, RecordingPlatform& platform,
                                       const std::wstring& folder) {
  WholeRunResult result;
  platform.messages.clear();
  try {
    result.succeeded =
        Shown(platform, store.LoadConnections(folder, kTestKey)) &&
        Shown(platform, store.UpdateConnections(folder, kWholeRunHost, kTestKey));
  } catch (const vek::UntrappedFailure&) {
    result.untrapped = true;
  }
  EXPECT_LE(platform.messages.size(), 1u);
  if (!platform.messages.empty()) result.message = platform.messages[0];
  return result;
}

// How the connection file and the temporary file were left, and whether that is allowed.
struct WholeRunVerdict {
  bool lostData = false;       // the connections exist nowhere
  bool falseSuccess = false;   // success claimed without the rewrite in the file
  bool keptPlaintext = false;  // the original kept in plaintext, as the message says
  bool whole = false;          // the connection file holds the original or the rewrite
};

// `before`: the connection file's bytes before the run. `strict`: a single
// failure, after which the connection file must hold the original or the rewrite.
inline WholeRunVerdict CheckWholeRun(const TempFolder& folder, const WholeRunResult& run, const std::string& before,
                                     bool strict) {
  WholeRunVerdict verdict;
  const std::filesystem::path cfg = folder.File("Vekconex.cfg");
  const std::filesystem::path tmp = folder.File("Vekconex.tmp");
  const std::wstring cfgText = folder.Text() + L"\\Vekconex.cfg";
  const std::wstring tmpText = folder.Text() + L"\\Vekconex.tmp";
  const std::optional<std::string> now = standin::Open(ReadBytes(cfg), kTestKey);
  const bool original = now && *now == WholeRunOriginal();
  const bool rewrite = now && *now == WholeRunRewrite();
  verdict.whole = original || rewrite;
  const bool tmpLeft = std::filesystem::exists(tmp);
  const auto says = [&](const std::wstring& text) { return run.message.find(text) != std::wstring::npos; };

  if (run.succeeded) {
    EXPECT_TRUE(run.message.empty()) << "a box was shown on success";
    EXPECT_FALSE(tmpLeft) << "plaintext left after success";
    verdict.falseSuccess = !rewrite;
    EXPECT_FALSE(verdict.falseSuccess) << "success, but the file does not hold the rewrite";
    return verdict;
  }
  if (run.untrapped) {
    EXPECT_TRUE(run.message.empty());
    EXPECT_EQ(ReadBytes(cfg), before) << "a failure before the decrypt changed the connection file";
  } else {
    EXPECT_FALSE(run.message.empty()) << "failure without a message";
  }
  // The documented exception: the connection file could not be brought back to
  // a verified state, and the original plaintext is kept, named in the message.
  verdict.keptPlaintext = says(vek::describe::PlaintextKept(tmpText));
  if (verdict.keptPlaintext) {
    EXPECT_TRUE(tmpLeft);
    if (tmpLeft) {
      EXPECT_EQ(ReadBytes(tmp), WholeRunOriginal()) << "the kept plaintext is not the original";
    }
  }
  if (!original && !rewrite) {
    verdict.lostData = !verdict.keptPlaintext;
    EXPECT_FALSE(strict) << "the connection file holds neither the original nor the rewrite";
    // Only a message that says so may leave the connections nowhere.
    if (verdict.lostData) {
      EXPECT_TRUE(says(vek::describe::PlaintextNotKept(tmpText))) << "connections lost without saying so";
    }
  }
  if (rewrite) {
    EXPECT_TRUE(says(vek::describe::Written(cfgText))) << "the rewrite is in place, the message hides it";
  }
  // A failure before the decrypt, or a refusal to start, leaves a leftover from
  // an earlier run as it was; that holds no connections.
  if (tmpLeft && !verdict.keptPlaintext && !run.untrapped && ReadBytes(tmp) != kLeftover) {
    EXPECT_TRUE(says(vek::describe::PlaintextLeft(tmpText))) << "plaintext left without saying so";
  }
  return verdict;
}

}  // namespace vektest
