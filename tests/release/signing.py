#!/usr/bin/env python3
"""The release signed with Authenticode, as scripts/release.sh signs it, with a
throwaway self-signed code-signing certificate.

  signing.py make ARGS WORK VERSION
      makes in WORK the certificate (cert.pem), its PKCS#12 file with a random
      password kept in a file, and the signed package and installer package
      from the build's make_package.args as scripts/release.sh makes them
      (WORK/VekDns-VERSION-win32.zip, WORK/VekDns-VERSION.msi), the zip
      unpacked into WORK/unpacked; signs a second time, in another time zone,
      and requires the same bytes; requires the password in no output
  signing.py verify ARGS WORK UNSIGNED_DIR UNSIGNED_MSI
      every program of the signed package, and the signed installer package,
      passes `osslsigncode verify` against the certificate, signed at the
      commit's time, and against another certificate does not; the unsigned
      programs in UNSIGNED_DIR and the unsigned UNSIGNED_MSI pass no
      verification at all
"""

import os
import secrets
import shutil
import subprocess
import sys
import time
import zipfile

MAKE_PACKAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "package", "make_package.py")

CERTIFICATE_CONFIG = """\
[req]
distinguished_name = name
prompt = no
x509_extensions = code_signing
[name]
CN = VekDns prueba de firma
O = VekDns
[code_signing]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, codeSigning
subjectKeyIdentifier = hash
"""


def run(command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)


def make_certificate(folder, name):
    """A self-signed code-signing certificate: folder/name.pem, and
    folder/name.pfx with the password that folder/name.password holds."""
    config = os.path.join(folder, "certificate.cnf")
    with open(config, "w") as f:
        f.write(CERTIFICATE_CONFIG)
    key, cert, pfx = (os.path.join(folder, name + ext) for ext in (".key", ".pem", ".pfx"))
    password_file = os.path.join(folder, name + ".password")
    password = secrets.token_urlsafe(18)
    with open(password_file, "w") as f:
        f.write(password + "\n")
    for command in (
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-noenc", "-days", "30", "-config", config,
             "-keyout", key, "-out", cert],
            ["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", pfx,
             "-passout", "file:" + password_file]):
        result = run(command)
        if result.returncode != 0:
            sys.exit(f"{command[:2]} failed:\n{result.stdout}")
    return pfx, password_file, password


def read_args(args_file):
    with open(args_file, encoding="utf-8") as f:
        return [line for line in f.read().split("\n") if line]


def programs(args):
    return [os.path.basename(args[i + 1]) for i, arg in enumerate(args) if arg == "--program"]


def make(args_file, work, version):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    pfx, password_file, password = make_certificate(work, "firma")
    make_certificate(work, "otra")  # for the verification that must fail
    zip_name = f"VekDns-{version}-win32.zip"
    msi_name = f"VekDns-{version}.msi"
    outputs = []
    for folder, zone in ((work, "UTC0"), (os.path.join(work, "again"), "VEK-14")):
        output = os.path.join(folder, zip_name)
        result = run([sys.executable, MAKE_PACKAGE, "@" + args_file, "--sign-pkcs12", pfx,
                      "--sign-password-file", password_file, "--output", output,
                      "--msi", os.path.join(folder, msi_name)], env=dict(os.environ, TZ=zone))
        print(result.stdout, end="")
        if result.returncode != 0:
            sys.exit(f"make_package.py failed to sign (status {result.returncode})")
        if password in result.stdout:
            sys.exit("the password appears in make_package.py's output")
        made = []
        for name in (zip_name, msi_name):
            with open(os.path.join(folder, name), "rb") as f:
                made.append(f.read())
        outputs.append(made)
    if outputs[0] != outputs[1]:
        sys.exit("signing the same programs with the same certificate twice gave different packages")
    with zipfile.ZipFile(os.path.join(work, zip_name)) as z:
        z.extractall(os.path.join(work, "unpacked"))
    print(f"{zip_name}, {msi_name}: signed twice, the same {len(outputs[0][0])} and {len(outputs[0][1])} bytes")


def verify(args_file, work, unsigned, unsigned_msi):
    args = read_args(args_file)
    date = int(args[args.index("--date") + 1])
    signing_time = time.strftime("%b %e %H:%M:%S %Y GMT", time.gmtime(date))
    names = programs(args)
    failures = []
    msi = [name for name in os.listdir(work) if name.endswith(".msi")]
    if len(msi) != 1:
        failures.append(f"not one installer package in {work}: {msi}")
    signed_files = [(name, os.path.join(work, "unpacked", name), os.path.join(unsigned, name)) for name in names]
    signed_files += [(name, os.path.join(work, name), unsigned_msi) for name in msi]
    for name, signed, bare_file in signed_files:
        result = run(["osslsigncode", "verify", "-CAfile", os.path.join(work, "firma.pem"), "-in", signed])
        if result.returncode != 0 or "Signature verification: ok" not in result.stdout:
            failures.append(f"{name}: not verified against its certificate:\n{result.stdout}")
        elif f"Signing time: {signing_time}" not in result.stdout:
            failures.append(f"{name}: not signed at the commit's time, {signing_time}:\n{result.stdout}")
        else:
            print(f"{name}: verified, signed at {signing_time}")
        other = run(["osslsigncode", "verify", "-CAfile", os.path.join(work, "otra.pem"), "-in", signed])
        if other.returncode == 0:
            failures.append(f"{name}: verified against a certificate that did not sign it")
        bare = run(["osslsigncode", "verify", "-CAfile", os.path.join(work, "firma.pem"), "-in", bare_file])
        if bare.returncode == 0:
            failures.append(f"{name}: the unsigned program passes verification")
    if not names:
        failures.append("no program in the package's arguments")
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "make":
        make(*sys.argv[2:])
    elif len(sys.argv) == 6 and sys.argv[1] == "verify":
        verify(*sys.argv[2:])
    else:
        sys.exit(__doc__)
