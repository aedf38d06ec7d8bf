// The window in this process, told that it has moved to a screen of another
// density: it lays itself out again from its measures in twips, the font and
// the icons included, and comes back exactly when it moves back.
#include <gtest/gtest.h>
#include <windows.h>

#include "ConnectionStore.h"
#include "Win32Platform.h"
#include "frmSearchPath.h"

namespace {

// A control's place: position and size in its parent's client area.
struct Place {
  LONG x, y, width, height;
  bool operator==(const Place& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};
void PrintTo(const Place& p, std::ostream* out) {
  *out << "(" << p.x << "," << p.y << ") " << p.width << "x" << p.height;
}

struct Layout {
  SIZE client;
  Place frame;   // in the window's client area
  Place button;  // in the frame
  Place label;   // left, top and height in the frame (its width follows its text)
  LONG fontHeight;
  int iconSize;
};

Place PlaceIn(HWND parent, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Layout Read(HWND main) {
  const HWND frame = GetDlgItem(main, 101);
  const HWND button = GetDlgItem(frame, 102);
  const HWND label = GetDlgItem(frame, 103);
  Layout l{};
  RECT client;
  GetClientRect(main, &client);
  l.client = {client.right, client.bottom};
  l.frame = PlaceIn(main, frame);
  l.button = PlaceIn(frame, button);
  l.label = PlaceIn(frame, label);
  l.label.width = 0;  // the width is the caption's
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)), sizeof font, &font);
  l.fontHeight = font.lfHeight;
  ICONINFO icon{};
  BITMAP bitmap{};
  if (GetIconInfo(reinterpret_cast<HICON>(SendMessageW(button, BM_GETIMAGE, IMAGE_ICON, 0)), &icon)) {
    GetObjectW(icon.hbmColor ? icon.hbmColor : icon.hbmMask, sizeof bitmap, &bitmap);
    if (icon.hbmColor) DeleteObject(icon.hbmColor);
    DeleteObject(icon.hbmMask);
  }
  l.iconSize = bitmap.bmWidth;
  return l;
}

void ExpectLayout(const Layout& got, const Layout& want) {
  EXPECT_EQ(got.client.cx, want.client.cx);
  EXPECT_EQ(got.client.cy, want.client.cy);
  EXPECT_EQ(got.frame, want.frame);
  EXPECT_EQ(got.button, want.button);
  EXPECT_EQ(got.label, want.label);
  EXPECT_EQ(got.fontHeight, want.fontHeight);
  EXPECT_EQ(got.iconSize, want.iconSize);
}

// 7410 x 930 twips, the frame at 45 twips, the button at 6660, 270, the label at
// 135, 390 and one line high, the 8-point font and the 16-pixel icon.
const Layout kAt96 = {{494, 62}, {3, 3, 487, 55}, {444, 18, 34, 28}, {9, 26, 0, 13}, -11, 16};
const Layout kAt144 = {{741, 93}, {5, 5, 731, 83}, {666, 27, 51, 42}, {14, 39, 0, 20}, -16, 24};

TEST(WindowDpi, MovingToAnotherDensityLaysTheWindowOutAgain) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(dpi, 96) << "the window starts at the session's density, 96 here";

  vek::Win32Platform platform;
  vek::ConnectionStore store(platform);
  vek::frmSearchPath window(GetModuleHandleW(nullptr), platform, store);
  ASSERT_TRUE(window.Create(SW_SHOWNOACTIVATE));
  ExpectLayout(Read(window.Handle()), kAt96);

  RECT suggested = {40, 30, 40 + 800, 30 + 200};
  SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  {
    SCOPED_TRACE("at 144 DPI");
    ExpectLayout(Read(window.Handle()), kAt144);
    RECT outer;
    GetWindowRect(window.Handle(), &outer);
    EXPECT_EQ(outer.left, 40);  // where the system proposed, with the window's own size
    EXPECT_EQ(outer.top, 30);
  }
  SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
  SCOPED_TRACE("back at 96 DPI");
  ExpectLayout(Read(window.Handle()), kAt96);
}

}  // namespace
