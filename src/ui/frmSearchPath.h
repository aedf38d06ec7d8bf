// The program's only window: a frame holding the browse button and the label
// that shows the chosen folder.
#pragma once

#include <windows.h>

#include <string>

#include "ConnectionStore.h"
#include "FolderPicker.h"
#include "Handles.h"
#include "Platform.h"
#include "Workflow.h"

namespace vek {

class frmSearchPath final : public WorkflowHost {
 public:
  frmSearchPath(HINSTANCE instance, Platform& platform, ConnectionStore& store);
  ~frmSearchPath() override;

  // Creates and shows the window; false if the platform refused.
  bool Create(int showCommand);
  HWND Handle() const { return hwnd_; }
  HWND BrowseButton() const { return cmdExaminar_; }

  // A failure that escaped a click (nothing was written): the final report's text.
  const std::wstring& EscapedFailure() const { return escapedFailure_; }

  // WorkflowHost.
  SettingsResult ReadSettings() override;
  std::wstring BrowseForFolder(const std::wstring& prompt) override;
  void SetPathCaption(const std::wstring& caption) override;
  std::wstring PathCaption() override;
  int ShowBox(const std::wstring& text, const std::wstring& title, unsigned style) override;
  HostResolution ResolveHost(const std::wstring& hostName) override;
  void EndProgram() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool OnCreate();
  void AddBrowseTooltip();
  void BrowseTip(bool shown);
  void OnCommand(int id, int code);
  void OnDpiChanged(UINT dpi, const RECT* suggested);
  void LayOut(UINT dpi);
  void SizeToClient(const POINT* at);
  int Px(int twips) const;  // twips to pixels at the window's DPI
  void FitLabelToCaption();

  HINSTANCE instance_;
  Platform& platform_;
  ConnectionStore& store_;
  HWND hwnd_ = nullptr;
  HWND frame1_ = nullptr;
  HWND cmdExaminar_ = nullptr;
  HWND lblPath_ = nullptr;
  HWND tooltip_ = nullptr;  // the browse button's; the window owns it
  win32::Font font_;
  win32::Icon browseIcon_;
  win32::Icon windowIcon_;
  win32::Icon windowIconSmall_;
  FolderPicker picker_;  // loaded at the first click
  WNDPROC frameDefault_ = nullptr;
  UINT dpi_ = 96;
  std::wstring escapedFailure_;
  bool clickRunning_ = false;  // a click of the browse button is being handled
};

}  // namespace vek
