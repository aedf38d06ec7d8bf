#include "Installation.h"

#include "ConnectionFiles.h"
#include "ConnectionStore.h"

namespace vek {

Installation CheckInstallation(Platform& platform, const std::wstring& folder) {
  // One result, taking the folder check's texts rather than copies of them:
  // the code of the check goes into both programs, which are kept small.
  UsableFolder usable = CheckInstallationFolder(platform, folder);
  Installation found{Installation::Result::Refused, std::move(usable.folder), std::move(usable.refusal), usable.reason};
  if (found.reason != Reason::None) return found;  // a refusal always has its reason
  bool vekConfigFound = false, connectionFileFound = false;
  try {
    vekConfigFound = FileExists(platform, BuildPath(found.folder, VekConfigFile));
    connectionFileFound = FileExists(platform, BuildPath(found.folder, ConnectionFile));
  } catch (const StoreFailure& failure) {
    // The folder is out of reach: nothing can be said of VEK there yet.
    found.problem = failure.Description();
    found.reason = failure.reason();
    return found;
  }
  if (vekConfigFound && connectionFileFound) {
    found.result = Installation::Result::Found;
  } else {
    found.result = Installation::Result::NotInstalled;
    found.problem = FilesNotFound();
  }
  return found;
}

std::wstring FilesNotFound() {
  return describe::FromUtf8("No se han podido ubicar los archivos de configuración del vek.");
}

}  // namespace vek
