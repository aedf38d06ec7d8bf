// The screen of one click of the browse button, replaced by a script: the
// settings it reads, the folder the picker returns, the answers to the boxes
// that ask, and a record of every box shown.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Workflow.h"

namespace vektest {

// The answers a box gives, beside vek::kAnswerYes (IDOK and IDNO).
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerNo = 7;

struct Box {
  std::wstring text, title;
  unsigned style;
};

class ScriptedHost final : public vek::WorkflowHost {
 public:
  vek::SettingsResult settings;
  std::wstring picked;
  std::deque<int> answers;  // for boxes that ask; a box with none left gets kAnswerOk
  std::wstring caption = L"Seleccionar directorio de Instalación del VEK";
  std::vector<Box> boxes;
  std::vector<std::wstring> prompts;
  int ended = 0;
  // What the host name resolves to: by default, a documentation address.
  vek::HostResolution resolution{true, {L"192.0.2.10"}, L""};
  std::vector<std::wstring> resolved;  // the names looked up

  vek::HostResolution ResolveHost(const std::wstring& hostName) override {
    resolved.push_back(hostName);
    return resolution;
  }

  vek::SettingsResult ReadSettings() override { return settings; }
  std::wstring BrowseForFolder(const std::wstring& prompt) override {
    prompts.push_back(prompt);
    return picked;
  }
  void SetPathCaption(const std::wstring& text) override { caption = text; }
  std::wstring PathCaption() override { return caption; }
  int ShowBox(const std::wstring& text, const std::wstring& title, unsigned style) override {
    boxes.push_back({text, title, style});
    if (answers.empty()) return kAnswerOk;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void EndProgram() override { ++ended; }
};

}  // namespace vektest
