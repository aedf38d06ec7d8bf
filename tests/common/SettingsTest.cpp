/*
 * Feeds settings files to the parser as bytes in memory and checks either the host name and key it
 * gives or the message it gives instead. SettingsText writes a sample file as characters, Encode
 * turns it into the bytes an editor would save, and ParseSettings gets those bytes with a path for
 * its messages. The checks of a host name and of a key are also tested by themselves, without a
 * file around them. On Windows a fixture then repeats the main cases through ReadSettingsFile on
 * real files in a temporary folder, adding files that are missing or held open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Settings.h"
#include "Utf8Text.h"

#ifdef _WIN32
#include <windows.h>

#include "Fixtures.h"
#include "SettingsFile.h"
#endif

namespace {

using namespace std::string_literals;

// ParseSettings gets the content as a string, so this path needs no file behind it; the tests look
// for it between « and » in the messages.
const std::wstring kIni = L"C:\\VekDns\\VekDns.ini";

// How a Windows editor may save a text.
enum class Saved { Ansi, Utf8, Utf8Bom, Utf16Le, Utf16Be };

// Labels for failure messages, to tell which round of a loop over the encodings went wrong.
const char* Name(Saved how) {
  switch (how) {
    case Saved::Ansi: return "ANSI";
    case Saved::Utf8: return "UTF-8";
    case Saved::Utf8Bom: return "UTF-8 con BOM";
    case Saved::Utf16Le: return "UTF-16 LE";
    case Saved::Utf16Be: return "UTF-16 BE";
  }
  // Reached only by a value outside the enumeration, as each named one returns in the switch.
  return "?";
}

// `text` holds characters of the Basic Multilingual Plane only; ANSI ones
// below U+0100, where Windows-1252 and Latin-1 agree.
std::string Encode(std::wstring_view text, Saved how, bool withMark = true) {
  std::string out;
  // Adds one 16-bit unit in the byte order of `how`: U+0141 becomes 41 01 in little-endian and 01
  // 41 in big-endian. For the other encodings it adds nothing.
  const auto unit = [&out, how](unsigned u) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    if (how == Saved::Utf16Le) out += {low, high};
    if (how == Saved::Utf16Be) out += {high, low};
  };
  if (withMark && how == Saved::Utf8Bom) out += "\xEF\xBB\xBF";
  // The mark goes through the same function as the text, so its bytes come out as FF FE or FE FF
  // to suit the order. With `withMark` false the text is the same but nothing announces its
  // encoding.
  if (withMark && (how == Saved::Utf16Le || how == Saved::Utf16Be)) unit(0xFEFF);
  // UTF-8 is converted whole here, so the loop below sees only ANSI and UTF-16.
  if (how == Saved::Utf8 || how == Saved::Utf8Bom) return out + vektest::Utf8(text);
  for (const wchar_t wc : text) {
    // One wchar_t is one UTF-16 unit here even where wchar_t has 32 bits, because the text stays
    // within the Basic Multilingual Plane; a character above it would lose its high bits in
    // `unit`.
    const auto c = static_cast<unsigned>(wc);
    if (how == Saved::Ansi) {
      // Keeps the low byte, which is the whole character below U+0100: "ó" (U+00F3) becomes F3.
      out += static_cast<char>(c);
    } else {
      unit(c);
    }
  }
  return out;
}

constexpr Saved kEveryEncoding[] = {Saved::Ansi, Saved::Utf8, Saved::Utf8Bom, Saved::Utf16Le, Saved::Utf16Be};

// A settings file as a person writes one, with its lines ending in `eol`.
std::wstring SettingsText(std::wstring_view eol, std::wstring_view host = L"vek.empresa.es",
                          std::wstring_view key = L"AbCdEfGh") {
  // The lines hold traps for the parser: a DnsHostName in another section that must not be taken,
  // the section and the name in lower case, and spaces around the name and the value. The "ó" of
  // the comment makes the ANSI and UTF-8 files differ though both values are ASCII.
  const std::wstring lines[] = {L"; Configuración de VekDns",
                                L"[Otra]",
                                L"DnsHostName=no.este",
                                L"",
                                L"[vek]",
                                L" dnshostname = " + std::wstring(host) + L" ",
                                L"FileCipherKey=" + std::wstring(key)};
  std::wstring text;
  // The last line gets its end too; a file without one is tried separately.
  for (const std::wstring& line : lines) text += line + std::wstring(eol);
  return text;
}

// A good settings file of exactly kMaxSettingsFileBytes, its key in the last line.
std::string SettingsAtTheLimit() {
  const std::string head = "[VEK]\r\nDnsHostName=vek.es\r\n", last = "FileCipherKey=AbCdEfGh\r\n";
  // The filler is one long comment line. The 3 stands for its ";" and its CR LF: with 27 bytes of
  // `head` and 24 of `last`, 54 bytes are spoken for and the x's fill the rest. A change to either
  // text keeps the total right.
  return head + ";" + std::string(vek::kMaxSettingsFileBytes - head.size() - last.size() - 3, 'x') + "\r\n" + last;
}

// Five encodings by three line ends make fifteen files with the same two values expected from
// each.
TEST(Settings, ReadsEveryEncodingWithEveryLineEnd) {
  for (const Saved how : kEveryEncoding) {
    for (const std::wstring_view eol : {L"\r\n", L"\n", L"\r"}) {
      const auto result = vek::ParseSettings(Encode(SettingsText(eol), how), kIni);
      const std::string which = std::string(Name(how)) + (eol == L"\r\n" ? ", CR LF" : eol == L"\n" ? ", LF" : ", CR");
      // An ASSERT, not an EXPECT: the next lines dereference `settings`, which is empty when the
      // parser refuses.
      ASSERT_TRUE(result.settings) << which << ": " << result.problem;
      EXPECT_EQ(result.settings->dnsHostName, L"vek.empresa.es") << which;
      EXPECT_EQ(result.settings->fileCipherKey, "AbCdEfGh") << which;
    }
  }
  // The last line without its end, and lines of different ends in one file.
  const auto mixed = vek::ParseSettings("[VEK]\rDnsHostName=a.b\r\n\nFileCipherKey=AbCdEfGh", kIni);
  ASSERT_TRUE(mixed.settings) << mixed.problem;
  EXPECT_EQ(mixed.settings->dnsHostName, L"a.b");
  EXPECT_EQ(mixed.settings->fileCipherKey, "AbCdEfGh");
}

// Characters outside ASCII whose UTF-16 bytes include an ASCII letter: read as
// bytes, "Ł" (41 01 in little-endian) would pass for "A" and "ň" (48 01) for "H".
TEST(Settings, Utf16ValuesAreReadAsCharactersNotBytes) {
  // Both byte orders are tried because the misleading ASCII byte comes first in one and second in
  // the other.
  for (const Saved how : {Saved::Utf16Le, Saved::Utf16Be}) {
    const auto badHost = vek::ParseSettings(Encode(SettingsText(L"\r\n", L"vek\u0141.es"), how), kIni);
    EXPECT_FALSE(badHost.settings) << Name(how);
    EXPECT_NE(badHost.problem.find(L"no es un nombre de host DNS válido"), std::wstring::npos) << badHost.problem;

    // The bad character is the eighth. A reader that dropped its high byte would see "AbCdEfGH",
    // eight ASCII letters, and accept the key.
    const auto badKey = vek::ParseSettings(Encode(SettingsText(L"\r\n", L"vek.es", L"AbCdEfG\u0148"), how), kIni);
    EXPECT_FALSE(badKey.settings) << Name(how);
    EXPECT_NE(badKey.problem.find(L"exactamente ocho letras ASCII"), std::wstring::npos) << badKey.problem;
  }
}

TEST(Settings, HostNames) {
  struct Case {
    // An owning string, since some hosts are built by repetition and one holds a NUL, which the
    // length given with it keeps from ending the text.
    std::wstring host;
    std::wstring_view says;  // empty for a valid name
  } cases[] = {
      {L"vek.empresa.es", L""},
      {L"a", L""},
      {L"srv-01.red.local", L""},
      {L"VEK.Empresa.ES", L""},
      {std::wstring(50, L'a'), L""},
      {std::wstring(47, L'a') + L".es", L""},
      {std::wstring(51, L'a'), L"tiene 51 caracteres y debe tener de 1 a 50."},
      {std::wstring(48, L'a') + L".es", L"tiene 51 caracteres"},
      {L"", L"está vacío."},
      {L"-vek.es", L"empieza o termina en guion."},
      {L"vek-.es", L"empieza o termina en guion."},
      {L"vek.-es", L"empieza o termina en guion."},
      {L"vek..es", L"junto a otro punto."},
      {L".vek.es", L"un punto al principio"},
      {L"vek.es.", L"al final"},
      {L".", L"un punto al principio"},
      {L"vek_1.es", L"dígitos, guiones ni puntos."},
      {L"vek es", L"dígitos, guiones ni puntos."},
      {L"vek.es;rm", L"dígitos, guiones ni puntos."},
      {L"dirección.es", L"sin ñ ni acentos"},
      {L"espa\u00F1a.es", L"sin ñ ni acentos"},
      {L"\uFF56ek.es", L"sin ñ ni acentos"},  // a full-width letter
      {L"vek\u00A0.es", L"sin ñ ni acentos"},
      {std::wstring(L"vek\0.es", 7), L"sin ñ ni acentos"},
      // An address where the name that replaces addresses is asked.
      {L"10.0.0.1", L"es una dirección IP."},
      {L"192.168.010.200", L"es una dirección IP."},
      {L"1", L"es una dirección IP."},
      {L"10.0.0.1a", L""},
      {L"1.e.es", L""},
  };
  const std::wstring subject = L"El nombre de la opción --dns";
  for (const Case& c : cases) {
    const std::wstring problem = vek::HostNameProblem(c.host, subject);
    if (c.says.empty()) {
      EXPECT_EQ(problem, L"") << c.host;
    } else {
      // `rfind` from position 0 can match only at the start, so 0 means that the message begins
      // with the caller's subject.
      EXPECT_EQ(problem.rfind(subject + L" no es un nombre de host DNS válido: ", 0), 0u) << problem;
      EXPECT_NE(problem.find(c.says), std::wstring::npos) << c.host << ": " << problem;
    }
  }
}

// The settings file's message for a bad host name is the one the check gives.
TEST(Settings, TheFileAndTheCheckDescribeABadHostNameAlike) {
  // Three hosts that break different rules: a character not allowed, an empty label and a hyphen
  // at the start.
  for (const std::wstring_view host : {L"vek_mal", L"vek..es", L"-vek"}) {
    const auto result = vek::ParseSettings(Encode(SettingsText(L"\n", host), Saved::Utf8), kIni);
    // The whole message is compared, not a part of it, so the wording after the subject cannot
    // drift apart between the two.
    EXPECT_EQ(result.problem,
              vek::HostNameProblem(host, L"El valor DnsHostName del archivo de configuración «" + kIni + L"»"));
  }
}

TEST(Settings, CipherKeys) {
  EXPECT_TRUE(vek::IsValidCipherKey(L"AbCdEfGh"));
  EXPECT_TRUE(vek::IsValidCipherKey(L"zzzzzzzz"));
  // Near misses of a good key: seven letters, nine, a digit, a space, nothing, and two
  // eight-character keys with one letter outside ASCII.
  for (const std::wstring_view bad :
       {L"AbCdEfG", L"AbCdEfGhI", L"AbCdEf1h", L"AbCd fGh", L"", L"\u00D1bCdEfGh", L"AbCdEfG\uFF48"}) {
    EXPECT_FALSE(vek::IsValidCipherKey(bad)) << std::wstring(bad);
  }
}

TEST(Settings, ProblemsSayWhatIsWrongNameTheFileAndNeverTheKey) {
  // `key` is seven letters, one short, so a row can add a single character to spoil it
  // ("Secreto9"); `fullKey` is a good key of eight. The keys planted in the rows start with
  // "Secreto", so one search at the end finds a leak of whichever was used.
  const std::string key = "Secreto", fullKey = "SecretoX";
  struct Case {
    // Bytes as they would be on disk. Literals with NULs inside need the `s` suffix; without it
    // the string would end at the first NUL and the row would test something else.
    std::string content;
    std::wstring says;
  } cases[] = {
      {"", L"Falta la sección [VEK] en el archivo de configuración «" + kIni + L"»"},
      {"DnsHostName=vek.es\nFileCipherKey=" + fullKey + "\n", L"Falta la sección [VEK]"},  // outside [VEK]
      {"[Otra]\nDnsHostName=vek.es\nFileCipherKey=" + fullKey + "\n", L"Falta la sección [VEK]"},
      {"[VEK\nDnsHostName=vek.es\nFileCipherKey=" + fullKey + "\n", L"Falta la sección [VEK]"},
      {"[VEK]\nFileCipherKey=" + fullKey + "\n", L"Falta el valor DnsHostName en la sección [VEK] del archivo"},
      {"[VEK]\nDnsHostName=\nFileCipherKey=" + fullKey + "\n", L"Falta el valor DnsHostName en la sección [VEK]"},
      {"[VEK]\n[Otra]\nDnsHostName=vek.es\nFileCipherKey=" + fullKey + "\n", L"Falta el valor DnsHostName"},
      {"[VEK]\nDnsHostName=vek_es\nFileCipherKey=" + fullKey + "\n", L"no es un nombre de host DNS válido"},
      {"[VEK]\nDnsHostName=" + std::string(51, 'a') + "\nFileCipherKey=" + fullKey + "\n", L"de 1 a 50"},
      {"[VEK]\nDnsHostName=vek.es\n", L"Falta el valor FileCipherKey en la sección [VEK] del archivo"},
      {"[VEK]\nDnsHostName=vek.es\nFileCipherKey=\n", L"Falta el valor FileCipherKey en la sección [VEK]"},
      {"[VEK]\nDnsHostName=vek.es\nFileCipherKey=" + key + "9\n", L"no es válido: debe tener exactamente ocho letras"},
      {"[VEK]\nDnsHostName=vek.es\nFileCipherKey=" + key + "\n", L"exactamente ocho letras ASCII"},
      {"[VEK]\nDnsHostName=vek.es\nFileCipherKey=" + fullKey + "s\n", L"exactamente ocho letras ASCII"},
      {"[VEK]\nDnsHostName=vek.es\nFileCipherKey=" + key + "\xD1\n", L"exactamente ocho letras ASCII"},      // ANSI
      {"[VEK]\nDnsHostName=vek.es\nFileCipherKey=" + key + "\xC3\x91\n", L"exactamente ocho letras ASCII"},  // UTF-8
      // A value given twice, differently: neither is taken, neither is shown.
      {"[VEK]\nFileCipherKey=" + fullKey + "\nDnsHostName=vek.es\nfilecipherkey=SecretoY\n",
       L"El valor FileCipherKey aparece más de una vez en la sección [VEK]"},
      {"[VEK]\nDnsHostName=vek.es\nFileCipherKey=" + fullKey + "\n[VEK]\nDnsHostName=otro.es\n",
       L"El valor DnsHostName aparece más de una vez"},
      // A header followed by anything but a comment is no header.
      {"[VEK] x\nDnsHostName=vek.es\nFileCipherKey=" + fullKey + "\n", L"Falta la sección [VEK]"},
      // Not text the way Windows editors save it.
      {"\xFF\xFE[\0V\0E\0K\0]\0\n"s, L"tiene un número impar de bytes"},
      {"\xFE\xFF\0[\0V\0E\0K\0]\0\n\0"s, L"tiene un número impar de bytes"},
      {Encode(SettingsText(L"\r\n", L"vek.es", L"SecretoX"), Saved::Utf16Le, false), L"sin la marca de orden de bytes"},
      {Encode(SettingsText(L"\r\n", L"vek.es", L"SecretoX"), Saved::Utf16Be, false), L"sin la marca de orden de bytes"},
      {"[VEK]\nDnsHostName=vek.es\0\nFileCipherKey="s + fullKey + "\n", L"no es un archivo de texto"},
      {Encode(L"[VEK]\nDnsHostName=vek.es\n\0FileCipherKey=SecretoX\n"s, Saved::Utf16Le), L"no es un archivo de texto"},
      // Too large, however good the start.
      {"[VEK]\nDnsHostName=vek.es\nFileCipherKey=" + fullKey + "\n;" + std::string(vek::kMaxSettingsFileBytes, ' '),
       L"es demasiado grande: ocupa más de 64 KiB"},
  };
  for (const Case& c : cases) {
    const auto result = vek::ParseSettings(c.content, kIni);
    // Enough to recognise the row; one of them is larger than the size limit and would flood the
    // output.
    const std::string shown = c.content.substr(0, 60);
    EXPECT_FALSE(result.settings) << shown;
    EXPECT_NE(result.problem.find(c.says), std::wstring::npos) << shown << "\n" << result.problem;
    EXPECT_NE(result.problem.find(L"«" + kIni + L"»"), std::wstring::npos) << result.problem;
    // Checked for every row, so a message that quotes the rejected value fails here even when its
    // wording is otherwise right.
    EXPECT_EQ(result.problem.find(L"Secreto"), std::wstring::npos) << result.problem;
  }
}

// What a person writes besides the values: a comment after the section's
// header, and a value written twice the same way.
TEST(Settings, CommentsAfterTheHeaderAndValuesRepeatedAlikeAreTaken) {
  // The second text also has spaces inside the brackets and no space before its "#". The third
  // repeats the host with another case in the name and spaces around the value, so alike means
  // alike once trimmed.
  for (const char* content : {"[VEK] ; comentario\nDnsHostName=vek.es\nFileCipherKey=AbCdEfGh\n",
                              "[ VEK ]# otro\r\nDnsHostName=vek.es\r\nFileCipherKey=AbCdEfGh\r\n",
                              "[VEK]\nDnsHostName=vek.es\nFileCipherKey=AbCdEfGh\ndnshostname = vek.es \n"}) {
    const auto result = vek::ParseSettings(content, kIni);
    ASSERT_TRUE(result.settings) << content << result.problem;
    EXPECT_EQ(result.settings->dnsHostName, L"vek.es");
    EXPECT_EQ(result.settings->fileCipherKey, "AbCdEfGh");
  }
}

// The limit is the size of the whole file: one byte over it is refused, not
// read up to the limit; a file of exactly the limit is read to its end.
TEST(Settings, AFileOverTheLimitIsRefusedWholeAndOneAtTheLimitIsReadToTheEnd) {
  const std::string atLimit = SettingsAtTheLimit();
  // Checks the helper before relying on it: a file a byte short would make both halves of this
  // test prove less than they say.
  ASSERT_EQ(atLimit.size(), vek::kMaxSettingsFileBytes);
  const auto read = vek::ParseSettings(atLimit, kIni);
  ASSERT_TRUE(read.settings) << read.problem;
  // The key is in the last line, so a reader that stopped early would not find it.
  EXPECT_EQ(read.settings->fileCipherKey, "AbCdEfGh");

  // A trailing space means nothing to the parser, so only the size can cause this refusal.
  const auto refused = vek::ParseSettings(atLimit + " ", kIni);
  EXPECT_FALSE(refused.settings);
  EXPECT_EQ(refused.problem, vek::TooLargeSettingsFile(kIni));
}

#ifdef _WIN32

// The reader, on real files. (Their names stay in ASCII: the tests' Wine runs
// under a locale that glibc here does not have, and Wine then cannot give a
// Linux file a name outside ASCII.)
class SettingsFile : public ::testing::Test {
 protected:
  // Declared before `ini`, whose initialiser uses it; members are initialised in the order of
  // their declaration.
  vektest::TempFolder folder;
  const std::filesystem::path ini = folder.File("VekDns de prueba.ini");
};

TEST_F(SettingsFile, ReadsUtf16FromDisk) {
  for (const Saved how : {Saved::Utf16Le, Saved::Utf16Be}) {
    // Both rounds write the same path, so the second also needs the first round's file to have
    // been closed.
    vektest::WriteBytes(ini, Encode(SettingsText(L"\r\n"), how));
    const auto result = vek::ReadSettingsFile(ini.wstring());
    ASSERT_TRUE(result.settings) << Name(how) << ": " << result.problem;
    EXPECT_EQ(result.settings->dnsHostName, L"vek.empresa.es");
    EXPECT_EQ(result.settings->fileCipherKey, "AbCdEfGh");
  }
}

// The same limit as for ParseSettings, now through the disk, where the reader could cut the file
// before the parser sees its size.
TEST_F(SettingsFile, ReadsAFileAtTheLimitToItsEndAndRefusesOneOverIt) {
  vektest::WriteBytes(ini, SettingsAtTheLimit());
  const auto atLimit = vek::ReadSettingsFile(ini.wstring());
  ASSERT_TRUE(atLimit.settings) << atLimit.problem;
  EXPECT_EQ(atLimit.settings->fileCipherKey, "AbCdEfGh");

  vektest::WriteBytes(ini, SettingsAtTheLimit() + " ");
  const auto overLimit = vek::ReadSettingsFile(ini.wstring());
  EXPECT_FALSE(overLimit.settings);
  EXPECT_EQ(overLimit.problem, vek::TooLargeSettingsFile(ini.wstring()));
}

TEST_F(SettingsFile, TellsAMissingFileFromOneThatCannotBeRead) {
  // Must come before the file is written below: here the folder is still empty.
  EXPECT_EQ(vek::ReadSettingsFile(ini.wstring()).problem, vek::MissingSettingsFile(ini.wstring()));
  // Windows has a different error code for a missing folder than for a missing file; both must
  // give the same message.
  const std::wstring inMissingFolder = (folder.Path() / L"no existe" / L"VekDns.ini").wstring();
  EXPECT_EQ(vek::ReadSettingsFile(inMissingFolder).problem, vek::MissingSettingsFile(inMissingFolder));

  // The content is good, so the failure that follows can only come from the open handle.
  vektest::WriteBytes(ini, "[VEK]\r\nDnsHostName=vek.es\r\nFileCipherKey=AbCdEfGh\r\n");
  // Share mode 0 makes other attempts to open the file fail until this handle is closed.
  const HANDLE held = CreateFileW(ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto whileHeld = vek::ReadSettingsFile(ini.wstring());
  // Closed before the checks, so that the file can be read again below whatever they say.
  CloseHandle(held);
  EXPECT_FALSE(whileHeld.settings);
  EXPECT_EQ(whileHeld.problem, vek::UnreadableSettingsFile(ini.wstring()));
  // The same file reads well once released, which shows that the handle was the cause.
  EXPECT_TRUE(vek::ReadSettingsFile(ini.wstring()).settings);

  EXPECT_EQ(vek::ReadSettingsFile(folder.Text()).problem, vek::UnreadableSettingsFile(folder.Text()));  // a folder
}

#endif

}  // namespace
