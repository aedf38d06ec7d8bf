/*
 * Drives and watches other programs' windows from outside, through Win32 messages, window
 * enumeration and SendInput. Messages to a window carry a five-second limit, so a hung program
 * gives an empty or false answer instead of blocking the tests. Pointer input goes through
 * PointerAt and MoveTo, and a click sends its press and release after the move has been answered.
 * Pictures of the screen and of drawn icons both come out of Drawn with the same pixel layout,
 * which lets IconShownBy compare one with the other. No state is kept here between calls; what
 * carries over is the desktop's own pointer, focus and windows.
 */
#include "Desktop.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace e2e {

// The condition is tried before the clock is read, so a zero timeout still gives it one try, and a
// deadline that passes during the sleep is followed by a last try. The steady clock keeps changes
// of the system time out of the wait.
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
  // GetClassNameW returns 0 on failure, for instance when the window has gone; the result is then
  // an empty string, which matches no class.
  const int n = GetClassNameW(window, name, 256);
  return std::wstring(name, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::wstring TextOf(HWND window) {
  // Asked of the window itself: for another process's window GetWindowText only
  // reads what the system keeps.
  DWORD_PTR length = 0;
  // A hung or vanished window gives the same empty string as a window without text, so callers
  // cannot tell the two apart.
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
  // One place more than the length, for the terminating null that WM_GETTEXT writes and counts in
  // the size it is given.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           5000, &got)) {
    return {};
  }
  // Drops the null and copes with text that changed between the two messages: for "Hola" the
  // length is 4, the buffer 5, and the 4 characters copied set the final size.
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
  // A RECT is laid out as two POINTs, so a count of 2 converts both corners; nullptr as the source
  // means screen coordinates.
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
  // A tooltip is the pointer's, shown wherever it rests: not one of the program's windows.
  if (owner == search->processId && IsWindowVisible(window) && ClassOf(window) != TOOLTIPS_CLASSW) {
    search->found.push_back(window);
  }
  // TRUE keeps the enumeration going; FALSE would end it at this window.
  return TRUE;
}

