// What the end-to-end tests do on the desktop as a person would: find the
// windows of a process, read them back, click and type with real input, and
// take pictures of them.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// Polls `condition` until it holds or `timeout` has passed; true when it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window);
RECT ScreenRectOf(HWND window);
// `window`'s rectangle in the client coordinates of `parent`.
RECT RectIn(HWND parent, HWND window);
LONG StyleOf(HWND window);

// The visible top-level windows of a process, frontmost first.
std::vector<HWND> VisibleWindowsOf(DWORD processId);
// The tooltip controls that `owner` owns, shown or not (VisibleWindowsOf leaves them out).
std::vector<HWND> TooltipsOf(HWND owner);
std::vector<HWND> ChildrenOf(HWND parent);     // direct children only
std::vector<HWND> DescendantsOf(HWND parent);  // every level
HWND ChildWithId(HWND parent, int id);         // a direct child, or nullptr
HWND FirstChildOfClass(HWND parent, std::wstring_view className);

// The control that has the keyboard focus in `window`'s thread.
HWND FocusOf(HWND window);
// Returns once `window`'s thread has handled everything queued before.
bool Settle(HWND window);

// Real input: the system's own mouse and keyboard queue (SendInput).
void MoveTo(POINT screen);  // the pointer alone
void ClickAt(POINT screen);
void ClickOn(HWND window);  // the centre of its rectangle
void PressKey(WORD virtualKey);
void TypeText(std::wstring_view text);
// The pointer, the button and the capture as `window`'s thread sees them, in words.
std::string InputStateOf(HWND window);

// A picture of a part of the screen, 32-bit 0x00RRGGBB pixels, rows top down.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  bool operator==(const Picture& other) const {
    return width == other.width && height == other.height && pixels == other.pixels;
  }
};
Picture CaptureScreen(const RECT& area);
// The screen under `window` once two pictures in a row agree (painting done).
Picture SteadyPictureOf(HWND window);
// As a BMP file; the tests' pictures become PNG after the tests (pictures_to_png.sh).
void SaveBmp(const Picture& picture, const std::filesystem::path& file);

// The standard icon a message box shows, told from its pixels.
enum class BoxIcon { None, Error, Question, Exclamation, Information, Unknown };
const char* NameOf(BoxIcon icon);
BoxIcon IconShownBy(HWND iconControl);
inline void PrintTo(BoxIcon icon, std::ostream* out) { *out << NameOf(icon); }

}  // namespace e2e
