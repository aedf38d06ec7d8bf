// The shell's folder dialog behind the browse button.
#pragma once

#include <windows.h>

#include <exception>
#include <memory>
#include <string>

namespace vek {

// Nothing of the dialog is loaded at start: the program opens its window
// without shell32 and ole32. The first Pick loads both from the system folder
// and initialises COM on its thread, which the dialog needs as a single-threaded
// apartment; the picker uninitialises COM and frees both when it goes, on the
// same thread. One picker per thread, created and destroyed on it.
class FolderPicker {
 public:
  // The system's libraries or their entries not found, which no Windows lacks:
  // nothing to say of it but that it was not foreseen.
  class Unavailable : public std::exception {
   public:
    const char* what() const noexcept override { return "VekDns folder dialog unavailable"; }
  };

  FolderPicker();
  ~FolderPicker();
  FolderPicker(const FolderPicker&) = delete;
  FolderPicker& operator=(const FolderPicker&) = delete;

  // The chosen folder's path in Unicode, whole, or empty text when the user
  // cancelled. The dialog's own defaults, but that only folders of the file
  // system can be chosen. Throws Unavailable when the
  // system's libraries or their entries cannot be found: the click then ends
  // with the final report of an unexpected failure, before any folder is
  // looked at.
  std::wstring Pick(HWND owner, const std::wstring& prompt);

 private:
  // The libraries and their entries, from the first Pick on.
  struct Shell;
  std::unique_ptr<Shell> shell_;
};

}  // namespace vek
