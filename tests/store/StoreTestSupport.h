/*
 * Provides the fixture that runs a ConnectionStore on a temporary folder, with a recorder between
 * the store and the real platform. A test writes the connection file, then calls Load and Update
 * on the same store, which carries what it learnt in the load into the update. Both pass their
 * outcome through Shown, and ExpectOneMessage then checks the messages and reasons kept in the
 * recorder.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ConnectionStore.h"
#include "Fixtures.h"
#include "RecordingPlatform.h"
#include "SystemPlatform.h"

namespace vektest {

inline constexpr wchar_t kLoadSentence[] =
    L"Ha ocurrido el siguiente error al leer el archivo de conexiones del VEK \r\n";
inline constexpr wchar_t kUpdateSentence[] =
    L"Ha ocurrido el siguiente error al actualizar la configuración del VEK \r\n";

// A real folder and the real platform of this build, watched by a RecordingPlatform.
class StoreTest : public ::testing::Test {
 protected:
  StoreTest() : system_(MakeSystemPlatform()), platform(*system_), store(platform) {}

  std::filesystem::path Cfg() const { return folder.File("Vekconex.cfg"); }
  std::filesystem::path Tmp() const { return folder.File("Vekconex.tmp"); }
  std::wstring CfgText() const { return folder.Text() + L"\\Vekconex.cfg"; }
  std::vector<std::string> Stray() const { return vektest::Stray(folder); }

  bool Load() { return Shown(platform, store.LoadConnections(folder.Text(), kTestKey)); }
  bool Update(const std::wstring& host = L"vek.empresa.es") {
    return Shown(platform, store.UpdateConnections(folder.Text(), host, kTestKey));
  }

  // The one failure reported, whose message must start with `sentence`, and its reason.
  void ExpectOneMessage(const std::wstring& sentence, const std::wstring& containing = L"",
                        std::optional<vek::Reason> reason = std::nullopt) {
    // ASSERT leaves only this helper, not the calling test, but it keeps the index below valid.
    // The default empty `containing` is found in any message, so it checks nothing.
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].rfind(sentence, 0), 0u);
    EXPECT_NE(platform.messages[0].find(containing), std::wstring::npos);
    // The last one: a test that clears the messages leaves the reasons.
    if (reason) {
      EXPECT_EQ(std::string(vek::ReasonCode(platform.reasons.back())), vek::ReasonCode(*reason));
    }
  }

  TempFolder folder;

 private:
  // Must stay declared before platform, which is built from it. Destruction runs in reverse, so
  // the store goes first and the folder is removed last.
  std::unique_ptr<vek::Platform> system_;

 protected:
  RecordingPlatform platform;
  vek::ConnectionStore store;
};

// Odd positions are LAN: Samples(3) gives LAN, TCP, LAN, numbered 101 to 103.
inline std::vector<vek::ConnectionRecord> Samples(int count) {
  std::vector<vek::ConnectionRecord> records;
  for (int i = 1; i <= count; ++i) records.push_back(SampleRecord(i, i % 2 ? "LAN  " : "TCP  "));
  return records;
}

}  // namespace vektest
