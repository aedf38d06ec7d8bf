"""Prints scripts/bench.sh's table from the "name value" lines of the benchmarks."""
import sys

v = {}
for line in sys.stdin:
    key, _, value = line.strip().partition(" ")
    v[key] = value


def num(key):
    return float(v[key])


def row(name, a, b, ratio=None, note=""):
    r = f"{ratio:7.2f}" if ratio is not None else " " * 7
    print(f"  {name:<32} {a:>13} {b:>13} {r}  {note}".rstrip())


def head(title, a, b):
    print(f"\n{title}")
    print(f"  {'':<32} {a:>13} {b:>13} {'razón':>7}  objetivo")


def goal(ratio):
    return "≤ 1.10: " + ("cumple" if ratio <= 1.10 else "NO cumple")


def pair(name, key, unit, scale=1.0, digits=1, with_goal=False, with_difference=False):
    a, b = num("vekdns." + key), num("floor." + key)
    note = goal(a / b) if with_goal else f"+{(a - b) * scale:.{digits}f} {unit}" if with_difference else ""
    row(name, f"{a * scale:.{digits}f} {unit}", f"{b * scale:.{digits}f} {unit}", a / b, note)


print("\nVekDns: medidas lado a lado en una sola ejecución")

head(f"1. Arranque bajo Wine, de CreateProcess a la ventana visible ({v['vekdns.runs']} + {v['floor.runs']} "
     "ejecuciones alternas)", "VekDns.exe", "suelo")
pair("mediana", "shown_median_ms", "ms", with_goal=True)
pair("mínimo", "shown_min_ms", "ms")
pair("esperando entrada (mediana)", "idle_median_ms", "ms")
row("área cliente", v["vekdns.client"], v["floor.client"])

head(f"2. Almacén nativo, 26 registros, cifrado de sustitución en proceso ({v['iterations']} + {v['iterations']} "
     f"alternas, {v['folder']})", "almacén", "suelo")
for op, name in (("load", "LoadConnections"), ("update", "UpdateConnections")):
    a, b = num(op + ".store.median_ns"), num(op + ".floor.median_ns")
    row(name + " (mediana)", f"{a / 1000:.1f} µs", f"{b / 1000:.1f} µs", a / b, goal(a / b))
    row("  razón por rondas (mín.–máx.)", "", "", None,
        f"{num(op + '.round_ratio_min'):.2f}–{num(op + '.round_ratio_max'):.2f}")

head("3. Tamaño y memoria con la ventana visible (medianas)", "VekDns.exe", "suelo")
pair("tamaño", "size", "B", digits=0)
pair("sin símbolos", "stripped", "B", digits=0)
pair("pico de conjunto de trabajo", "peak_working_set_kib", "MiB", scale=1 / 1024, with_difference=True)
pair("PeakPagefileUsage", "peak_pagefile_kib", "MiB", scale=1 / 1024, with_difference=True)
pair("memoria privada comprometida", "private_committed_kib", "MiB", scale=1 / 1024, with_difference=True)

terminated = int(v["vekdns.terminated"]) + int(v["floor.terminated"])
if terminated:
    print(f"\n  aviso: {terminated} ventanas no se cerraron con WM_CLOSE; se terminó su proceso")
print()
