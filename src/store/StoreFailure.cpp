/*
 * Turns the store's failures into what a caller reports: a fixed code word for scripts and a
 * Spanish text for people. A failed file call brings a FileProblem, which FileReason reduces to a
 * Reason and describe::Problem to a short clause; the clause goes into a sentence such as
 * CannotOpen's, and text and reason travel together in a StoreFailure. At the catching end,
 * CurrentStoreFailure turns whatever was thrown back into that pair. The functions keep no state
 * and check nothing: a text saying that nothing was read or modified is true if the caller picks
 * it at a point where that holds.
 */
#include "StoreFailure.h"

#include <new>

#include "DecimalText.h"
#include "Platform.h"

namespace vek {

// Looks the word up by the enumerator's position, so a new Reason needs its word at the same place
// in the table. The array size catches a word too many at compile time, but one too few leaves a
// null pointer at the end, and two words swapped go unnoticed.
const char* ReasonCode(Reason reason) {
  // In the enumeration's order.
  static constexpr const char* kCodes[kReasonCount] = {
      "",
      "rutaNoAnsi",
      "rutaLarga",
      "carpetaOcupada",
      "carpetaRetenida",
      "archivoEnUso",
      "soloLectura",
      "carpetaSinEscritura",
      "permisoDenegado",
      "discoLleno",
      "errorDeArchivo",
      "bibliotecaNoEncontrada",
      "entradaNoEncontrada",
      "bibliotecaNoCarga",
      "huellaDistinta",
      "noDescifra",
      "noConexiones",
      "sinRegistros",
      "demasiadosRegistros",
      "descifradoInestable",
      "demasiadoGrande",
      "noComprobado",
      "cambiadoEntretanto",
      "copiaNoEncontrada",
      "copiaNoComprobada",
      "nombresDeCopiaAgotados",
      "nadaQueRecuperar",
      "restosDistintos",
      "noRecuperable",
      "carpetaDeTrabajoQueda",
      "restoQueda",
      "sinCopiaRegistrada",
      "copiaAlterada",
      "memoria",
      "vekAbierto",
      "dnsNoResuelve",
      "sinConexion",
      "inesperado",
  };
  // Unsigned, so that a single comparison bounds the index at both ends.
  const auto at = static_cast<unsigned>(reason);
  // A value outside the enumeration, 38 or more with the present list, gets the word of Unexpected
  // instead of reading past the table.
  return at < static_cast<unsigned>(kReasonCount) ? kCodes[at] : kCodes[static_cast<int>(Reason::Unexpected)];
}

// Coarser than describe::Problem: several problems share one reason, and the text carries the
// difference.
Reason FileReason(FileProblem problem) {
  // What a person does differently: wait for the other program, fix the
  // permissions, free the disk; anything else is looked at from its message.
  switch (problem) {
    case FileProblem::InUse: return Reason::FileInUse;
    case FileProblem::AccessDenied: return Reason::AccessDenied;
    case FileProblem::DiskFull: return Reason::DiskFull;
    case FileProblem::Unreachable: return Reason::Unreachable;
    // NotFound, PathNotFound, WriteProtected, BadName and Other end here. A write-protected disk
    // is thus a FileError, not ReadOnly. A new FileProblem falls here too, without a compiler
    // complaint, until it gets its own case.
    default: return Reason::FileError;
  }
}

}  // namespace vek

