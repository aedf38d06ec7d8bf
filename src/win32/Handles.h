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

// Kernel objects and searches, freed by `release`: CreateFile and
// FindFirstFile fail with INVALID_HANDLE_VALUE, CreateMutex with null.
template <auto release>
struct KernelTraits {
  using Raw = HANDLE;
  static bool IsSet(HANDLE h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static BOOL Free(HANDLE h) noexcept { return release(h); }
};

// Handles that are null when there is none, freed by `release`.
template <typename Handle, auto release>
struct NullTraits {
  using Raw = Handle;
  static bool IsSet(Handle h) noexcept { return h != nullptr; }
  static BOOL Free(Handle h) noexcept { return release(h); }
};

struct RegistryTraits {
  using Raw = HKEY;
  static bool IsSet(HKEY h) noexcept { return h != nullptr; }
  static BOOL Free(HKEY h) noexcept { return RegCloseKey(h) == ERROR_SUCCESS; }
};

using KernelHandle = Owner<KernelTraits<CloseHandle>>;    // files, mutexes: CloseHandle
using FindHandle = Owner<KernelTraits<FindClose>>;        // FindFirstFile's search: FindClose
using Font = Owner<NullTraits<HFONT, DeleteObject>>;      // CreateFont: DeleteObject
using Icon = Owner<NullTraits<HICON, DestroyIcon>>;       // LoadImage(IMAGE_ICON) without LR_SHARED: DestroyIcon
using Library = Owner<NullTraits<HMODULE, FreeLibrary>>;  // LoadLibrary: FreeLibrary
using RegistryKey = Owner<RegistryTraits>;                // RegCreateKeyEx, RegOpenKeyEx: RegCloseKey

// What was borrowed from a place and goes back to it when this goes: a device
// context to its window, the object a selection replaced to its DC.
// Traits::GiveBack(place, raw) gives it back unless Traits::IsSet says there is
// nothing to give. Like the owners, moved but never copied.
template <typename Traits>
class Borrowed {
 public:
  using Place = typename Traits::Place;
  using Raw = typename Traits::Raw;

  Borrowed(Place place, Raw raw) noexcept : place_(place), raw_(raw) {}
  ~Borrowed() { Reset(); }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;
  Borrowed(Borrowed&& other) noexcept : place_(other.place_), raw_(other.raw_) { other.raw_ = Raw(); }
  Borrowed& operator=(Borrowed&& other) noexcept {
    if (this != &other) {
      Reset();
      place_ = other.place_;
      raw_ = other.raw_;
      other.raw_ = Raw();
    }
    return *this;
  }

  operator Raw() const noexcept { return raw_; }
  bool IsSet() const noexcept { return Traits::IsSet(raw_); }

 private:
  void Reset() noexcept {
    if (IsSet()) Traits::GiveBack(place_, raw_);
    raw_ = Raw();
  }

  Place place_;
  Raw raw_;
};

struct WindowDCTraits {
  using Place = HWND;
  using Raw = HDC;
  static bool IsSet(HDC dc) noexcept { return dc != nullptr; }
  static void GiveBack(HWND window, HDC dc) noexcept { ReleaseDC(window, dc); }
};

struct SelectionTraits {
  using Place = HDC;
  using Raw = HGDIOBJ;
  static bool IsSet(HGDIOBJ previous) noexcept { return previous != nullptr && previous != HGDI_ERROR; }
  static void GiveBack(HDC dc, HGDIOBJ previous) noexcept { SelectObject(dc, previous); }
};

// A window's device context from GetDC, given back with ReleaseDC to the same
// window. GetDC(nullptr) is the whole screen's.
class WindowDC : public Borrowed<WindowDCTraits> {
 public:
  explicit WindowDC(HWND window) noexcept : Borrowed(window, GetDC(window)) {}
};

// An object selected into a device context, with what it replaced put back
// when this goes: a DC must not be released, nor the object deleted, while the
// object is still selected in it. Converts to what was selected before (null
// or HGDI_ERROR when the selection failed).
class SelectedObject : public Borrowed<SelectionTraits> {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) noexcept : Borrowed(dc, SelectObject(dc, object)) {}
};

}  // namespace vek::win32
