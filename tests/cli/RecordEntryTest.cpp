// Where --registro may write: the root of the full path it is given, below
// which every step must be no link, and the final path the file must then have.
#include <gtest/gtest.h>

#include <string>

#include "RecordEntry.h"
#include "Utf8Text.h"

namespace {

using vek::cli::ExpectedFinalPath;
using vek::cli::RecordPathRoot;

TEST(RecordEntry, TakesTheRootsOfFilesAndNoDevice) {
  struct Case {
    std::wstring path;
    std::wstring root;  // empty: never written
  };
  const Case cases[] = {
      {L"C:\\registros\\PC001.jsonl", L"C:\\"},
      {L"c:\\PC001.jsonl", L"c:\\"},
      {L"\\\\servidor\\VekDns$\\registros\\PC001.jsonl", L"\\\\servidor\\VekDns$\\"},
      {L"\\\\servidor\\VekDns$\\PC001.jsonl", L"\\\\servidor\\VekDns$\\"},
      {L"\\\\?\\C:\\registros\\PC001.jsonl", L"\\\\?\\C:\\"},
      {L"\\\\?\\UNC\\servidor\\VekDns$\\PC001.jsonl", L"\\\\?\\UNC\\servidor\\VekDns$\\"},
      {L"\\\\?\\unc\\servidor\\VekDns$\\PC001.jsonl", L"\\\\?\\unc\\servidor\\VekDns$\\"},
      // Devices and pipes, as GetFullPathName names NUL, COM1 or CON.
      {L"\\\\.\\NUL", L""},
      {L"\\\\.\\COM1", L""},
      {L"\\\\.\\pipe\\registro", L""},
      {L"\\\\.\\C:\\registros\\PC001.jsonl", L""},
      {L"\\\\?\\GLOBALROOT\\Device\\Null", L""},
      {L"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\PC001.jsonl", L""},
      // What no full path is, or a server without a share.
      {L"registros\\PC001.jsonl", L""},
      {L"C:PC001.jsonl", L""},
      {L"\\registros\\PC001.jsonl", L""},
      {L"\\\\servidor", L""},
      {L"\\\\servidor\\", L""},
      {L"\\\\servidor\\VekDns$", L""},
      {L"\\\\servidor\\\\PC001.jsonl", L""},
      {L"\\\\servidor\\..\\PC001.jsonl", L""},
      {L"\\\\?\\UNC\\servidor", L""},
      {L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordPathRoot(c.path), c.root.size()) << vektest::Utf8(c.path);
    if (!c.root.empty()) {
      EXPECT_EQ(c.path.substr(0, c.root.size()), c.root);
    }
  }
}

TEST(RecordEntry, ExpectsTheRootsFinalPathAndTheRestAsNamed) {
  struct Case {
    std::wstring rootFinal, rest, expected;
  };
  const Case cases[] = {
      {L"\\\\?\\C:\\", L"registros\\PC001.jsonl", L"\\\\?\\C:\\registros\\PC001.jsonl"},
      {L"\\\\?\\C:\\", L"", L"\\\\?\\C:\\"},
      // A share's root, as the system gives it, with its last "\" or without.
      {L"\\\\?\\UNC\\servidor\\VekDns$", L"PC001.jsonl", L"\\\\?\\UNC\\servidor\\VekDns$\\PC001.jsonl"},
      {L"\\\\?\\UNC\\servidor\\VekDns$\\", L"PC001.jsonl", L"\\\\?\\UNC\\servidor\\VekDns$\\PC001.jsonl"},
      // A substituted drive leads to a folder of another.
      {L"\\\\?\\D:\\datos\\registros", L"PC001.jsonl", L"\\\\?\\D:\\datos\\registros\\PC001.jsonl"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpectedFinalPath(c.rootFinal, c.rest), c.expected) << vektest::Utf8(c.rest);
}

}  // namespace
