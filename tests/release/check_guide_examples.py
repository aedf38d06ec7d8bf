#!/usr/bin/env python3
"""What can be checked of the guide's examples without Windows, PowerShell or Ansible.

Reads package/LEEME.txt (UTF-8 source) and checks, in the administrators' chapter
and wherever the guide runs VekDnsCmd:
  - no example puts VEK's folder on PATH, and every call of comprobar, aplicar,
    restaurar or recuperar loads VEK.dll with --biblioteca and checks it with --huella;
  - every example that copies VekDns.ini (which holds the key) restricts the folder
    it goes to before copying, and VekDns.ini after, to SYSTEM and Administrators;
  - every option an example gives VekDnsCmd is one the guide's synopsis lists;
  - the Ansible example is YAML of a play whose tasks make the folder, restrict it,
    copy the two files, restrict VekDns.ini and run aplicar with --json, and whose
    changed_when and failed_when (evaluated as Ansible does, with Jinja2) give, for
    every outcome and exit code the guide lists, what the guide says they give.
The examples run for real under Wine in tests/cli/GuideExamplesE2eTest.cpp.

Usage: check_guide_examples.py LEEME.txt
"""
import json
import os
import re
import sys

try:
    import jinja2
    import yaml
except ImportError:
    # Debian's python3-yaml and python3-jinja2 (scripts/setup.sh) are Debian's Python's.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    sys.exit("check_guide_examples: faltan python3-yaml o python3-jinja2 (scripts/setup.sh los instala)")

failures = []


def fail(message):
    failures.append(message)


def blocks(lines):
    """(line before, [lines of the block, four spaces off]) for every indented block."""
    found = []
    i = 0
    while i < len(lines):
        if lines[i].startswith("    ") and i > 0 and not lines[i - 1].startswith("    "):
            start = i
            while i < len(lines) and lines[i].startswith("    "):
                i += 1
            found.append((lines[start - 1], [line[4:] for line in lines[start:i]]))
        else:
            i += 1
    return found


def statements(block):
    """The block's lines joined where they go on: cmd's ^, PowerShell's ` or a closing |."""
    joined, current = [], ""
    for line in block:
        text = line.strip()
        if current:
            current += " " + text
        else:
            current = text
        if current.endswith("^") or current.endswith("`"):
            current = current[:-1].rstrip()
        elif not current.endswith("|"):
            joined.append(current)
            current = ""
    if current:
        joined.append(current)
    return joined


