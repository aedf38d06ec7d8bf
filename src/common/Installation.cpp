#include "Installation.h"

#include "ConnectionFiles.h"
#include "ConnectionStore.h"

namespace vek {

Installation CheckInstallation(Platform& platform, const std::wstring& folder) {
  Installation found;
  const UsableFolder usable = CheckInstallationFolder(platform, folder);
  if (!usable) {
    found.problem = usable.refusal;
    found.reason = usable.reason;
    return found;
  }
  found.folder = usable.folder;
  const bool vekConfigFound = FileExists(platform, BuildPath(found.folder, VekConfigFile));
  const bool connectionFileFound = FileExists(platform, BuildPath(found.folder, ConnectionFile));
  if (vekConfigFound && connectionFileFound) {
    found.result = Installation::Result::Found;
  } else {
    found.result = Installation::Result::NotInstalled;
    found.problem = FilesNotFound();
  }
  return found;
}

std::wstring FilesNotFound() {
  return describe::Wide("No se han podido ubicar los archivos de configuración del vek.");
}

}  // namespace vek
