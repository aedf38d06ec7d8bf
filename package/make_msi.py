"""The Windows Installer package of VekDns, VekDns-<version>.msi, from
VekDns.wxs with msitools alone: wixl builds it, msibuild adds what wixl cannot
write, and the summary information's dates are set here.

make_package.py calls make_msi() with the files in the form they ship in
(stripped and, when the release is signed, signed programs; Windows-1252
texts), so the package and the zip hold the same bytes.

What wixl leaves out, added with msibuild:
- MsiLockPermissionsEx (Windows Installer 5.0, hence InstallerVersion 500):
  the installation folder gets SYSTEM and Administrators full control, passed
  on to whatever is put in it, and Users read and execute on the folder
  alone; each installed file gets the same three entries, explicitly. A
  VekDns.ini copied into the folder afterwards therefore starts readable by
  SYSTEM and the administrators only. A table of Windows Installer's own, so
  no custom action runs a program to set them.
- EventMessageFile as REG_EXPAND_SZ (#%), as the console program's
  registrar writes it; wixl writes its "expandable" values as plain strings.
- A Registry row named "-" on the event source key: Windows Installer deletes
  the key itself when the component is removed, not only the two values.
- The entry's InstallLocation: ARPINSTALLLOCATION set to the folder right
  after CostFinalize resolves it (a custom action of type 51, which sets a
  property and runs nothing; wixl makes its Custom elements deferred and
  sequences them at the end, too late).
- A short name before each long file name (VEKDNS~1.EXE|VekDnsCmd.exe), as
  Windows Installer's Filename type requires: wixl writes the long one alone.
- The template's language (wixl writes Intel;1033 whatever Languages says).

Same inputs, same bytes: wixl stamps the package with a random package code
and the moment it runs, and the cabinet with each file's modification time
(local time). The package code here is a name-based UUID of everything the
package is made from; the summary's two dates and the files' times are the
commit's (--date), the cabinet made in UTC. Nothing else in what wixl and
msibuild write varies (the compound file's own time stamps are zero).
"""

import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile
import uuid

WXS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "VekDns.wxs")

# The package's upgrade code, which never changes: the namespace of the
# product and package codes made from it.
UPGRADE_CODE = uuid.UUID("4E5B1C07-2D7A-4F0B-9B39-6C2E8A1D5F30")

LANGUAGE = "3082"  # Spanish (Spain)

# Security descriptors in SDDL. FA: full control; 0x1200a9: read and execute.
# SY SYSTEM, BA Administrators, BU Users. P: no entry inherited from above.
FOLDER_SDDL = "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200a9;;;BU)"
FILE_SDDL = "D:PAI(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)"

EVENT_SOURCE_KEY = r"SYSTEM\CurrentControlSet\Services\EventLog\Application\VekDns"


def product_code(version):
    """A new one for each version, the same for every build of it."""
    return str(uuid.uuid5(UPGRADE_CODE, "ProductCode " + version)).upper()


def package_code(version, files, wxs_bytes):
    """Different for every different package, the same for the same inputs."""
    digest = hashlib.sha256(version.encode("ascii") + b"\0" + wxs_bytes)
    for name, data in files:
        digest.update(b"\0" + name.encode("ascii") + b"\0" + hashlib.sha256(data).digest())
    return str(uuid.uuid5(UPGRADE_CODE, "PackageCode " + digest.hexdigest())).upper()


def lock_queries(file_ids):
    rows = [("INSTALLDIR", "INSTALLDIR", "CreateFolder", FOLDER_SDDL)]
    rows += [(file_id, file_id, "File", FILE_SDDL) for file_id in file_ids]
    queries = ["CREATE TABLE `MsiLockPermissionsEx` (`MsiLockPermissionsEx` CHAR(72) NOT NULL, "
               "`LockObject` CHAR(72) NOT NULL, `Table` CHAR(32) NOT NULL, `SDDLText` LONGCHAR NOT NULL, "
               "`Condition` CHAR(255) PRIMARY KEY `MsiLockPermissionsEx`)"]
    for key, lock_object, table, sddl in rows:
        queries.append("INSERT INTO `MsiLockPermissionsEx` (`MsiLockPermissionsEx`, `LockObject`, `Table`, "
                       f"`SDDLText`) VALUES ('Lock{key}', '{lock_object}', '{table}', '{sddl}')")
    return queries


REGISTRY_QUERIES = [
    "UPDATE `Registry` SET `Value` = '#%[INSTALLDIR]VekDnsCmd.exe' WHERE `Registry` = 'EventMessageFile'",
    "INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Component_`) "
    f"VALUES ('EventSourceKey', 2, '{EVENT_SOURCE_KEY}', '-', 'VekDnsCmdExe')",
]

LOCATION_QUERIES = [
    "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) "
    "VALUES ('SetInstallLocation', 51, 'ARPINSTALLLOCATION', '[INSTALLDIR]')",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('SetInstallLocation', 1001)",
]


def short_name_queries(names):
    """File table names in short|long form for the names that are not 8.3."""
    queries, taken = [], {name.upper() for name in names}
    for name in names:
        stem, dot, extension = name.rpartition(".")
        if not dot:
            stem, extension = name, ""
        if len(stem) <= 8 and len(extension) <= 3 and "." not in stem:
            continue
        base = re.sub(r"[^A-Z0-9]", "", stem.upper())[:6]
        suffix = ("." + extension.upper()[:3]) if extension else ""
        n = 1
        while f"{base}~{n}{suffix}" in taken:
            n += 1
        short = f"{base}~{n}{suffix}"
        taken.add(short)
        queries.append(f"UPDATE `File` SET `FileName` = '{short}|{name}' WHERE `File` = '{name}'")
    return queries


