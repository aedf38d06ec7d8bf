#include "Desktop.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace e2e {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  const int n = GetClassNameW(window, name, 256);
  return std::wstring(name, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::wstring TextOf(HWND window) {
  // Asked of the window itself: for another process's window GetWindowText only
  // reads what the system keeps.
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           5000, &got)) {
    return {};
  }
  text.resize(std::min<std::size_t>(got, length));
  return text;
}

RECT ScreenRectOf(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  return r;
}

RECT RectIn(HWND parent, HWND window) {
  RECT r = ScreenRectOf(window);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

LONG StyleOf(HWND window) { return GetWindowLongW(window, GWL_STYLE); }

namespace {

struct Search {
  DWORD processId;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->processId && IsWindowVisible(window)) search->found.push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectDescendant(HWND window, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> VisibleWindowsOf(DWORD processId) {
  Search search{processId, {}};
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

std::vector<HWND> DescendantsOf(HWND parent) {
  std::vector<HWND> all;
  EnumChildWindows(parent, CollectDescendant, reinterpret_cast<LPARAM>(&all));
  return all;
}

HWND ChildWithId(HWND parent, int id) {
  for (HWND child : ChildrenOf(parent)) {
    if (GetWindowLongW(child, GWL_ID) == id) return child;
  }
  return nullptr;
}

HWND FirstChildOfClass(HWND parent, std::wstring_view className) {
  for (HWND child : DescendantsOf(parent)) {
    if (ClassOf(child) == className) return child;
  }
  return nullptr;
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

bool Settle(HWND window) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored) != 0;
}

namespace {

// Under Wine every program, this one too, hears of the X pointer's motions and
// turns each into a move of the cursor when it next looks at its X events. A
// program that looks late sends the cursor back to where it was. This one looks
// now, so that nothing of its own is left to arrive in the middle of a click.
void CatchUpWithThePointer() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

}  // namespace

void ClickAt(POINT screen) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  std::array<INPUT, 3> input = {};
  for (INPUT& event : input) {
    event.type = INPUT_MOUSE;
    event.mi.dx = static_cast<LONG>((screen.x * 65536 + width - 1) / width);
    event.mi.dy = static_cast<LONG>((screen.y * 65536 + height - 1) / height);
    event.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  }
  CatchUpWithThePointer();
  SendInput(1, input.data(), sizeof(INPUT));
  Settle(WindowFromPoint(screen));  // the program under the pointer has heard of the move
  CatchUpWithThePointer();
  // The press and the release carry the position: the server moves and presses
  // in one step, so a late move cannot put either somewhere else.
  input[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
  input[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
  SendInput(2, &input[1], sizeof(INPUT));
}

std::string InputStateOf(HWND window) {
  POINT cursor = {};
  GetCursorPos(&cursor);
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  char text[200];
  snprintf(text, sizeof text, "cursor at %ld,%ld over %p; left button %s; capture %p, focus %p, active %p, flags %lx",
           cursor.x, cursor.y, static_cast<void*>(WindowFromPoint(cursor)),
           (GetAsyncKeyState(VK_LBUTTON) & 0x8000) ? "down" : "up", static_cast<void*>(info.hwndCapture),
           static_cast<void*>(info.hwndFocus), static_cast<void*>(info.hwndActive), info.flags);
  return text;
}

void ClickOn(HWND window) {
  const RECT r = ScreenRectOf(window);
  ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

void PressKey(WORD virtualKey) {
  std::array<INPUT, 2> input = {};
  const bool extended = virtualKey == VK_LEFT || virtualKey == VK_RIGHT || virtualKey == VK_UP ||
                        virtualKey == VK_DOWN || virtualKey == VK_HOME || virtualKey == VK_END;
  for (std::size_t i = 0; i < input.size(); ++i) {
    input[i].type = INPUT_KEYBOARD;
    input[i].ki.wVk = virtualKey;
    input[i].ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    input[i].ki.dwFlags = (extended ? KEYEVENTF_EXTENDEDKEY : 0) | (i == 1 ? KEYEVENTF_KEYUP : 0);
  }
  SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

void TypeText(std::wstring_view text) {
  std::vector<INPUT> input;
  for (wchar_t c : text) {
    for (DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
      INPUT key = {};
      key.type = INPUT_KEYBOARD;
      key.ki.wScan = c;
      key.ki.dwFlags = KEYEVENTF_UNICODE | up;
      input.push_back(key);
    }
  }
  if (!input.empty()) SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

Picture CaptureScreen(const RECT& area) {
  Picture picture;
  picture.width = std::max<LONG>(0, area.right - area.left);
  picture.height = std::max<LONG>(0, area.bottom - area.top);
  if (picture.width == 0 || picture.height == 0) return picture;

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  const HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib && bits) {
    const HGDIOBJ previous = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, picture.width, picture.height, screen, area.left, area.top, SRCCOPY | CAPTUREBLT);
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    picture.pixels.assign(pixels, pixels + static_cast<std::size_t>(picture.width) * picture.height);
    for (auto& p : picture.pixels) p &= 0x00FFFFFF;
    SelectObject(memory, previous);
  }
  if (dib) DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return picture;
}

Picture SteadyPictureOf(HWND window) {
  Picture last;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (;;) {
    Settle(window);
    Picture now = CaptureScreen(ScreenRectOf(window));
    if (now == last || std::chrono::steady_clock::now() >= deadline) return now;
    last = std::move(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
  }
}

namespace {

std::uint32_t Crc32(const std::string& bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void PutBig32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBig32(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  PutBig32(out, Crc32(typed));
}

// Deflate with its fixed codes, and repeats of the byte before as the only
// matches. Screens are mostly runs of one colour, which the Sub filter turns
// into runs of zeros: small files with no compression library.
class BitWriter {
 public:
  void Bits(std::uint32_t value, int count) {
    pending_ |= value << filled_;
    filled_ += count;
    for (; filled_ >= 8; filled_ -= 8, pending_ >>= 8) out_.push_back(static_cast<char>(pending_ & 0xFF));
  }
  void Code(std::uint32_t code, int length) {  // Huffman codes go most significant bit first
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
    Bits(reversed, length);
  }
  void Symbol(int value) {
    if (value < 144)
      Code(0x30 + value, 8);
    else if (value < 256)
      Code(0x190 + value - 144, 9);
    else if (value < 280)
      Code(value - 256, 7);
    else
      Code(0xC0 + value - 280, 8);
  }
  std::string Finish() {
    if (filled_ > 0) out_.push_back(static_cast<char>(pending_ & 0xFF));
    return out_;
  }

 private:
  std::string out_;
  std::uint32_t pending_ = 0;
  int filled_ = 0;
};

std::string Deflated(const std::string& data) {
  static constexpr int kBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static constexpr int kExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  BitWriter out;
  out.Bits(1, 1);  // the last block
  out.Bits(1, 2);  // fixed codes
  for (std::size_t i = 0; i < data.size();) {
    std::size_t run = 0;
    while (i > 0 && run < 258 && i + run < data.size() && data[i + run] == data[i - 1]) ++run;
    if (run < 3) {
      out.Symbol(static_cast<unsigned char>(data[i++]));
      continue;
    }
    int code = 28;
    while (kBase[code] > static_cast<int>(run)) --code;
    out.Symbol(257 + code);
    out.Bits(static_cast<std::uint32_t>(run) - kBase[code], kExtra[code]);
    out.Code(0, 5);  // distance 1
    i += run;
  }
  out.Symbol(256);
  return out.Finish();
}

}  // namespace

void SavePng(const Picture& picture, const std::filesystem::path& file) {
  std::string raw;
  raw.reserve(static_cast<std::size_t>(picture.height) * (1 + 3 * picture.width));
  for (int y = 0; y < picture.height; ++y) {
    raw.push_back('\1');  // filter: Sub, each byte less the one a pixel before
    std::uint32_t before = 0;
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t p = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
      for (int shift : {16, 8, 0}) raw.push_back(static_cast<char>(((p >> shift) - (before >> shift)) & 0xFF));
      before = p;
    }
  }
  std::string zlib = "\x78\x01" + Deflated(raw);
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBig32(zlib, (b << 16) | a);

  std::string header;
  PutBig32(header, static_cast<std::uint32_t>(picture.width));
  PutBig32(header, static_cast<std::uint32_t>(picture.height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  std::string png = "\x89PNG\r\n\x1A\n";
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", zlib);
  PutChunk(png, "IEND", "");
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(png.data(), static_cast<std::streamsize>(png.size()));
}

const char* NameOf(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::None: return "no icon";
    case BoxIcon::Error: return "error";
    case BoxIcon::Question: return "question";
    case BoxIcon::Exclamation: return "exclamation";
    case BoxIcon::Information: return "information";
    case BoxIcon::Unknown: break;
  }
  return "an unknown picture";
}

namespace {

// `icon` drawn as an icon control draws it, over `background`.
Picture Rendered(HICON icon, int width, int height, std::uint32_t background) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const HDC memory = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  const HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib && bits) {
    const HGDIOBJ previous = SelectObject(memory, dib);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    std::fill(pixels, pixels + static_cast<std::size_t>(width) * height, background);
    DrawIconEx(memory, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
    GdiFlush();
    picture.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
    for (auto& p : picture.pixels) p &= 0x00FFFFFF;
    SelectObject(memory, previous);
    DeleteObject(dib);
  }
  DeleteDC(memory);
  return picture;
}

std::size_t Differences(const Picture& a, const Picture& b) {
  if (a.pixels.size() != b.pixels.size()) return SIZE_MAX;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const auto channel = [](std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
    int worst = 0;
    for (int shift : {0, 8, 16})
      worst = std::max(worst, std::abs(channel(a.pixels[i], shift) - channel(b.pixels[i], shift)));
    if (worst > 24) ++n;
  }
  return n;
}

}  // namespace

BoxIcon IconShownBy(HWND iconControl) {
  if (!iconControl || !IsWindowVisible(iconControl)) return BoxIcon::None;
  // A box without an icon may still have the control, empty, under its text.
  DWORD_PTR icon = 0;
  SendMessageTimeoutW(iconControl, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 5000, &icon);
  if (!icon) return BoxIcon::None;
  const Picture shown = SteadyPictureOf(iconControl);
  if (shown.pixels.empty()) return BoxIcon::None;
  const std::uint32_t background = shown.pixels.front();  // icons leave their corners clear
  if (std::all_of(shown.pixels.begin(), shown.pixels.end(), [&](std::uint32_t p) { return p == background; })) {
    return BoxIcon::None;
  }
  const struct {
    BoxIcon icon;
    LPCWSTR id;
  } candidates[] = {{BoxIcon::Error, MAKEINTRESOURCEW(32513)},  // IDI_HAND
                    {BoxIcon::Question, MAKEINTRESOURCEW(32514)},
                    {BoxIcon::Exclamation, MAKEINTRESOURCEW(32515)},
                    {BoxIcon::Information, MAKEINTRESOURCEW(32516)}};  // IDI_ASTERISK
  BoxIcon best = BoxIcon::Unknown;
  std::size_t fewest = shown.pixels.size() / 20;  // a match differs in no more than 5% of its pixels
  for (const auto& candidate : candidates) {
    const Picture drawn = Rendered(LoadIconW(nullptr, candidate.id), shown.width, shown.height, background);
    const std::size_t differences = Differences(shown, drawn);
    if (differences <= fewest) {
      fewest = differences;
      best = candidate.icon;
    }
  }
  return best;
}

}  // namespace e2e
