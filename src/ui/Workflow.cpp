#include "Workflow.h"

#include "ConnectionFiles.h"

namespace vek {

void cmdExaminar_Click(WorkflowHost& host, Platform& platform, ConnectionStore& store) {
  // The settings come first: with no valid host name or key, nothing may be
  // read or written, and the user is told what to fix before choosing a folder.
  const SettingsResult settings = host.ReadSettings();
  if (!settings.settings) {
    host.ShowBox(settings.problem, std::wstring(kWorkflowTitle), kStyleExclamation);
    return;
  }
  const std::wstring& dnsHostName = settings.settings->dnsHostName;
  const std::string& fileCipherKey = settings.settings->fileCipherKey;

  const std::wstring picked = host.BrowseForFolder(std::wstring(kBrowsePrompt), 0);
  if (TrimSpaces(picked).empty()) return;  // cancelled

  host.SetPathCaption(picked);
  std::wstring folder = host.PathCaption();
  if (folder.empty() || folder.back() != L'\\') folder.push_back(L'\\');

  const bool settingsFileFound = FileExists(platform, folder + std::wstring(SettingsFile));
  const bool connectionFileFound = FileExists(platform, folder + std::wstring(ConnectionFile));
  if (!settingsFileFound || !connectionFileFound) {
    host.ShowBox(L"No se han podido ubicar los archivos de configuración del vek.", std::wstring(kWorkflowTitle),
                 kStyleExclamation);
    return;
  }

  const std::wstring question =
      L"Se va a cambiar las IP de las conexiones LAN por el DNS " + dnsHostName + L"\r\n¿Desea Continuar?";
  if (host.ShowBox(question, std::wstring(kWorkflowTitle), kStyleYesNoQuestion) != kAnswerYes) return;

  // The store's failures are shown as the store words them, under the program's
  // name, with an OK button and no icon.
  const auto failed = [&host](const StoreOutcome& outcome) {
    if (outcome) return false;
    host.ShowBox(outcome.Message(), std::wstring(kApplicationTitle), kStyleOk);
    return true;
  };
  if (failed(store.LoadConnections(std::wstring(TrimSpaces(folder)), fileCipherKey))) return;
  if (failed(store.UpdateConnections(std::wstring(TrimSpaces(folder)), dnsHostName, fileCipherKey))) return;

  host.ShowBox(L"Se realizo la actualizacón correcta al DNS " + dnsHostName + L" todas las conexiones LAN.",
               std::wstring(kWorkflowTitle), kStyleInformation);
  host.EndProgram();
}

}  // namespace vek
