// Times as both programs write them: the records of a run and of what was
// written, the stamps in the names of copies.
#pragma once

#include <windows.h>

#include <string>

namespace vek::win32 {

// `shape` with its runs of Y, M, D, h, m and s filled with the digits of the
// year, month, day, hour, minute and second of `time`, zeros in front, as
// many as the run holds: one string, no temporary for each part.
std::wstring TimeText(const SYSTEMTIME& time, std::wstring shape);

// The time now in UTC, as 2026-12-18T17:45:02Z.
std::wstring UtcNow();

}  // namespace vek::win32