def run(command, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)
    if result.returncode != 0:
        sys.exit(f"make_package: {os.path.basename(command[0])} failed (status {result.returncode}):\n"
                 f"{result.stdout}")
    return result.stdout


# --- The summary information's dates, written into the compound file --------

FREESECT = 0xFFFFFFFF
ENDOFCHAIN = 0xFFFFFFFE


def _stream_offsets(data, name):
    """The file offset of every byte of the named stream of the root storage,
    read from the compound file's own tables."""
    sector_size = 1 << struct.unpack_from("<H", data, 0x1E)[0]
    mini_size = 1 << struct.unpack_from("<H", data, 0x20)[0]
    first_dir, cutoff, first_minifat = struct.unpack_from("<I4xII", data, 0x30)
    difat = list(struct.unpack_from("<109I", data, 0x4C))
    next_difat, difat_count = struct.unpack_from("<II", data, 0x44)
    per_sector = sector_size // 4
    for _ in range(difat_count):
        sector = struct.unpack_from(f"<{per_sector}I", data, (next_difat + 1) * sector_size)
        difat += sector[:-1]
        next_difat = sector[-1]
    fat = []
    for sector in difat:
        if sector in (FREESECT, ENDOFCHAIN):
            continue
        fat += struct.unpack_from(f"<{per_sector}I", data, (sector + 1) * sector_size)

    def chain(start, table):
        seen = []
        while start not in (FREESECT, ENDOFCHAIN):
            if start >= len(table) or len(seen) > len(table):
                raise ValueError("broken sector chain")
            seen.append(start)
            start = table[start]
        return seen

    def sector_offsets(start):
        return [(s + 1) * sector_size + i for s in chain(start, fat) for i in range(sector_size)]

    directory = sector_offsets(first_dir)
    entries = [bytes(data[directory[i]] for i in range(at, at + 128)) for at in range(0, len(directory), 128)]
    root_start = struct.unpack_from("<I", entries[0], 0x74)[0]
    for entry in entries:
        length = struct.unpack_from("<H", entry, 0x40)[0]
        if length < 2 or entry[:length - 2].decode("utf-16-le") != name:
            continue
        start, size = struct.unpack_from("<II", entry, 0x74)
        if size >= cutoff:
            return sector_offsets(start)[:size]
        raw = bytes(data[i] for i in sector_offsets(first_minifat))
        minifat = list(struct.unpack(f"<{len(raw) // 4}I", raw))
        mini_stream = sector_offsets(root_start)
        return [mini_stream[s * mini_size + i] for s in chain(start, minifat) for i in range(mini_size)][:size]
    raise ValueError(f"no stream {name!r}")


PID_CREATE_DTM, PID_LASTSAVE_DTM = 12, 13
VT_FILETIME = 64


def set_summary_dates(path, date):
    """Sets the package's creation and last-saved dates to date (Unix time)."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    where = _stream_offsets(data, "\x05SummaryInformation")
    stream = bytes(data[i] for i in where)
    section = struct.unpack_from("<I", stream, 44)[0]
    count = struct.unpack_from("<I", stream, section + 4)[0]
    filetime = struct.pack("<Q", (date + 11644473600) * 10_000_000)
    found = set()
    for n in range(count):
        pid, offset = struct.unpack_from("<II", stream, section + 8 + 8 * n)
        if pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM):
            at = section + offset
            if struct.unpack_from("<I", stream, at)[0] != VT_FILETIME:
                raise ValueError(f"summary property {pid} is not a FILETIME")
            for i, byte in enumerate(filetime):
                data[where[at + 4 + i]] = byte
            found.add(pid)
    if found != {PID_CREATE_DTM, PID_LASTSAVE_DTM}:
        raise ValueError("the summary information has no creation or last-saved date")
    with open(path, "wb") as f:
        f.write(data)


# --- The package ------------------------------------------------------------

def make_msi(files, version, date, output, sign=None):
    """files: (name, bytes) pairs, the names VekDns.wxs installs. sign, when
    given, signs the file at the path it is given in place."""
    with open(WXS, "rb") as f:
        wxs_bytes = f.read()
    with tempfile.TemporaryDirectory() as scratch:
        staged = os.path.join(scratch, "archivos")
        os.makedirs(staged)
        for name, data in files:
            path = os.path.join(staged, name)
            with open(path, "wb") as f:
                f.write(data)
            os.utime(path, (date, date))
        msi = os.path.join(scratch, "VekDns.msi")
        environment = dict(os.environ, TZ="UTC0")
        # wixl reads each File's Source relative to the folder it runs in.
        run(["wixl", "--arch", "x86", "-D", f"Version={version}", "-D", f"ProductCode={product_code(version)}",
             "-D", f"UpgradeCode={str(UPGRADE_CODE).upper()}", "-D", f"EventSourceKey={EVENT_SOURCE_KEY}",
             "-o", msi, WXS], cwd=staged, env=environment)
        names = [name for name, _ in files]
        queries = lock_queries(names) + short_name_queries(names) + REGISTRY_QUERIES + LOCATION_QUERIES
        command = ["msibuild", msi]
        for query in queries:
            command += ["-q", query]
        command += ["-s", f"VekDns {version}", "VekDns", f"Intel;{LANGUAGE}",
                    "{" + package_code(version, files, wxs_bytes) + "}"]
        run(command, env=environment)
        set_summary_dates(msi, date)
        if sign:
            sign(msi)
        os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
        partial = output + ".part"
        with open(msi, "rb") as f, open(partial, "wb") as out:
            out.write(f.read())
        os.replace(partial, output)
