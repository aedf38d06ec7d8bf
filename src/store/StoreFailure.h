// Run-time failures of the connection store, each with its Spanish description.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "Platform.h"
#include "Text.h"

namespace vek {

struct RunningProgram;  // Platform.h

// What the platform said went wrong with a file, reduced to the cases a person can act on.
enum class FileProblem { NotFound, PathNotFound, AccessDenied, InUse, DiskFull, WriteProtected, BadName, Unreachable, Other };

// Why an operation failed, one for each cause that whoever reads a script's
// output or a run's record acts on differently; ReasonCode gives the word the
// console program writes, which never changes once released (LEEME.txt lists
// them all).
enum class Reason : unsigned char {
  None,               // nothing failed
  PathNotAnsi,        // rutaNoAnsi
  PathTooLong,        // rutaLarga
  FolderBusy,         // carpetaOcupada: another run has it, and the run did not wait
  FolderHeld,         // carpetaRetenida: still held when the wait was over
  FileInUse,          // archivoEnUso
  ReadOnly,           // soloLectura
  FolderNotWritable,  // carpetaSinEscritura
  AccessDenied,       // permisoDenegado
  DiskFull,           // discoLleno
  FileError,          // errorDeArchivo
  LibraryNotFound,    // bibliotecaNoEncontrada
  EntryNotFound,      // entradaNoEncontrada
  LibraryNotLoaded,   // bibliotecaNoCarga: the one --biblioteca names is there, and does not load
  LibrarySumDiffers,  // huellaDistinta: not the SHA-256 that --huella asks for
  NotDecrypted,       // noDescifra
  NotConnections,     // noConexiones
  NoRecords,          // sinRegistros
  TooManyRecords,     // demasiadosRegistros
  DecryptUnstable,    // descifradoInestable
  TooLarge,           // demasiadoGrande
  NotVerified,        // noComprobado
  ChangedMeanwhile,   // cambiadoEntretanto
  CopyNotFound,       // copiaNoEncontrada
  CopyNotVerified,    // copiaNoComprobada
  CopyNamesTaken,     // nombresDeCopiaAgotados
  NothingToRecover,   // nadaQueRecuperar
  LeftoversDiffer,    // restosDistintos
  NotRecoverable,     // noRecuperable
  WorkFolderLeft,     // carpetaDeTrabajoQueda
  LeftoverLeft,       // restoQueda
  NoRecordedCopy,     // sinCopiaRegistrada: restaurar --ultima finds no copy the program made and recorded
  CopyAltered,        // copiaAlterada: the recorded copy is not what the program wrote
  OutOfMemory,        // memoria
  VekRunning,         // vekAbierto: a program runs from VEK's folder
  HostNotResolved,    // dnsNoResuelve: the host name does not resolve on this machine
  Unreachable,        // sinConexion: the folder's share or network is not reachable
  Unexpected,         // inesperado
};
inline constexpr int kReasonCount = static_cast<int>(Reason::Unexpected) + 1;
// The reason's word: ASCII letters, the same in every language; empty for None.
const char* ReasonCode(Reason reason);
// The reason of a failed file call, by what the platform said.
Reason FileReason(FileProblem problem);

class StoreFailure : public std::exception {
 public:
  StoreFailure(std::wstring description, Reason reason) : description_(std::move(description)), reason_(reason) {}
  const std::wstring& Description() const { return description_; }
  Reason reason() const { return reason_; }
  const char* what() const noexcept override { return "VekDns store failure"; }

