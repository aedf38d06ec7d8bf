// The times that the records of a run and of what was written carry, and the
// stamps in the names of copies: each run of letters filled with the digits
// of its part, zeros in front, never past the run.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "TimeText.h"

namespace {

TEST(TimeText, FillsEachRunWithItsPart) {
  const struct {
    SYSTEMTIME time;
    std::wstring shape, text;
  } cases[] = {
      {{2026, 12, 5, 18, 17, 45, 2, 999}, L"YYYY-MM-DDThh:mm:ssZ", L"2026-12-18T17:45:02Z"},
      {{2027, 1, 0, 3, 0, 0, 0, 0}, L"YYYYMMDD-hhmmss", L"20270103-000000"},
      {{5, 1, 0, 1, 9, 9, 9, 0}, L"YYYY-MM-DDThh:mm:ssZ", L"0005-01-01T09:09:09Z"},
      // A year of five digits keeps to the run's four, and nothing before the
      // shape is written.
      {{30827, 12, 0, 31, 23, 59, 59, 0}, L"YYYY-MM-DDThh:mm:ssZ", L"0827-12-31T23:59:59Z"},
      {{12345, 1, 0, 1, 0, 0, 0, 0}, L"YYYY", L"2345"},
  };
  for (const auto& c : cases) EXPECT_EQ(vek::win32::TimeText(c.time, c.shape), c.text) << c.shape;
}

TEST(TimeText, UtcNowIsTheSystemsTimeInTheRecordsShape) {
  SYSTEMTIME before, after;
  GetSystemTime(&before);
  const std::wstring now = vek::win32::UtcNow();
  GetSystemTime(&after);
  const wchar_t shape[] = L"YYYY-MM-DDThh:mm:ssZ";
  EXPECT_TRUE(now == vek::win32::TimeText(before, shape) || now == vek::win32::TimeText(after, shape)) << now.c_str();
}

}  // namespace
