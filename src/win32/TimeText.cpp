#include "TimeText.h"

namespace vek::win32 {

std::wstring TimeText(const SYSTEMTIME& time, std::wstring shape) {
  static constexpr wchar_t kLetters[] = L"YMDhms";
  unsigned parts[] = {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
  // From the right, so that each letter takes the next digit of its part up.
  for (auto c = shape.rbegin(); c != shape.rend(); ++c) {
    for (std::size_t i = 0; i < 6; ++i) {
      if (*c != kLetters[i]) continue;
      *c = static_cast<wchar_t>(L'0' + parts[i] % 10);
      parts[i] /= 10;
      break;
    }
  }
  return shape;
}

std::wstring UtcNow() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  return TimeText(now, kRecordTime);
}

}  // namespace vek::win32
