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
#include "Rewrite.h"
#include "StandInCipher.h"
#include "AnsiText.h"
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

// What the connection file must hold after a successful update: the
// remainder dropped, the first and third records pointed at the host.
inline std::string WholeRunRewrite() { return Rewritten(WholeRunOriginal(), std::wstring_view(kWholeRunHost)); }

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

// How the connection file and the folder were left, and whether that is allowed.
struct WholeRunVerdict {
  bool falseSuccess = false;  // success claimed without the rewrite in the file
  bool whole = false;         // the connection file holds the original or the rewrite
};

// `before`: the connection file's bytes before the run. The connection file is
// only ever replaced whole, so whatever failed it holds the original or the
// rewrite.
inline WholeRunVerdict CheckWholeRun(const TempFolder& folder, const WholeRunResult& run, const std::string& before) {
  WholeRunVerdict verdict;
  const std::filesystem::path cfg = folder.File("Vekconex.cfg");
  const std::wstring cfgText = folder.Text() + L"\\Vekconex.cfg";
  const std::optional<std::string> now = standin::Open(ReadBytes(cfg), kTestKey);
  const bool original = now && *now == WholeRunOriginal();
  const bool rewrite = now && *now == WholeRunRewrite();
  verdict.whole = original || rewrite;
  EXPECT_TRUE(verdict.whole) << "the connection file holds neither the original nor the rewrite";
  const auto says = [&](const std::wstring& text) { return run.message.find(text) != std::wstring::npos; };
  // Work folders stay only where the message names them; an old plaintext
  // only where the run stopped before the connection file was checked.
  std::vector<std::string> workLeft;
  bool oldTempLeft = false;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("VekDns-", 0) == 0) workLeft.push_back(name);
    oldTempLeft = oldTempLeft || name == "Vekconex.tmp";
  }

  if (run.succeeded) {
    EXPECT_TRUE(run.message.empty()) << "a box was shown on success";
    EXPECT_TRUE(workLeft.empty()) << "a work folder left after success";
    // The look for an earlier run's leftovers, or their removal, may fail
    // without failing the run: the next one settles them.
    if (oldTempLeft) {
      EXPECT_EQ(ReadBytes(folder.File("Vekconex.tmp")), kLeftover);
    }
    verdict.falseSuccess = !rewrite;
    EXPECT_FALSE(verdict.falseSuccess) << "success, but the file does not hold the rewrite";
    return verdict;
  }
  if (run.untrapped) {
    EXPECT_TRUE(run.message.empty());
    EXPECT_EQ(ReadBytes(cfg), before) << "a failure of the library's entry changed the connection file";
  } else {
    EXPECT_FALSE(run.message.empty()) << "failure without a message";
  }
  if (rewrite && !original) {
    EXPECT_TRUE(says(vek::describe::Written(cfgText))) << "the rewrite is in place, the message hides it";
  }
  for (const std::string& work : workLeft) {
    EXPECT_TRUE(says(vek::describe::WorkFolderLeft(folder.Text() + L"\\" + vek::FromAnsi(work))))
        << work << " left without saying so";
  }
  if (oldTempLeft) {
    EXPECT_EQ(ReadBytes(folder.File("Vekconex.tmp")), kLeftover);
  }
  return verdict;
}

}  // namespace vektest
