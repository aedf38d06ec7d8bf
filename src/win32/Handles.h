// Owners of Windows handles: each one frees what it holds when it goes, on
// every way out, exceptions included. None can be copied (two owners would
// free one handle twice); each can be moved, and hands its raw handle to any
// Windows call as it is.
#pragma once

#include <windows.h>

namespace vek::win32 {

// One handle, freed by Traits::Free unless Traits::IsSet says it holds none.
// Test it with IsSet(), not as a bool: a kernel handle converts to a pointer
// that is not null when it is INVALID_HANDLE_VALUE.
template <typename Traits>
class Owner {
 public:
  using Raw = typename Traits::Raw;

  Owner() noexcept = default;
  explicit Owner(Raw raw) noexcept : raw_(raw) {}
  ~Owner() { Reset(); }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  Owner(Owner&& other) noexcept : raw_(other.Release()) {}
  Owner& operator=(Owner&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  operator Raw() const noexcept { return raw_; }
  Raw Get() const noexcept { return raw_; }
  bool IsSet() const noexcept { return Traits::IsSet(raw_); }

  // Gives the handle up without freeing it.
  Raw Release() noexcept {
    const Raw raw = raw_;
    raw_ = Raw();
    return raw;
  }
  // Frees the handle held, if any, and takes `raw` (the same handle again is kept, not freed).
  void Reset(Raw raw = Raw()) noexcept {
    if (raw == raw_) return;
    if (Traits::IsSet(raw_)) Traits::Free(raw_);
    raw_ = raw;
  }
  // Frees the handle now and says whether the system did: closing a file that
  // was written to is the last chance to learn that the write failed.
  bool Free() noexcept {
    if (!Traits::IsSet(raw_)) return true;
    return Traits::Free(Release()) != FALSE;
  }

 private:
  Raw raw_ = Raw();
};

struct KernelTraits {
  using Raw = HANDLE;
  // CreateFile fails with INVALID_HANDLE_VALUE, CreateMutex with null.
  static bool IsSet(HANDLE h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static BOOL Free(HANDLE h) noexcept { return CloseHandle(h); }
};

struct FindTraits {
  using Raw = HANDLE;
  static bool IsSet(HANDLE h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static BOOL Free(HANDLE h) noexcept { return FindClose(h); }
};

template <typename Gdi>
struct GdiTraits {
  using Raw = Gdi;
  static bool IsSet(Gdi h) noexcept { return h != nullptr; }
  static BOOL Free(Gdi h) noexcept { return DeleteObject(h); }
};

struct IconTraits {
  using Raw = HICON;
  static bool IsSet(HICON h) noexcept { return h != nullptr; }
  static BOOL Free(HICON h) noexcept { return DestroyIcon(h); }
};

struct LibraryTraits {
  using Raw = HMODULE;
  static bool IsSet(HMODULE h) noexcept { return h != nullptr; }
  static BOOL Free(HMODULE h) noexcept { return FreeLibrary(h); }
};

struct RegistryTraits {
  using Raw = HKEY;
  static bool IsSet(HKEY h) noexcept { return h != nullptr; }
  static BOOL Free(HKEY h) noexcept { return RegCloseKey(h) == ERROR_SUCCESS; }
};

using KernelHandle = Owner<KernelTraits>;  // files, mutexes: CloseHandle
using FindHandle = Owner<FindTraits>;      // FindFirstFile's search: FindClose
using Font = Owner<GdiTraits<HFONT>>;      // CreateFont: DeleteObject
using Icon = Owner<IconTraits>;            // LoadImage(IMAGE_ICON) without LR_SHARED: DestroyIcon
using Library = Owner<LibraryTraits>;      // LoadLibrary: FreeLibrary
using RegistryKey = Owner<RegistryTraits>; // RegCreateKeyEx, RegOpenKeyEx: RegCloseKey

// A window's device context from GetDC, given back with ReleaseDC to the same
// window. GetDC(nullptr) is the whole screen's.
class WindowDC {
 public:
  explicit WindowDC(HWND window) noexcept : window_(window), dc_(GetDC(window)) {}
  ~WindowDC() { Reset(); }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  WindowDC(WindowDC&& other) noexcept : window_(other.window_), dc_(other.dc_) { other.dc_ = nullptr; }
  WindowDC& operator=(WindowDC&& other) noexcept {
    if (this != &other) {
      Reset();
      window_ = other.window_;
      dc_ = other.dc_;
      other.dc_ = nullptr;
    }
    return *this;
  }

  operator HDC() const noexcept { return dc_; }
  bool IsSet() const noexcept { return dc_ != nullptr; }

 private:
  void Reset() noexcept {
    if (dc_) ReleaseDC(window_, dc_);
    dc_ = nullptr;
  }

  HWND window_;
  HDC dc_;
};

// An object selected into a device context, with what it replaced put back
// when this goes: a DC must not be released, nor the object deleted, while the
// object is still selected in it.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectedObject() { Reset(); }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  SelectedObject(SelectedObject&& other) noexcept : dc_(other.dc_), previous_(other.previous_) {
    other.previous_ = nullptr;
  }
  SelectedObject& operator=(SelectedObject&& other) noexcept {
    if (this != &other) {
      Reset();
      dc_ = other.dc_;
      previous_ = other.previous_;
      other.previous_ = nullptr;
    }
    return *this;
  }

  // What was selected before (null when the selection failed).
  operator HGDIOBJ() const noexcept { return previous_; }
  bool IsSet() const noexcept { return previous_ != nullptr && previous_ != HGDI_ERROR; }

 private:
  void Reset() noexcept {
    if (IsSet()) SelectObject(dc_, previous_);
    previous_ = nullptr;
  }

  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace vek::win32