struct Tooltips {
  HWND owner;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTooltip(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Tooltips*>(param);
  // Tooltips are top-level popups tied to a window by ownership, not parentage, so they are looked
  // for here and not among the descendants. Visibility is not tested: a test needs the handle
  // before the tooltip shows.
  if (GetWindow(window, GW_OWNER) == search->owner && ClassOf(window) == TOOLTIPS_CLASSW) search->found.push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectDescendant(HWND window, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> VisibleWindowsOf(DWORD processId) {
  Search search{processId, {}};
  // EnumWindows returns after the last callback, so a search on the stack lives long enough for
  // the pointer passed to it.
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> TooltipsOf(HWND owner) {
  Tooltips search{owner, {}};
  EnumWindows(CollectTooltip, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  // GW_CHILD gives the child at the top of the Z order and GW_HWNDNEXT walks down from there.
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

// When several children share an id, the first in Z order is returned.
HWND ChildWithId(HWND parent, int id) {
  for (HWND child : ChildrenOf(parent)) {
    if (GetWindowLongW(child, GWL_ID) == id) return child;
  }
  return nullptr;
}

// Searches all levels, unlike ChildWithId. The comparison is exact, so the name must be spelt as
// the class was registered: "Button", not "BUTTON".
HWND FirstChildOfClass(HWND parent, std::wstring_view className) {
  for (HWND child : DescendantsOf(parent)) {
    if (ClassOf(child) == className) return child;
  }
  return nullptr;
}

// GetFocus would answer for the calling thread alone; GetGUIThreadInfo reads the focus of another
// program's thread.
HWND FocusOf(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

bool Settle(HWND window) {
  DWORD_PTR ignored = 0;
  // WM_NULL asks nothing of the window procedure: the reply itself is the result. False means that
  // no reply came within five seconds, or that the window is hung or gone.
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

// Gives three equal moves to one point: MoveTo sends the first, and ClickAt turns the other two
// into the press and the release.
std::array<INPUT, 3> PointerAt(POINT screen) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  std::array<INPUT, 3> input = {};
  for (INPUT& event : input) {
    event.type = INPUT_MOUSE;
    // Absolute coordinates split the screen into 65536 steps. Rounding up makes a conversion back
    // that truncates land on the same pixel: on 800 pixels, x = 101 gives 8274, and 8274 * 800 /
    // 65536 is 101, while 8273 would give 100.
    event.mi.dx = static_cast<LONG>((screen.x * 65536 + width - 1) / width);
    event.mi.dy = static_cast<LONG>((screen.y * 65536 + height - 1) / height);
    event.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  }
  return input;
}

void MoveTo(POINT screen) {
  std::array<INPUT, 3> input = PointerAt(screen);
  CatchUpWithThePointer();
  SendInput(1, input.data(), sizeof(INPUT));
  Settle(WindowFromPoint(screen));  // the program under the pointer has heard of the move
  CatchUpWithThePointer();
}

void ClickAt(POINT screen) {
  std::array<INPUT, 3> input = PointerAt(screen);
  // Moving first lets the program under the pointer handle the arrival before the button goes
  // down.
  MoveTo(screen);
  // The press and the release carry the position: the server moves and presses
  // in one step, so a late move cannot put either somewhere else.
  input[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
  input[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
  // Sends the press and the release in one call, so no other input gets between them; the plain
  // move in input[0] is left out, as MoveTo has already sent one.
  SendInput(2, &input[1], sizeof(INPUT));
}

// For failure messages. The cursor and the button are the system's; the capture, focus, active
// window and flags come from the window's thread, and read as null and 0 if the query fails.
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
  // These keys share scan codes with the numeric keypad; the extended flag tells the two apart.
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

// KEYEVENTF_UNICODE carries the UTF-16 unit in wScan and leaves wVk at 0, so the text does not
// depend on the keyboard layout. "Sí" becomes four events: down and up for S, then for í.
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

namespace {

// A picture of `width` x `height` that `draw` paints on a memory device context
// (compatible with `like`, or with the screen) holding 32-bit top-down rows.
Picture Drawn(int width, int height, HDC like, const std::function<void(HDC memory, std::uint32_t* pixels)>& draw) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const HDC memory = CreateCompatibleDC(like);
  void* bits = nullptr;
  const HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // If the bitmap cannot be made, the picture keeps its width and height but has no pixels;
  // IconShownBy tests for that.
  if (dib && bits) {
    const HGDIOBJ previous = SelectObject(memory, dib);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    draw(memory, pixels);
    // GDI may batch its drawing; the flush makes it reach the bitmap before the pixels are read
    // straight from memory.
    GdiFlush();
    picture.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
    // The top byte has no defined meaning in a BI_RGB bitmap and would upset the comparison of
    // pictures.
    for (auto& p : picture.pixels) p &= 0x00FFFFFF;
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, previous);
  }
  if (dib) DeleteObject(dib);
  DeleteDC(memory);
  return picture;
}

}  // namespace

Picture CaptureScreen(const RECT& area) {
  const int width = std::max<LONG>(0, area.right - area.left);
  const int height = std::max<LONG>(0, area.bottom - area.top);
  if (width == 0 || height == 0) return Picture{width, height, {}};
  const HDC screen = GetDC(nullptr);
  Picture picture = Drawn(width, height, screen, [&](HDC memory, std::uint32_t*) {
    // CAPTUREBLT takes in layered windows that lie over the area.
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY | CAPTUREBLT);
  });
  ReleaseDC(nullptr, screen);
  return picture;
}

Picture SteadyPictureOf(HWND window) {
  // Starts as an empty 0 x 0 picture, so a window with any area needs at least two captures to
  // agree. After three seconds the latest capture is returned even if the window is still
  // changing.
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

// Least significant byte first: 54 in four bytes is 36 00 00 00 in hexadecimal, and a 0x00RRGGBB
// pixel in three bytes comes out as BB GG RR.
void PutLittle(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

void SaveBmp(const Picture& picture, const std::filesystem::path& file) {
  // 24-bit rows, bottom up, each padded to four bytes: the plainest BMP, which
  // any reader takes (ImageMagick makes the PNG of it outside Wine).
  const std::uint32_t rowBytes = (3u * static_cast<std::uint32_t>(picture.width) + 3u) & ~3u;
  const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(picture.height);
  constexpr std::uint32_t kHeaders = 14 + 40;
  std::string bmp = "BM";
  PutLittle(bmp, kHeaders + pixelBytes, 4);
  PutLittle(bmp, 0, 4);  // reserved
  PutLittle(bmp, kHeaders, 4);
  PutLittle(bmp, 40, 4);  // BITMAPINFOHEADER
  PutLittle(bmp, static_cast<std::uint32_t>(picture.width), 4);
  PutLittle(bmp, static_cast<std::uint32_t>(picture.height), 4);
  PutLittle(bmp, 1, 2);   // planes
  PutLittle(bmp, 24, 2);  // bits a pixel
  PutLittle(bmp, 0, 4);   // BI_RGB
  PutLittle(bmp, pixelBytes, 4);
  PutLittle(bmp, 2835, 4);  // 72 dots an inch, across and down
  PutLittle(bmp, 2835, 4);
  PutLittle(bmp, 0, 4);  // colours used
  PutLittle(bmp, 0, 4);  // colours important
  // The positive height in the header means bottom-up rows, while Picture keeps them top down, so
  // the last row goes first.
  for (int y = picture.height - 1; y >= 0; --y) {
    const std::size_t start = bmp.size();
    for (int x = 0; x < picture.width; ++x) {
      PutLittle(bmp, picture.pixels[static_cast<std::size_t>(y) * picture.width + x], 3);  // blue, green, red
    }
    // For a width of 5, a row has 15 bytes of colour and rowBytes is 16, so one zero is added; for
    // a width of 4, none.
    bmp.append(rowBytes - (bmp.size() - start), '\0');
  }
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bmp.data(), static_cast<std::streamsize>(bmp.size()));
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
  return Drawn(width, height, nullptr, [&](HDC memory, std::uint32_t* pixels) {
    // The background goes in first because DrawIconEx leaves the transparent parts of the icon as
    // they were.
    std::fill(pixels, pixels + static_cast<std::size_t>(width) * height, background);
    DrawIconEx(memory, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
  });
}

std::size_t Differences(const Picture& a, const Picture& b) {
  // Pictures of different sizes get the largest count there is, so they cannot pass as a match.
  if (a.pixels.size() != b.pixels.size()) return SIZE_MAX;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const auto channel = [](std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
    int worst = 0;
    for (int shift : {0, 8, 16})
      worst = std::max(worst, std::abs(channel(a.pixels[i], shift) - channel(b.pixels[i], shift)));
    // Small differences in shade are let through: 0x80 against 0x90 in a channel is 16 and does
    // not count, 0x80 against 0xA0 is 32 and does.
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
  // A picture of a single colour has nothing drawn on it, whatever handle the control reports.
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
  // The limit for a match and then the best count so far: a 32 x 32 icon has 1024 pixels, so up to
  // 51 may differ. If no candidate gets that low, the answer stays Unknown.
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