def main(guide_path):
    text = open(guide_path, encoding="utf-8").read().replace("\r\n", "\n")
    lines = text.split("\n")
    start = text.index("\nVEKDNSCMD: ")
    end = text.index("\nCOMPROBAR EL PAQUETE\n")
    chapter = text[start:end].split("\n")

    # The options VekDnsCmd takes, from the guide's synopsis of its commands.
    synopsis = text[text.index("\nÓrdenes:\n"):text.index("\n- CARPETA es la carpeta")]
    options = set(re.findall(r"--[a-z]+", synopsis))
    if not {"--biblioteca", "--huella", "--registro", "--copia", "--json", "--ultima"} <= options:
        fail(f"the synopsis does not list the options the examples need: {sorted(options)}")

    # A call: the program by its name, by %VEKDNSCMD% or by the detection script's $programa.
    runs = re.compile(r"(?i)(vekdnscmd(\.exe)?['\"%]?|& \$programa)\s.*\b(comprobar|aplicar|restaurar|recuperar)\b")
    calls = 0
    for before, block in blocks(lines):
        if before == "Órdenes:":
            continue  # the synopsis itself
        in_chapter = block[0] in "\n".join(line[4:] for line in chapter)
        for statement in statements(block):
            if re.search(r"(?i)(\bset\s+PATH=|\$env:PATH|PATH=C:\\VEK)", statement):
                fail(f"an example puts a folder on PATH: {statement}")
            if runs.search(statement):
                calls += 1
                # --huella in the chapter's examples, for SYSTEM and the deployment tools; the
                # console lines elsewhere in the guide, a person's, name at least the library.
                for option in ("--biblioteca", "--huella") if in_chapter else ("--biblioteca",):
                    if option not in statement:
                        fail(f"a call of VekDnsCmd without {option}: {statement}")
            if runs.search(statement) or "vekdnscmd" in statement.lower():
                for option in re.findall(r"(?<![\w-])--[a-z]+", statement):
                    if option not in options:
                        fail(f"{option} is no option of VekDnsCmd: {statement}")
    if calls < 8:
        fail(f"only {calls} calls of VekDnsCmd found in the guide's examples")

    # Every copy of VekDns.ini: the folder restricted before, the file after.
    restrict_folder = re.compile(r"icacls \S+.*/inheritance:r /grant:r ['\"]\*S-1-5-18:\(OI\)\(CI\)F['\"] "
                                 r"['\"]\*S-1-5-32-544:\(OI\)\(CI\)F['\"]")
    restrict_ini = re.compile(r"icacls \S*VekDns\.ini\S* /inheritance:r /grant:r '?\*S-1-5-18:F'? '?\*S-1-5-32-544:F'?"
                              r"( |$)")
    copies = 0
    for before, block in blocks(chapter):
        body = statements(block)
        if any(s.startswith("- name:") for s in body):
            continue  # the Ansible play, below
        for i, statement in enumerate(body):
            if re.match(r"(copy|Copy-Item)\b.*VekDns\.ini", statement):
                copies += 1
                ini = [j for j, s in enumerate(body) if j > i and restrict_ini.search(s.replace("$ini", "VekDns.ini"))]
                folder = [j for j, s in enumerate(body) if j < i and restrict_folder.search(s)]
                if not ini:
                    fail(f"VekDns.ini is copied and not restricted after ({before})")
                if not folder:
                    fail(f"VekDns.ini is copied into a folder not restricted before ({before})")
    if copies < 3:
        fail(f"only {copies} copies of VekDns.ini found (start-up script, instalar.cmd, PowerShell remoto)")

    check_ansible(text, chapter)

    for message in failures:
        print("FALLO:", message)
    print(f"{calls} llamadas a VekDnsCmd y {copies} copias de VekDns.ini revisadas; "
          f"{len(failures)} fallos")
    return 1 if failures else 0


