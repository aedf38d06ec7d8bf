// The installation folder that a front end was given, checked before the store
// is called: a text that VEK's library can take, in a folder that holds VEK's
// two files. The window and the console program differ only in how they show
// the result.
#pragma once

#include <string>

#include "Platform.h"
#include "StoreFailure.h"

namespace vek {

struct Installation {
  enum class Result {
    Found,         // VEK's files are there: `folder` is the text to give the store
    Refused,       // the folder cannot be taken at all: `problem` says why, `reason` is the store's
    NotInstalled,  // one of VEK's files or both are missing: `problem` is FilesNotFound()
  };
  Result result = Result::Refused;
  std::wstring folder;  // unless refused: the folder's text as the store takes it
  std::wstring problem;
  Reason reason = Reason::None;
  explicit operator bool() const { return result == Result::Found; }
};

// The folder as the store takes it (its short form when its own text cannot
// be), then whether both VekConfigFile and ConnectionFile are in it: both are
// always looked for, the configuration file first. Nothing else is touched.
Installation CheckInstallation(Platform& platform, const std::wstring& folder);

// VEK's files are not where the user said.
std::wstring FilesNotFound();

}  // namespace vek
