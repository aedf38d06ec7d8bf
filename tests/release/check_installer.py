#!/usr/bin/env python3
"""The Windows Installer package, VekDns-<version>.msi.

  check_installer.py tables MSI VERSION ARGS SOURCE_DIR BINARY_DIR
      its tables, read with msitools (msiinfo, msidump): the files, each
      component's key path, the event source, the entry in Programs and
      Features, the upgrade's rows, the permissions, the summary; and no
      folder of this build or tree anywhere in it
  check_installer.py wine MSI ZIP ARGS WORK PREFIX WINE_RUN
      installs it under Wine's own msiexec in a prefix made afresh (PREFIX,
      through the build's WINE_RUN): over a package of an older version made
      here, again over itself, an older one over it (refused), and uninstalled;
      each time the files, the entry, the event source and the shortcut, and
      in every verbose log no trace of the key a VekDns.ini in the folder holds

Wine's msiexec applies neither MsiLockPermissionsEx nor any other permission
table, and keeps no file security Wine's icacls could show: the permissions
are checked as the table states them, SDDL parsed, and said to be unseen.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import uuid
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "package"))
import make_msi  # noqa: E402  (the codes and texts the package is made with)

MAKE_PACKAGE = os.path.join(HERE, "..", "..", "package", "make_package.py")
EVENT_LOG_SOURCE = os.path.join(HERE, "..", "..", "src", "cli", "Win32EventLog.cpp")

FILES = ["VekDns.exe", "VekDnsCmd.exe", "LEEME.txt", "VekDns.ini.ejemplo"]
# The same for every version, ever: a package with another cannot upgrade the installed ones.
UPGRADE_CODE = "{4E5B1C07-2D7A-4F0B-9B39-6C2E8A1D5F30}"
DOWNGRADE_MESSAGE = ("Ya hay instalada una versión más reciente de VekDns. Para instalar esta, "
                     "desinstale antes aquella.")
OLDER_VERSION = "0.9.0"
# A key such as a person writes into VekDns.ini (eight letters), and found nowhere else.
FAKE_KEY = "QZKWJXVY"

MSI = VERSION = DATE = SOURCE_DIR = BINARY_DIR = None


def msiinfo(*args):
    result = subprocess.run(["msiinfo", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=dict(os.environ, TZ="UTC0"))
    if result.returncode != 0:
        raise AssertionError(f"msiinfo {' '.join(args)}: {result.stderr.decode(errors='replace')}")
    return result.stdout.decode("utf-8")


def table(name):
    """The rows of a table as dictionaries of its columns (msiinfo export:
    names, types, key line, then one tab-separated row a line)."""
    lines = msiinfo("export", MSI, name).splitlines()
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def event_source_key():
    """The key the console program's registrar writes: the package writes the same."""
    with open(EVENT_LOG_SOURCE, encoding="utf-8") as f:
        found = re.search(r'kSourceKey\[\] = L"([^"]+)"', f.read())
    return found.group(1).replace("\\\\", "\\")


def sddl_aces(sddl):
    """(flags, [(type, inheritance, rights, sid)]) of a DACL-only SDDL string."""
    found = re.fullmatch(r"D:([A-Z]*)((?:\([^)]*\))+)", sddl)
    if not found:
        raise AssertionError(f"not a DACL in SDDL: {sddl}")
    aces = [tuple(ace.split(";")[i] for i in (0, 1, 2, 5)) for ace in re.findall(r"\(([^)]*)\)", found.group(2))]
    return found.group(1), aces


READ_EXECUTE = "0x1200a9"  # FILE_GENERIC_READ | FILE_GENERIC_EXECUTE


