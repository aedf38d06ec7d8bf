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


def goal(ratio, limit):
    return f"≤ {limit:.2f}: " + ("cumple" if ratio <= limit else "NO cumple")


def timing(name, a_key, b_key, limit=None):
    a, b = num(a_key), num(b_key)
    row(name, f"{a:.1f} ms", f"{b:.1f} ms", a / b, goal(a / b, limit) if limit else "")


print("\nVekDns: medidas lado a lado en una sola ejecución")

runs = f"{v['vekdns.runs']} + {v['window.runs']} + {v['floor.runs']} ejecuciones alternas"
head(f"1. Arranque bajo Wine, de CreateProcess a la ventana visible ({runs})", "VekDns.exe", "suelo")
print("  suelo: ventana vacía del mismo tamaño y estilo")
timing("mediana", "vekdns.shown_median_ms", "floor.shown_median_ms", 1.10)
timing("mínimo", "vekdns.shown_min_ms", "floor.shown_min_ms")
timing("esperando entrada (mediana)", "vekdns.idle_median_ms", "floor.idle_median_ms")
row("área cliente", v["vekdns.client"], v["floor.client"])
print("  suelo: la misma ventana (marco, botón con icono, etiqueta), escrita sin nada más")
timing("mediana", "vekdns.shown_median_ms", "window.shown_median_ms", 1.03)
timing("mínimo", "vekdns.shown_min_ms", "window.shown_min_ms")
timing("esperando entrada (mediana)", "vekdns.idle_median_ms", "window.idle_median_ms")
row("área cliente", v["vekdns.client"], v["window.client"])
print("  la ventana misma frente a la ventana vacía")
timing("mediana (misma ventana / vacía)", "window.shown_median_ms", "floor.shown_median_ms")

head(f"2. Almacén nativo, {v['records']} registros, cifrado de sustitución en proceso ({v['iterations']} + "
     f"{v['iterations']} alternas, {v['folder']})", "almacén", "suelo")
for op, name in (("load", "LoadConnections"), ("update", "UpdateConnections")):
    a, b = num(op + ".store.median_ns"), num(op + ".floor.median_ns")
    row(name + " (mediana)", f"{a / 1000:.1f} µs", f"{b / 1000:.1f} µs", a / b, goal(a / b, 1.05))
    row("  razón por rondas (mín.–máx.)", "", "", None,
        f"{num(op + '.round_ratio_min'):.2f}–{num(op + '.round_ratio_max'):.2f}")

head(f"3. VekDnsCmd.exe bajo Wine, del inicio del proceso a su fin, 26 registros ({v['cmd_aplicar.runs']} + "
     f"{v['floor_aplicar.runs']} alternas de cada orden)", "VekDnsCmd", "suelo")
print("  suelo: las mismas llamadas al cifrado y lecturas y escrituras de archivos, sin registros ni informe")
for command in ("comprobar", "aplicar"):
    timing(f"{command} (mediana)", f"cmd_{command}.median_ms", f"floor_{command}.median_ms", 1.10)
    timing(f"{command} (mínimo)", f"cmd_{command}.min_ms", f"floor_{command}.min_ms")
    row(f"  código de salida", v[f"cmd_{command}.exit"], v[f"floor_{command}.exit"])

head(f"4. resumen nativo, líneas anchas de {v['json.members']} miembros ({v['json.rounds']} rondas alternas)",
     "anchas", "suelo")
print(f"  suelo: los mismos miembros sin nombres, un array ({num('json.object_bytes') / 1024:.0f} KiB)")
a, b = num("json.object.median_ns") / 1e6, num("json.array.median_ns") / 1e6
row("una línea, ReadJson (mediana)", f"{a:.1f} ms", f"{b:.1f} ms", a / b,
    f"< 1000 ms: " + ("cumple" if a < 1000 else "NO cumple"))
print(f"  suelo: registros corrientes de los mismos bytes ({num('json.wide_bytes') / 1024:.0f} KiB)")
a, b = num("json.wide.median_ns") / 1e6, num("json.ordinary.median_ns") / 1e6
row("tres líneas, recuento (mediana)", f"{a:.1f} ms", f"{b:.1f} ms", a / b,
    f"< 1000 ms: " + ("cumple" if a < 1000 else "NO cumple"))
print(f"  suelo: {v['json.machines']} líneas de un solo equipo")
a, b = num("json.many.median_ns") / 1e6, num("json.one.median_ns") / 1e6
row(f"{v['json.machines']} equipos, orden inverso", f"{a:.1f} ms", f"{b:.1f} ms", a / b)

head("5. Tamaño y memoria con la ventana visible (medianas)", "programa", "suelo")
kib = 128 * 1024
for name, key in (("VekDns.exe", "vekdns"), ("VekDnsCmd.exe", "vekdnscmd")):
    a = num(key + ".stripped")
    row(f"{name} sin símbolos", f"{a:.0f} B", "", None, f"≤ {kib} B (128 KiB): " + ("cumple" if a <= kib else "NO cumple"))
for name, key in (("VekDns.exe tamaño", "size"), ("VekDns.exe sin símbolos", "stripped")):
    a, b = num("vekdns." + key), num("floor." + key)
    row(name, f"{a:.0f} B", f"{b:.0f} B", a / b)
a, b = num("window.stripped"), num("floor.stripped")
row("misma ventana sin símbolos", f"{a:.0f} B", f"{b:.0f} B", a / b)
for name, key, limit in (("pico de conjunto de trabajo", "peak_working_set_kib", 1.0),
                         ("PeakPagefileUsage", "peak_pagefile_kib", None),
                         ("memoria privada comprometida", "private_committed_kib", None)):
    # Against the empty window, and against the same window written plainly:
    # the latter is what everything but the window costs.
    for label, floor in ((name, "floor"), ("  frente a la misma ventana", "window")):
        a, b = num("vekdns." + key) / 1024, num(floor + "." + key) / 1024
        note = f"{a - b:+.1f} MiB"
        if limit is not None:
            note += f", ≤ +{limit:.0f} MiB: " + ("cumple" if a - b <= limit else "NO cumple")
        row(label, f"{a:.1f} MiB", f"{b:.1f} MiB", a / b, note)

terminated = sum(int(v[k + ".terminated"]) for k in ("vekdns", "window", "floor"))
if terminated:
    print(f"\n  aviso: {terminated} ventanas no se cerraron con WM_CLOSE; se terminó su proceso")
print()