namespace vek::describe {

// Gives a clause, in lower case and without a full stop, because the sentences that take it as
// `why` put a colon before it and a full stop after it.
std::wstring Problem(FileProblem problem, std::uint32_t systemCode) {
  switch (problem) {
    case FileProblem::NotFound: return FromUtf8("no se encuentra el archivo");
    case FileProblem::PathNotFound: return FromUtf8("no se encuentra la ruta de acceso");
    case FileProblem::AccessDenied: return FromUtf8("permiso denegado");
    case FileProblem::InUse: return FromUtf8("el archivo está siendo usado por otro proceso");
    case FileProblem::DiskFull: return FromUtf8("el disco está lleno");
    case FileProblem::WriteProtected: return FromUtf8("el disco está protegido contra escritura");
    case FileProblem::BadName: return FromUtf8("el nombre del archivo no es válido");
    case FileProblem::Unreachable: return FromUtf8("no se llega a la red o al recurso compartido");
    // Leaves the switch for the text with the number. Without a default, a compiler can warn about
    // a FileProblem that has no case here.
    case FileProblem::Other: break;
  }
  // The one text that shows systemCode: for the named problems the words say enough, while here
  // the number is all there is to look up.
  return Joined({"error de entrada/salida del sistema (código ", DecimalText(systemCode), ")"});
}

// `why` is a clause without a full stop, such as Problem's; the same goes for the four functions
// after this one. With FileProblem::InUse the end reads ": el archivo está siendo usado por otro
// proceso."
std::wstring CannotOpen(const std::wstring& path, const std::wstring& why) {
  return Joined({"No se puede abrir el archivo ", Quoted(path), ": ", why, "."});
}

std::wstring CannotRead(const std::wstring& path, const std::wstring& why) {
  return Joined({"No se puede leer el archivo ", Quoted(path), ": ", why, "."});
}

// Says nothing about whether the file was changed, since a write can fail after part of it is
// done. A caller that knows more adds Unchanged or Written.
std::wstring CannotWrite(const std::wstring& path, const std::wstring& why) {
  return Joined({"No se puede escribir en el archivo ", Quoted(path), ": ", why, "."});
}

std::wstring CannotDelete(const std::wstring& path, const std::wstring& why) {
  return Joined({"No se puede eliminar el archivo ", Quoted(path), ": ", why, "."});
}

std::wstring CannotOpenFolder(const std::wstring& folder, const std::wstring& why) {
  return Joined({"No se puede abrir la carpeta ", Quoted(folder), ": ", why, "."});
}

std::wstring LibraryNotFound() { return FromUtf8("No se encuentra el archivo DLL de cifrado del VEK (VEK.dll)."); }

std::wstring EntryNotFound(const std::wstring& entry) {
  return Joined({"No se encuentra el punto de entrada ", entry, " en el archivo DLL VEK.dll."});
}

// Gives the length in bytes, in 64 bits, because this is the case where the number of records
// itself cannot be counted. TooManyRecords is for a count that was obtained and is over the limit.
std::wstring Overflow(const std::wstring& path, std::uint64_t length) {
  return Joined({"Desbordamiento: el archivo ", Quoted(path), " tiene ", DecimalText(length),
                 " bytes, más registros de los que se pueden contar."});
}

// The limit of 26 is written into the text, here and in NotRecoverable; if the store's limit
// changes, both have to follow.
std::wstring TooManyRecords(const std::wstring& path, std::int32_t count) {
  return Joined({"El subíndice está fuera del intervalo: el archivo ", Quoted(path), " tiene ", DecimalText(count),
                 " conexiones y solo caben 26."});
}

std::wstring NotDecrypted(const std::wstring& connectionPath) {
  return Around("No se ha podido descifrar el archivo de conexiones ", connectionPath,
                ": la biblioteca de cifrado no ha devuelto ningún dato. El archivo no se ha modificado.");
}

// Differs from NotDecrypted in what the decryption gave: there no data at all, here data that are
// not connections. A wrong key and a damaged file look the same at this point, so the text names
// both.
std::wstring NotConnections(const std::wstring& connectionPath) {
  return Around(
      "El archivo de conexiones ", connectionPath,
      " no se descifra en conexiones del VEK con la clave FileCipherKey del archivo de configuración: la clave "
      "no es la del VEK o el archivo está dañado. El archivo no se ha modificado.");
}

// Serves for a folder as well as for a file: AnsiPath passes whatever path it was converting.
// CheckInstallationFolder prefers this text to PathTooLong when a folder has both troubles.
std::wstring PathNotAnsi(const std::wstring& path) {
  return Around("La ruta ", path,
                " contiene caracteres que la página de códigos de este sistema no puede representar: el VEK y su "
                "biblioteca de cifrado la confundirían con otra. No se ha leído ni modificado nada.");
}

// For a run that did not wait for the folder; FolderHeld is the text once a wait has run out.
std::wstring FolderBusy(const std::wstring& folder) {
  return Around("Otro VekDns está trabajando ya en la carpeta ", folder,
                ". Espere a que termine y vuelva a intentarlo. No se ha leído ni modificado nada.");
}

std::wstring FolderHeld(const std::wstring& folder, unsigned seconds, const std::vector<std::wstring>& holders) {
  std::wstring text = Joined({"La carpeta ", Quoted(folder), " sigue reservada por otro proceso después de esperar ",
                              DecimalText(seconds), " segundos. "});
  // An empty list is worded as a fact, that no other VekDns is running on this machine, so the
  // caller must really have looked before it passes one.
  if (holders.empty()) {
    text += FromUtf8(
        "No hay ningún otro VekDns en marcha en este equipo: la reserva la tiene otro programa, que el "
        "sistema no nombra; si persiste, reinicie el equipo.");
  } else {
    // The verb and the noun agree with the number of holders; the names follow as they were
    // passed, without quotes, separated by commas.
    text += FromUtf8(holders.size() == 1 ? "Está en marcha otro VekDns: " : "Están en marcha otros VekDns: ");
    for (std::size_t i = 0; i < holders.size(); ++i) text += (i ? FromUtf8(", ") : std::wstring()) + holders[i];
    // Starts with the full stop that closes the list of names, which is why the list itself ends
    // without one.
    text += FromUtf8(
        ". Si no termina, compruebe qué hace (una ventana de VekDns abierta mantiene la reserva) o "
        "termínelo.");
  }
  // The leading space separates this from either branch, as both end in a full stop.
  return text + FromUtf8(" No se ha leído ni modificado nada.");
}

// Promises that nothing was written over the newer file, so the comparison with what was read has
// to come before the write.
std::wstring ChangedMeanwhile(const std::wstring& connectionPath) {
  return Around(
      "El archivo de conexiones ", connectionPath,
      " ha cambiado desde que se leyó, seguramente porque el VEK lo ha guardado: no se ha escrito nada encima. "
      "Cierre el VEK y vuelva a intentarlo.");
}

std::wstring TooLarge(const std::wstring& path, std::uint64_t length) {
  return Joined({"El archivo ", Quoted(path), " tiene ", DecimalText(length),
                 " bytes: es demasiado grande para ser un archivo de conexiones del VEK."});
}

// Must be called while an exception is being handled: the bare throw with none in flight ends the
// program through std::terminate. Having the translation here lets every caller use one catch
// (...) and still get the right reason.
StoreFailure CurrentStoreFailure() {
  try {
    // Throws the current exception again so that the handlers below can sort it by type; none of
    // it leaves this function unless building the answer itself throws.
    throw;
  } catch (const StoreFailure& failure) {
    // Also takes an UntrappedFailure, being derived from StoreFailure. The return by value copies
    // the base part: description and reason survive, the derived type does not, so code that must
    // tell the two apart has to catch UntrappedFailure itself.
    return failure;
  } catch (const std::bad_alloc&) {
    return StoreFailure(OutOfMemory(), Reason::OutOfMemory);
  } catch (...) {
    // Whatever detail the foreign exception carried is dropped here; a cause worth telling apart
    // needs a handler of its own above this one.
    return StoreFailure(Unexpected(), Reason::Unexpected);
  }
}

// Drops the reason. Where the code word is wanted as well, call CurrentStoreFailure once and take
// both from it.
std::wstring CurrentFailure() { return CurrentStoreFailure().Description(); }

std::wstring Unexpected() { return FromUtf8("Error inesperado del programa."); }

// Meant for a file too short for one record: with records of 315 bytes, a file of 0 or 300 bytes
// holds none that is complete. The length in brackets lets the reader tell an empty file from a
// cut one.
std::wstring NoRecords(const std::wstring& connectionPath, std::uint64_t length) {
  return Joined({"El archivo de conexiones ", Quoted(connectionPath), " no contiene ninguna conexión completa (",
                 DecimalText(length), " bytes). El archivo no se ha modificado."});
}

std::wstring DecryptDisagrees(const std::wstring& connectionPath) {
  return Around("No se ha podido descifrar el archivo de conexiones ", connectionPath,
                " de forma fiable: dos descifrados seguidos no dan los mismos datos. El archivo no se ha modificado.");
}

// The counterpart of Unchanged, for a failure that comes after the file was written and checked.
// Which of the two is true depends on how far the run got, and the caller has to know it.
std::wstring Written(const std::wstring& connectionPath) {
  return Around("El archivo de conexiones ", connectionPath, " sí se ha escrito y comprobado.");
}

// Unlike its neighbours, does not say that the file is unmodified: the check decrypts what has
// just been encrypted.
std::wstring NotVerified(const std::wstring& connectionPath) {
  return Around("No se ha podido comprobar el archivo de conexiones ", connectionPath,
                ": al descifrarlo de nuevo no se obtienen los datos que se han cifrado.");
}

std::wstring OutOfMemory() { return std::wstring(kOutOfMemory); }

// Needs at least one program, or the sentence stops after "se está ejecutando". The closing words
// say that nothing was modified, so the question about running programs belongs before the write.
std::wstring VekRunning(const std::wstring& folder, const std::vector<RunningProgram>& programs, int unasked) {
  std::wstring text = Around("El VEK está abierto: desde la carpeta ", folder, " se está ejecutando ");
  for (std::size_t i = 0; i < programs.size(); ++i) {
    // Spanish enumeration: "y" before the last one, commas before the others. Three programs give
    // "A, B y C", two give "A y B", and one gets no separator.
    if (i > 0) text += i + 1 == programs.size() ? L" y " : L", ";
    text += Joined({Quoted(programs[i].path), " (proceso ", DecimalText(programs[i].processId), ")"});
  }
  text += FromUtf8(
      ". Un VEK abierto puede volver a guardar al cerrarse las direcciones de antes: ciérrelo y vuelva a intentarlo. "
      "No se ha modificado nada.");
  // Zero would read as "De 0 procesos", so the sentence is added for a positive count; a caller
  // that uses ProcessesNotAsked directly has to make the same test.
  if (unasked > 0) text += L" " + ProcessesNotAsked(unasked);
  return text;
}

// Noun and verb change together: 1 gives "De 1 proceso ... ejecuta", 3 gives "De 3 procesos ...
// ejecutan".
std::wstring ProcessesNotAsked(int unasked) {
  return Joined({"De ", DecimalText(unasked), unasked == 1 ? " proceso" : " procesos",
                 " no se ha podido saber qué programa ejecuta", unasked == 1 ? "" : "n",
                 ": si el VEK es uno de ellos, ciérrelo antes del cambio."});
}

// The 259 is MAX_PATH, 260, less the terminating null, and stands in the text as a literal, apart
// from kMaxLibraryPath that the checks compare with. The remark about the short form fits
// CheckInstallationFolder, which tries ShortPathName before it settles for this text.
std::wstring PathTooLong(const std::wstring& folder) {
  return Around("La ruta de la carpeta ", folder,
                " es demasiado larga: la biblioteca de cifrado del VEK solo admite rutas de hasta 259 caracteres, y el "
                "sistema no da de esta carpeta una forma corta que quepa. Mueva el VEK a una carpeta de ruta más corta. "
                "No se ha leído ni modificado nada.");
}

std::wstring ConnectionFileInUse(const std::wstring& connectionPath) {
  return Around("El archivo de conexiones ", connectionPath,
                " está abierto en otro programa, seguramente en el propio VEK: cierre el VEK y vuelva a intentarlo. "
                "No se ha leído ni modificado nada.");
}

std::wstring ConnectionFileReadOnly(const std::wstring& connectionPath) {
  return Around("El archivo de conexiones ", connectionPath,
                " tiene el atributo de solo lectura, y así no se puede sustituir: quite ese atributo en las propiedades "
                "del archivo y vuelva a intentarlo. No se ha leído ni modificado nada.");
}

// `why` is a clause without a full stop; the text adds its own.
std::wstring FolderNotWritable(const std::wstring& folder, const std::wstring& why) {
  return Joined({"No se puede escribir en la carpeta ", Quoted(folder), ": ", why,
                 ". VekDns crea en ella, mientras trabaja, una carpeta propia para las conexiones sin cifrar. No se ha "
                 "leído ni modificado nada."});
}

std::wstring Unchanged() { return FromUtf8("El archivo de conexiones no se ha modificado."); }

std::wstring WorkFolderLeft(const std::wstring& workFolder) {
  return Around("La carpeta de trabajo ", workFolder,
                " no se ha podido eliminar y puede contener las conexiones sin cifrar: elimínela cuando pueda.");
}

// Complete sentences, with no space around them: LeftoverKept ends with them and LeftoversDiffer
// puts them in the middle, each adding the spaces it needs.
std::wstring RecoverCheckFirst() {
  return FromUtf8(
      "Antes, compruebe que la clave FileCipherKey del archivo de configuración es la del VEK (con otra clave, el "
      "archivo parece dañado sin estarlo) y que el propio VEK no puede abrir sus conexiones.");
}

std::wstring LeftoverKept(const std::wstring& leftover, const std::wstring& folder) {
  return Joined({"El archivo ", Quoted(leftover),
                 " guarda sin cifrar las conexiones de un intento anterior que no terminó, y no se ha eliminado. Si el "
                 "archivo de conexiones está dañado, la orden «VekDnsCmd recuperar CARPETA», con la carpeta ",
                 Quoted(folder),
                 ", las vuelve a cifrar en su lugar con la clave del archivo de configuración, después de guardar una "
                 "copia del archivo dañado. ",
                 RecoverCheckFirst()});
}

namespace {

// Gives the clause that LeftoverLeftOut sets between a colon and a full stop, so the cases return
// neither capital letter nor final stop. `detail` is used here for CutShort alone.
std::wstring LeftOutWhy(LeftoverCheck check, const std::wstring& detail) {
  switch (check) {
    case LeftoverCheck::NotInWorkFolder:
      return FromUtf8(
          "está junto al archivo de conexiones, fuera de una carpeta de trabajo protegida, y nada prueba que lo "
          "haya escrito VekDns");
    case LeftoverCheck::FolderNotFolder: return FromUtf8("su carpeta de trabajo es un enlace o no es una carpeta");
    case LeftoverCheck::FolderOwner:
      return FromUtf8("el propietario de su carpeta de trabajo no es esta cuenta, SYSTEM ni el grupo Administradores");
    case LeftoverCheck::FolderAccess:
      return FromUtf8("su carpeta de trabajo no tiene la lista de acceso protegida, solo para su cuenta, que le da VekDns");
    case LeftoverCheck::FileIsLink: return FromUtf8("es un enlace o un punto de reanálisis, no un archivo");
    case LeftoverCheck::NotRegularFile: return FromUtf8("no es un archivo normal (es una carpeta, un dispositivo o una canalización)");
    case LeftoverCheck::FileElsewhere: return FromUtf8("su ruta final no es la de su nombre en su carpeta de trabajo");
    case LeftoverCheck::Unreadable: return FromUtf8("no se ha podido leer");
    case LeftoverCheck::CutShort:
      // `detail` has to be the bare number of bytes. For instance, 400 bytes are one record of 315
      // and 85 left over, so the last record is incomplete.
      return Joined({"sus ", detail, " bytes no son un número entero de registros de 315 bytes: es un descifrado que se cortó"});
    case LeftoverCheck::NoConnections: return FromUtf8("no contiene conexiones del VEK");
    case LeftoverCheck::Covered: return FromUtf8("contiene lo mismo que otro resto, o solo su principio");
    // A leftover that passed has no reason to be left out, so this function is not meant to be
    // asked about it. The general text after the switch is there so that any value still gets a
    // return.
    case LeftoverCheck::Passed: break;
  }
  return Unexpected();
}

}  // namespace

// What `detail` must be depends on `check`: the length in digits for CutShort, a whole sentence
// for Unreadable; in the other cases it is not used.
std::wstring LeftoverLeftOut(const std::wstring& leftover, LeftoverCheck check, const std::wstring& detail) {
  std::wstring text = Joined({"No se ofrece para recuperar ", Quoted(leftover), ": ", LeftOutWhy(check, detail),
                              ". Se ha dejado donde está."});
  // Added after the text's own full stop, so the failure's description keeps its capital letter
  // and its stop, unlike the clauses passed as `why` elsewhere.
  if (check == LeftoverCheck::Unreadable) text += L" " + detail;
  // What the program cannot vouch for a person may still look at.
  if (check >= LeftoverCheck::NotInWorkFolder && check <= LeftoverCheck::FileElsewhere) {
    // Chosen by a range, which relies on the order in which LeftoverCheck is declared: a value
    // inserted between NotInWorkFolder and FileElsewhere gets this advice as well, and one moved
    // out of the range loses it. The range is about where the file lies and who put it there,
    // which a person can judge.
    text += FromUtf8(
        " Compruebe quién lo ha puesto ahí; si, mirado su contenido, son las conexiones del VEK, «VekDnsCmd "
        "recuperar CARPETA ARCHIVO» se las muestra sin escribir nada, y con --si las vuelve a cifrar.");
  }
  return text;
}

std::wstring LeftoverIsLink(const std::wstring& leftover) {
  return Around("", leftover,
                " no es lo que su nombre dice (es un enlace, o lleva fuera de la carpeta): no se ha tocado, ni tampoco "
                "aquello a lo que lleva. Compruebe quién lo ha puesto ahí y elimínelo a mano.");
}

// Here `why` is a complete sentence with its full stop, because the next one follows after a space
// alone. A bare clause from Problem would run into "Elimínelo".
std::wstring LeftoverNotRemoved(const std::wstring& leftover, const std::wstring& why) {
  return Joined({"No se ha podido eliminar ", Quoted(leftover),
                 ", que dejó un intento anterior y puede guardar conexiones sin cifrar: ", why,
                 " Elimínelo cuando pueda."});
}

std::wstring NothingToRecover(const std::wstring& folder) {
  return Around("En la carpeta ", folder,
                " no hay ningún resto de un intento anterior que guarde conexiones sin cifrar: no hay nada que "
                "recuperar. No se ha modificado nada.");
}

std::wstring LeftoversDiffer(const std::vector<std::wstring>& leftovers) {
  std::wstring names;
  // The test for empty looks at the names gathered so far, before this one is added, so the first
  // gets no comma before it.
  for (const std::wstring& leftover : leftovers) names += (names.empty() ? L"" : L", ") + Quoted(leftover);
  return Joined({"Hay varios restos de intentos anteriores con conexiones distintas: ", names,
                 ". Indique cuál recuperar: «VekDnsCmd recuperar CARPETA ARCHIVO» muestra las conexiones de ARCHIVO sin escribir "
                 "nada, y con --si las vuelve a cifrar. ", RecoverCheckFirst(), " No se ha modificado nada."});
}

// From 1 to 26 whole records means a length from 315 to 8190 bytes in steps of 315.
std::wstring NotRecoverable(const std::wstring& plaintextPath) {
  return Around("El archivo ", plaintextPath,
                " no contiene conexiones del VEK sin cifrar (de 1 a 26 registros completos): no se puede recuperar. No "
                "se ha modificado nada.");
}

std::wstring RecoveredNotRemoved(const std::wstring& plaintextPath) {
  return Around("", plaintextPath,
                " no es un resto de esta carpeta y no se ha eliminado: contiene las conexiones sin cifrar, elimínelo "
                "cuando ya no lo necesite.");
}

// `copyPath` is the name the search began with; the text covers those after it too, so it holds
// once they have all been tried.
std::wstring CopyNameTaken(const std::wstring& copyPath) {
  return Around("Ya existen copias con el nombre ", copyPath,
                " y todos los que siguen: no se ha escrito ninguna copia. Vuelva a intentarlo dentro de un segundo.");
}

// Says that the copy has been deleted, so the caller deletes it before reporting this.
std::wstring CopyNotVerified(const std::wstring& copyPath) {
  return Around("La copia ", copyPath,
                " no contiene, al leerla de nuevo, los bytes del archivo de conexiones: se ha eliminado y no se ha "
                "modificado el archivo de conexiones.");
}

std::wstring CopyNotFound(const std::wstring& copyPath) {
  return Around("No se encuentra la copia ", copyPath, ". No se ha leído ni modificado nada.");
}

// A warning about the record and not about the write: the connection file has been written by
// then, and the text spells out what will not work later. `why` is a clause without a full stop.
std::wstring NotRecorded(const std::wstring& folder, const std::wstring& why) {
  return Joined({"No se ha podido anotar en el registro de Windows (HKLM\\SOFTWARE\\VekDns) lo que VekDns ha escrito "
                 "en la carpeta ",
                 Quoted(folder), ": ", why,
                 ". Solo pueden anotarlo los administradores y SYSTEM. Sin esa anotación, restaurar --ultima no tomará "
                 "ninguna copia guardada esta vez, y la detección no reconocerá este archivo de conexiones como puesto "
                 "por VekDns."});
}

std::wstring CopyNotRecorded(const std::wstring& copyPath) {
  return Around("", copyPath,
                " tiene nombre de copia, pero no es una copia que VekDns haya guardado y anotado: no se toma. Que la "
                "revise una persona; si es buena, puede restaurarla nombrándola con restaurar CARPETA COPIA.");
}

std::wstring DamagedCopyPassedOver(const std::wstring& copyPath) {
  return Around("", copyPath,
                " es la copia que recuperar guardó de un archivo de conexiones dañado: restaurar --ultima no la toma.");
}

// Makes no claim about what was modified, unlike CopyNotTheFile and CopySumDiffers, which end the
// matter for their copy with that assurance.
std::wstring RecordedCopyMissing(const std::wstring& copyPath) {
  return Around("La copia ", copyPath, ", anotada por VekDns, ya no está en la carpeta.");
}

std::wstring CopyNotTheFile(const std::wstring& copyPath) {
  return Around("La copia ", copyPath,
                " no es ya el archivo que VekDns guardó: es un enlace, una carpeta o algo que no es un archivo de la "
                "carpeta. No se toma ni se ha modificado nada; que la revise una persona.");
}

std::wstring CopySumDiffers(const std::wstring& copyPath) {
  return Around("La copia ", copyPath,
                " no tiene ya los bytes que VekDns guardó (su SHA-256 no es la anotada). No se toma ni se ha "
                "modificado nada; que la revise una persona.");
}

std::wstring NoRecordedCopy(const std::wstring& folder) {
  return Around("En la carpeta ", folder,
                " no hay ninguna copia que VekDns haya guardado de un archivo de conexiones sano y anotado en el "
                "registro de Windows: restaurar --ultima no toma ninguna otra. No se ha modificado nada.");
}

std::wstring PinnedLibraryNotFound(const std::wstring& path) {
  return Around("No se encuentra la biblioteca de cifrado ", path,
                " que nombra --biblioteca. No se ha leído ni modificado nada.");
}

// The number is shown because the text has to offer two causes at once, a library of the wrong
// kind or a missing dependency, and the code helps to tell them apart.
std::wstring PinnedLibraryNotLoaded(const std::wstring& path, std::uint32_t systemCode) {
  return Joined({"No se ha podido cargar la biblioteca de cifrado ", Quoted(path), " (código ",
                 DecimalText(systemCode),
                 "): no es una DLL de 32 bits, o le falta alguna de las bibliotecas que necesita, que deben estar "
                 "junto a ella o en la carpeta de sistema de Windows. No se ha leído ni modificado nada."});
}

// The sum found comes before the sum asked for. Both are plain strings, so swapping them compiles
// and reverses the message. It also states that the library was not loaded, which requires
// comparing the sums before loading.
std::wstring LibrarySumDiffers(const std::wstring& path, const std::wstring& actual, const std::wstring& expected) {
  return Joined({"La suma SHA-256 de la biblioteca de cifrado ", Quoted(path), " es ", actual,
                 ", no la que pide --huella, ", expected, ": no se ha cargado. No se ha leído ni modificado nada."});
}

}  // namespace vek::describe