class Tables(unittest.TestCase):
    def test_the_four_files_and_no_settings_a_program_reads(self):
        files = {row["File"]: row for row in table("File")}
        self.assertEqual(sorted(files), sorted(FILES))
        shorts = set()
        for name, row in files.items():
            short, _, long = row["FileName"].rpartition("|")
            self.assertEqual(long, name)
            # A short name always (Windows Installer's Filename type): 8.3, and one per file.
            short = short or long
            self.assertRegex(short, r"^[A-Za-z0-9~_-]{1,8}(\.[A-Za-z0-9]{1,3})?$", name)
            shorts.add(short.upper())
        self.assertEqual(len(shorts), len(files))

    def test_every_component_has_a_key_path_in_the_installation_folder(self):
        files = {row["File"]: row["Component_"] for row in table("File")}
        components = table("Component")
        self.assertEqual(len(components), len(FILES))
        for row in components:
            self.assertTrue(row["KeyPath"], f"{row['Component']} has no key path")
            self.assertEqual(files.get(row["KeyPath"]), row["Component"], f"{row['Component']}'s key path")
            self.assertEqual(row["Directory_"], "INSTALLDIR")
            self.assertRegex(row["ComponentId"], r"^\{[0-9A-F-]{36}\}$")
            self.assertEqual(int(row["Attributes"]) & 0x100, 0, "a 32-bit component")
        features = {row["Component_"] for row in table("FeatureComponents")}
        self.assertEqual(features, {row["Component"] for row in components})

    def test_installed_into_program_files_vekdns(self):
        directories = {row["Directory"]: row for row in table("Directory")}
        self.assertEqual(directories["INSTALLDIR"]["Directory_Parent"], "ProgramFilesFolder")
        self.assertEqual(directories["INSTALLDIR"]["DefaultDir"], "VekDns")

    def test_event_source_registered_and_removed_with_the_console_program(self):
        rows = table("Registry")
        key = event_source_key()
        self.assertEqual({(r["Root"], r["Key"], r["Component_"]) for r in rows}, {("2", key, "VekDnsCmdExe")})
        values = {r["Name"]: r["Value"] for r in rows}
        self.assertEqual(values, {"EventMessageFile": "#%[INSTALLDIR]VekDnsCmd.exe", "TypesSupported": "#7",
                                  "-": ""})

    def test_entry_in_programs_and_features(self):
        properties = {row["Property"]: row["Value"] for row in table("Property")}
        self.assertEqual(properties["ProductName"], "VekDns")
        self.assertEqual(properties["Manufacturer"], "VekDns")
        self.assertEqual(properties["ProductVersion"], VERSION)
        self.assertEqual(properties["ProductCode"], "{" + make_msi.product_code(VERSION) + "}")
        self.assertEqual(properties["UpgradeCode"], UPGRADE_CODE)
        self.assertEqual(properties["ALLUSERS"], "1")
        self.assertEqual(properties["ARPNOMODIFY"], "1")
        self.assertEqual(properties["ARPNOREPAIR"], "1")
        actions = {row["Action"]: row for row in table("CustomAction")}
        self.assertEqual(set(actions), {"SetInstallLocation"})
        self.assertEqual((actions["SetInstallLocation"]["Type"], actions["SetInstallLocation"]["Source"],
                          actions["SetInstallLocation"]["Target"]), ("51", "ARPINSTALLLOCATION", "[INSTALLDIR]"))

    def test_product_code_new_for_each_version_and_the_same_for_one(self):
        self.assertEqual(make_msi.product_code(VERSION), make_msi.product_code(VERSION))
        self.assertNotEqual(make_msi.product_code(VERSION), make_msi.product_code(OLDER_VERSION))
        self.assertNotEqual(make_msi.product_code("1.0.1"), make_msi.product_code("1.0.0"))

    def test_upgrade_replaces_older_and_detects_newer(self):
        rows = sorted(tuple(r[c] for c in ("UpgradeCode", "VersionMin", "VersionMax", "Attributes", "ActionProperty"))
                      for r in table("Upgrade"))
        # 1: migrate features (an upgrade); 2: only detect. Neither bound inclusive:
        # the same version is this product, already installed.
        self.assertEqual(rows, sorted([(UPGRADE_CODE, "", VERSION, "1", "WIX_UPGRADE_DETECTED"),
                                       (UPGRADE_CODE, VERSION, "", "2", "WIX_DOWNGRADE_DETECTED")]))
        conditions = {r["Condition"]: r["Description"] for r in table("LaunchCondition")}
        self.assertEqual(conditions, {"NOT WIX_DOWNGRADE_DETECTED": DOWNGRADE_MESSAGE})
        sequence = {r["Action"]: int(r["Sequence"]) for r in table("InstallExecuteSequence")}
        self.assertLess(sequence["FindRelatedProducts"], sequence["LaunchConditions"])
        self.assertLess(sequence["InstallValidate"], sequence["RemoveExistingProducts"])
        self.assertLess(sequence["RemoveExistingProducts"], sequence["InstallInitialize"])
        self.assertLess(sequence["CostFinalize"], sequence["SetInstallLocation"])
        self.assertLess(sequence["SetInstallLocation"], sequence["InstallValidate"])
        self.assertIn("WIX_UPGRADE_DETECTED", {r["Property"]: r["Value"] for r in table("Property")}
                      ["SecureCustomProperties"].split(";"))

    def test_shortcut_to_the_window_in_the_start_menu(self):
        rows = table("Shortcut")
        self.assertEqual(len(rows), 1)
        self.assertEqual((rows[0]["Directory_"], rows[0]["Name"], rows[0]["Component_"], rows[0]["WkDir"]),
                         ("ProgramMenuFolder", "VekDns", "VekDnsExe", "INSTALLDIR"))

    def test_permissions_system_and_administrators_full_users_read_and_execute(self):
        tables = msiinfo("tables", MSI).split()
        self.assertNotIn("LockPermissions", tables, "never both permission tables")
        rows = {(r["Table"], r["LockObject"]): r for r in table("MsiLockPermissionsEx")}
        self.assertEqual(set(rows), {("CreateFolder", "INSTALLDIR")} | {("File", name) for name in FILES})
        self.assertIn({"Directory_": "INSTALLDIR", "Component_": "VekDnsCmdExe"}, table("CreateFolder"))
        for (kind, name), row in rows.items():
            self.assertEqual(row["Condition"], "", name)
            flags, aces = sddl_aces(row["SDDLText"])
            self.assertIn("P", flags, f"{name}: nothing inherited from Program Files")
            passed_on = "OICI" if kind == "CreateFolder" else ""
            # Users' entry is not passed on: a VekDns.ini put in the folder starts
            # readable by SYSTEM and the administrators only.
            self.assertEqual(sorted(aces), sorted([("A", passed_on, "FA", "SY"), ("A", passed_on, "FA", "BA"),
                                                   ("A", "", READ_EXECUTE, "BU")]), name)
        self.assertGreaterEqual(int(self.summary()["Version"].split()[0]), 500, "MsiLockPermissionsEx needs 5.0")

    def summary(self):
        return dict(line.split(": ", 1) for line in msiinfo("suminfo", MSI).splitlines() if ": " in line)

    def test_summary_dated_by_the_commit_with_a_name_based_package_code(self):
        summary = self.summary()
        self.assertEqual(summary["Template"], "Intel;3082")
        self.assertEqual(summary["Source"].split()[0], "2", "compressed, with long file names")
        expected = time.asctime(time.gmtime(DATE))
        self.assertEqual(summary["Created"], expected)
        self.assertEqual(summary["Last saved"], expected)
        code = uuid.UUID(summary["Revision number (UUID)"])
        self.assertEqual(code.version, 5, "a name-based package code, not a random one")
        self.assertNotEqual(str(code).upper(), make_msi.product_code(VERSION))

    def test_no_folder_of_the_build_or_the_tree_in_any_table(self):
        with tempfile.TemporaryDirectory() as scratch:
            result = subprocess.run(["msidump", "-d", scratch, "-t", MSI], stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT)
            self.assertEqual(result.returncode, 0, result.stdout)
            dumped = sorted(os.listdir(scratch))
            self.assertIn("File.idt", dumped)
            texts = {}
            for name in dumped:
                with open(os.path.join(scratch, name), "rb") as f:
                    texts[name] = f.read()
        texts["summary"] = msiinfo("suminfo", MSI).encode("utf-8")
        for name, data in texts.items():
            for folder in (SOURCE_DIR, BINARY_DIR, tempfile.gettempdir() + "/"):
                for form in (folder, folder.replace("/", "\\"), "Z:" + folder.replace("/", "\\")):
                    self.assertNotIn(form.encode("utf-8"), data, f"{form} in {name}")
            self.assertNotIn(b"FileCipherKey=", data, name)