 private:
  std::wstring description_;
  Reason reason_;
};

// A failure of the load's first call of the cipher library (the library or its
// decrypt entry not found). The load does not report it itself: it ends the
// program with the final report, after nothing has been written.
class UntrappedFailure : public StoreFailure {
 public:
  using StoreFailure::StoreFailure;
};

// Descriptions, in the program's own Spanish whatever the machine's language.
namespace describe {

std::wstring Problem(FileProblem problem, std::uint32_t systemCode);
std::wstring CannotOpen(const std::wstring& path, const std::wstring& why);
std::wstring CannotRead(const std::wstring& path, const std::wstring& why);
std::wstring CannotWrite(const std::wstring& path, const std::wstring& why);
std::wstring CannotDelete(const std::wstring& path, const std::wstring& why);
std::wstring CannotOpenFolder(const std::wstring& folder, const std::wstring& why);
std::wstring LibraryNotFound();
std::wstring EntryNotFound(const std::wstring& entry);
std::wstring Overflow(const std::wstring& path, std::uint64_t length);
std::wstring TooManyRecords(const std::wstring& path, std::int32_t count);
std::wstring NotDecrypted(const std::wstring& connectionPath);
std::wstring NotConnections(const std::wstring& connectionPath);
std::wstring PathNotAnsi(const std::wstring& path);
std::wstring FolderBusy(const std::wstring& folder);
// `holders`: the other processes of VekDns running ("VekDnsCmd.exe (proceso 1234)"),
// which the system names; it does not say which of them holds the claim.
std::wstring FolderHeld(const std::wstring& folder, unsigned seconds, const std::vector<std::wstring>& holders);
std::wstring ChangedMeanwhile(const std::wstring& connectionPath);
std::wstring TooLarge(const std::wstring& path, std::uint64_t length);
std::wstring Unexpected();
// Inside a catch block: the failure being handled as the store's own, whatever
// it is (the store's own, out of memory, or one nobody foresaw), and its description.
StoreFailure CurrentStoreFailure();
std::wstring CurrentFailure();
std::wstring NoRecords(const std::wstring& connectionPath, std::uint64_t length);
std::wstring DecryptDisagrees(const std::wstring& connectionPath);
std::wstring Written(const std::wstring& connectionPath);
std::wstring NotVerified(const std::wstring& connectionPath);
std::wstring OutOfMemory();
// Programs that run from VEK's folder or below it (path and process id), and
// how many processes could not be asked which program they run.
std::wstring VekRunning(const std::wstring& folder, const std::vector<RunningProgram>& programs, int unasked);
std::wstring ProcessesNotAsked(int unasked);
// What stands in the way before the library is called.
std::wstring PathTooLong(const std::wstring& folder);
std::wstring ConnectionFileInUse(const std::wstring& connectionPath);
std::wstring ConnectionFileReadOnly(const std::wstring& connectionPath);
std::wstring FolderNotWritable(const std::wstring& folder, const std::wstring& why);
std::wstring Unchanged();
std::wstring WorkFolderLeft(const std::wstring& workFolder);
// What an earlier run cut short left, and what is done with it.
std::wstring LeftoverKept(const std::wstring& leftover, const std::wstring& folder);
std::wstring LeftoverIsLink(const std::wstring& leftover);
// A plaintext left out of a recovery, with the check it failed; `detail`: the
// failure that kept it from being read, or its length when it was cut short.
std::wstring LeftoverLeftOut(const std::wstring& leftover, LeftoverCheck check, const std::wstring& detail);
// What to check before recuperar is run: every message that sends a person there says it.
std::wstring RecoverCheckFirst();
std::wstring LeftoverNotRemoved(const std::wstring& leftover, const std::wstring& why);
std::wstring NothingToRecover(const std::wstring& folder);
std::wstring LeftoversDiffer(const std::vector<std::wstring>& leftovers);
std::wstring NotRecoverable(const std::wstring& plaintextPath);
std::wstring RecoveredNotRemoved(const std::wstring& plaintextPath);
// The encrypted copies of the connection file that the console program keeps and restores.
std::wstring CopyNameTaken(const std::wstring& copyPath);
std::wstring CopyNotVerified(const std::wstring& copyPath);
std::wstring CopyNotFound(const std::wstring& copyPath);
// The program's own record of what it wrote (WriteLedger.h), and restaurar --ultima's choice by it.
std::wstring NotRecorded(const std::wstring& folder, const std::wstring& why);
std::wstring CopyNotRecorded(const std::wstring& copyPath);
std::wstring DamagedCopyPassedOver(const std::wstring& copyPath);
std::wstring RecordedCopyMissing(const std::wstring& copyPath);
std::wstring CopyNotTheFile(const std::wstring& copyPath);
std::wstring CopySumDiffers(const std::wstring& copyPath);
std::wstring NoRecordedCopy(const std::wstring& folder);
// The VEK.dll that the console program's --biblioteca and --huella name.
std::wstring PinnedLibraryNotFound(const std::wstring& path);
std::wstring PinnedLibraryNotLoaded(const std::wstring& path, std::uint32_t systemCode);
std::wstring LibrarySumDiffers(const std::wstring& path, const std::wstring& actual, const std::wstring& expected);
}  // namespace describe

}  // namespace vek