def check_ansible(text, chapter):
    plays = [block for before, block in blocks(chapter) if block and block[0].startswith("- name:")]
    if len(plays) != 1:
        return fail(f"{len(plays)} Ansible examples found, not one")
    play = yaml.safe_load("\n".join(plays[0]))
    if not (isinstance(play, list) and len(play) == 1 and isinstance(play[0], dict)):
        return fail("the Ansible example is not one play")
    play = play[0]
    for key in ("name", "hosts", "tasks"):
        if key not in play:
            fail(f"the play has no {key}")
    tasks = play.get("tasks") or []
    modules = [next((k for k in task if k.startswith("ansible.windows.")), None) for task in tasks]
    expected = ["ansible.windows.win_file", "ansible.windows.win_command", "ansible.windows.win_copy",
                "ansible.windows.win_command", "ansible.windows.win_command"]
    if modules != expected:
        return fail(f"the play's tasks are {modules}, not {expected}")
    huella = play.get("vars", {}).get("vekdns_huella")
    if huella != "SUMA_SHA256_DE_VEK.DLL":
        fail(f"vekdns_huella is {huella!r}")
    folder, restrict, copy, ini, apply = (task[m] for task, m in zip(tasks, modules))
    if folder != {"path": "C:\\Program Files\\VekDns", "state": "directory"}:
        fail(f"the folder task is {folder}")
    if restrict.get("argv") != ["icacls", "C:\\Program Files\\VekDns", "/inheritance:r", "/grant:r",
                                "*S-1-5-18:(OI)(CI)F", "*S-1-5-32-544:(OI)(CI)F"]:
        fail(f"the folder is not restricted to SYSTEM and Administrators: {restrict}")
    if copy.get("dest") != "C:\\Program Files\\VekDns\\" or tasks[2].get("loop") != ["VekDnsCmd.exe", "VekDns.ini"]:
        fail(f"the copy task is {copy} over {tasks[2].get('loop')}")
    if ini.get("argv") != ["icacls", "C:\\Program Files\\VekDns\\VekDns.ini", "/inheritance:r", "/grant:r",
                           "*S-1-5-18:F", "*S-1-5-32-544:F"]:
        fail(f"VekDns.ini is not restricted to SYSTEM and Administrators: {ini}")
    argv = apply.get("argv") or []
    if argv[:3] != ["C:\\Program Files\\VekDns\\VekDnsCmd.exe", "aplicar", "C:\\VEK"]:
        fail(f"the last task does not run aplicar: {argv}")
    for option, value in (("--biblioteca", "C:\\VEK\\VEK.dll"), ("--huella", "{{ vekdns_huella }}")):
        if option not in argv or argv.index(option) + 1 >= len(argv) or argv[argv.index(option) + 1] != value:
            fail(f"the last task's argv has no {option} {value}: {argv}")
    if "--json" not in argv:
        fail("the last task reads --json's outcome but does not ask for --json")
    for task in tasks:
        if "environment" in task:
            fail(f"a task sets its environment: {task}")
    last = tasks[4]
    register = last.get("register")
    conditions = {key: str(last.get(key, "")) for key in ("changed_when", "failed_when")}
    for key, condition in conditions.items():
        if register is None or register not in condition:
            fail(f"{key} does not read the registered result {register!r}: {condition}")
    check_conditions(text, register, conditions)


def check_conditions(text, register, conditions):
    # Every outcome and exit code the guide's list of reasons gives, plus comprobar's 2.
    section = text[text.index("\nMotivos (reason)"):]
    section = section[:section.index("\n\n")]
    pairs = {(outcome, int(code)) for outcome, code in re.findall(r"\((\w+), (\d)", section)}
    pairs |= {(outcome, int(code)) for outcome, code in re.findall(r"; o (\w+), (\d)\)", section)}
    expected_pairs = {("hecho", 0), ("sinCambios", 0), ("pendiente", 2), ("noInstalado", 5), ("uso", 4),
                      ("fallido", 1), ("fallido", 6), ("escritoConAviso", 3)}
    if pairs != expected_pairs:
        fail(f"the guide's reasons give outcomes {sorted(pairs)}, not {sorted(expected_pairs)}")
    environment = jinja2.Environment()
    environment.filters["from_json"] = json.loads
    changed_when = environment.compile_expression(conditions["changed_when"])
    failed_when = environment.compile_expression(conditions["failed_when"])
    cases = [(rc, json.dumps({"outcome": outcome, "exitCode": rc}) + "\r\n") for outcome, rc in sorted(pairs)]
    # Whatever else ends the run, with no object on the output (a program that did not start).
    cases += [(1, ""), (9009, ""), (-1, "")]
    for rc, stdout in cases:
        result = {"rc": rc, "stdout": stdout, "stderr": "", "stdout_lines": stdout.splitlines()}
        outcome = json.loads(stdout)["outcome"] if stdout else None
        want_changed = rc == 3 or (rc == 0 and outcome != "sinCambios")
        want_failed = rc not in (0, 5)
        try:
            changed = bool(changed_when(**{register: result}))
            failed = bool(failed_when(**{register: result}))
        except Exception as error:  # Ansible fails the task when a condition cannot be evaluated
            fail(f"the conditions cannot be evaluated for rc {rc}, {stdout.strip()!r}: {error}")
            continue
        if (changed, failed) != (want_changed, want_failed):
            fail(f"rc {rc} {outcome}: changed {changed}, failed {failed}; "
                 f"the guide says changed {want_changed}, failed {want_failed}")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
