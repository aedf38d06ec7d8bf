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

// The shape of the records' times, in UTC: 2026-12-18T17:45:02Z.
inline constexpr wchar_t kRecordTime[] = L"YYYY-MM-DDThh:mm:ssZ";

// The time now in UTC, in the records' shape.
std::wstring UtcNow();

}  // namespace vek::win32