# --- Under Wine ---------------------------------------------------------------

UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"


class Wine:
    def __init__(self, prefix, wine_run, work):
        self.prefix, self.wine_run, self.work = (os.path.abspath(p) for p in (prefix, wine_run, work))
        self.folder = os.path.join(prefix, "drive_c", "Program Files", "VekDns")
        self.runs = []
        self.logs = []

    def run(self, *args):
        result = subprocess.run([self.wine_run, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, env=dict(os.environ, VEKDNS_WINEPREFIX=self.prefix),
                                timeout=240)
        return result.returncode, result.stdout.decode("utf-8", errors="replace")

    def msiexec(self, what, option, package, expected):
        log = os.path.join(self.work, f"{len(self.runs) + 1:02d}-{what}.log")
        target = package if package.startswith("{") else windows_path(package)
        status, output = self.run("msiexec", option, target, "/qn", "/l*v", windows_path(log))
        line = f"msiexec {option} {os.path.basename(package)} /qn /l*v: {status} ({what})"
        # Wine's exit status is a Unix one, the code's low eight bits: 1603 arrives as 67.
        expected &= 0xFF
        print(line)
        self.runs.append(line)
        self.logs.append(log)
        if status != expected:
            tail = open(log, "rb").read()[-3000:].decode("cp1252", errors="replace") if os.path.exists(log) else ""
            raise AssertionError(f"{line}, expected {expected}\n{output}\n{tail}")
        return open(log, "rb").read().decode("cp1252")

    def reg(self, key):
        """{subkey: {value: (type, data)}} under key (reg query /s), or None without it."""
        status, output = self.run("reg", "query", key, "/s")
        if status != 0:
            return None
        keys, current = {}, None
        for line in output.splitlines():
            if line.startswith("HKEY_"):
                current = keys.setdefault(line.strip(), {})
            elif line.startswith("    ") and current is not None:
                parts = line.strip().split("    ", 2)
                if len(parts) >= 2:
                    current[parts[0]] = (parts[1], parts[2] if len(parts) == 3 else "")
        return keys

    def entries(self):
        """The Programs and Features entries named VekDns: {product code: values}."""
        keys = self.reg(UNINSTALL) or {}
        return {key.rsplit("\\", 1)[1]: values for key, values in keys.items()
                if values.get("DisplayName", ("", ""))[1] == "VekDns"}


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def program_menu(log):
    found = re.search(r"Property\(S\): ProgramMenuFolder = (.*?)\r?\n", log)
    return found.group(1) if found else None


def unix_path(prefix, windows):
    assert windows[1:3] == ":\\", windows
    return os.path.join(prefix, "drive_" + windows[0].lower(), *windows[3:].rstrip("\\").split("\\"))


def check_installed(wine, version, expected_files, log):
    failures = []
    entries = wine.entries()
    code = "{" + make_msi.product_code(version) + "}"
    if list(entries) != [code]:
        failures.append(f"entries {sorted(entries)}, expected only {code}")
    else:
        values = {name: data for name, (_, data) in entries[code].items()}
        wanted = {"DisplayVersion": version, "Publisher": "VekDns", "NoModify": "0x1", "NoRepair": "0x1",
                  "InstallLocation": "C:\\Program Files\\VekDns\\"}
        for name, value in wanted.items():
            if values.get(name) != value:
                failures.append(f"entry's {name} is {values.get(name)!r}, expected {value!r}")
    source = wine.reg("HKLM\\" + event_source_key())
    values = {name: value for values in (source or {}).values() for name, value in values.items()}
    if values.get("EventMessageFile") != ("REG_EXPAND_SZ", r"C:\Program Files\VekDns\VekDnsCmd.exe") or \
            values.get("TypesSupported") != ("REG_DWORD", "0x7"):
        failures.append(f"event source: {values}")
    for name, data in expected_files.items():
        path = os.path.join(wine.folder, name)
        if not os.path.isfile(path):
            failures.append(f"{name} not installed")
        elif open(path, "rb").read() != data:
            failures.append(f"{name} installed is not the package's")
    menu = program_menu(log)
    if not menu or not os.path.isfile(os.path.join(unix_path(wine.prefix, menu), "VekDns.lnk")):
        failures.append(f"no shortcut VekDns.lnk in the Start menu ({menu})")
    return failures


def check_removed(wine, log, left):
    failures = []
    if wine.entries():
        failures.append(f"entries left: {sorted(wine.entries())}")
    if wine.reg("HKLM\\" + event_source_key()) is not None:
        failures.append("the event source key is left")
    there = sorted(os.listdir(wine.folder)) if os.path.isdir(wine.folder) else None
    if there != left:
        failures.append(f"the folder holds {there}, expected {left}")
    menu = program_menu(log)
    if menu and os.path.exists(os.path.join(unix_path(wine.prefix, menu), "VekDns.lnk")):
        failures.append("the shortcut is left")
    return failures


def read_zip(path):
    with zipfile.ZipFile(path) as z:
        files = {name: z.read(name) for name in z.namelist() if name != "SHA256SUMS"}
    files["VekDns.ini.ejemplo"] = files.pop("VekDns.ini")
    return files


def wine_cycle(msi, zip_path, args_file, work, prefix, wine_run):
    with open(args_file, encoding="utf-8") as f:
        args = [line for line in f.read().split("\n") if line]
    version = args[args.index("--version") + 1]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # An older version of the same package, made as the build makes it.
    older = os.path.join(work, f"VekDns-{OLDER_VERSION}.msi")
    subprocess.run([sys.executable, MAKE_PACKAGE, "@" + args_file, "--version", OLDER_VERSION,
                    "--output", os.path.join(work, f"VekDns-{OLDER_VERSION}-win32.zip"), "--msi", older], check=True)
    files = read_zip(zip_path)
    older_files = read_zip(os.path.join(work, f"VekDns-{OLDER_VERSION}-win32.zip"))
    if older_files["LEEME.txt"] == files["LEEME.txt"]:
        sys.exit("the older package's LEEME.txt should name its own version")
    guide = files["LEEME.txt"].decode("cp1252")
    for code in ("{" + make_msi.product_code(version) + "}", UPGRADE_CODE):
        if code not in guide:
            sys.exit(f"LEEME.txt does not give the code {code} for uninstalling and detecting")

    # A prefix made afresh, after ending its server if an earlier run left one.
    prefix = os.path.abspath(prefix)
    subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=dict(os.environ, WINEPREFIX=prefix), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(prefix, ignore_errors=True)
    wine = Wine(prefix, wine_run, work)
    failures = []

    def expect(what, problems):
        for problem in problems:
            failures.append(f"{what}: {problem}")
        print(f"{what}: {'ok' if not problems else 'FAILED'}")

    code = "{" + make_msi.product_code(version) + "}"
    log = wine.msiexec("install-older", "/i", older, 0)
    expect(f"{OLDER_VERSION} installed", check_installed(wine, OLDER_VERSION, older_files, log))
    # The guide's step: the administrator's VekDns.ini, with the key, put in the folder.
    ini = os.path.join(wine.folder, "VekDns.ini")
    settings = f"[VEK]\r\nDnsHostName=servidor.ejemplo.invalid\r\nFileCipherKey={FAKE_KEY}\r\n".encode("cp1252")
    with open(ini, "wb") as f:
        f.write(settings)

    log = wine.msiexec("upgrade", "/i", msi, 0)
    expect(f"upgraded to {version} in one step", check_installed(wine, version, files, log))
    if open(ini, "rb").read() != settings:
        failures.append("the upgrade changed or removed the administrator's VekDns.ini")

    log = wine.msiexec("install-again", "/i", msi, 0)
    expect("installed again, one entry", check_installed(wine, version, files, log))

    log = wine.msiexec("downgrade-refused", "/i", older, 1603)
    # The refusal's text is the LaunchCondition table's (the tables test checks it);
    # Wine's msiexec, quiet, writes no launch condition's message into the log.
    newer = f"Property(S): WIX_DOWNGRADE_DETECTED = {code}"
    problems = [] if newer in log else [f"the log does not have {newer!r}"]
    expect(f"{OLDER_VERSION} over {version} refused", problems + check_installed(wine, version, files, log))

    log = wine.msiexec("uninstall", "/x", code, 0)
    expect("uninstalled by product code (the administrator's VekDns.ini stays)",
           check_removed(wine, log, ["VekDns.ini"]))

    os.remove(ini)
    log = wine.msiexec("install-clean", "/i", msi, 0)
    expect(f"{version} installed", check_installed(wine, version, files, log))
    log = wine.msiexec("uninstall-clean", "/x", msi, 0)
    expect("uninstalled, nothing left", check_removed(wine, log, None))

    for path in wine.logs:
        data = open(path, "rb").read()
        for form in (FAKE_KEY.encode("ascii"), FAKE_KEY.encode("utf-16-le")):
            if form in data:
                failures.append(f"the key is in {os.path.basename(path)}")
    print(f"{len(wine.logs)} verbose logs, the key in none: {'no' if any('key is in' in f for f in failures) else 'ok'}")
    print("Wine shows no permissions: its msiexec does not apply MsiLockPermissionsEx (the tables test checks it)")
    if failures:
        sys.exit("\n".join(failures))
    shutil.rmtree(work)


if __name__ == "__main__":
    if len(sys.argv) == 7 and sys.argv[1] == "tables":
        MSI, VERSION, args_file, SOURCE_DIR, BINARY_DIR = sys.argv[2:]
        SOURCE_DIR, BINARY_DIR = SOURCE_DIR.rstrip("/") + "/", BINARY_DIR.rstrip("/") + "/"
        with open(args_file, encoding="utf-8") as f:
            lines = [line for line in f.read().split("\n") if line]
        DATE = int(lines[lines.index("--date") + 1])
        unittest.main(argv=[sys.argv[0], "-v"])
    elif len(sys.argv) == 8 and sys.argv[1] == "wine":
        wine_cycle(*sys.argv[2:])
    else:
        sys.exit(__doc__)
