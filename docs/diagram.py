#!/usr/bin/env python3
"""Draws docs/architecture.svg from the layer table below.

The table is the source; the picture is regenerated with
`python3 docs/diagram.py` whenever a layer, a seam or a dependency changes.
"""
import html
import pathlib

# (name, folder, what it holds (a line or a tuple of lines), what it uses
# below it) from top to bottom.
# Every "uses" entry is drawn as an arrow; arrows point down only.
LAYERS = [
    ("User interface", "ui/",
     "dialog procedures, .rc templates (1033 + 1041), presenters, drive list text",
     [("app/", ""), ("update/", ""), ("drive/", "DriveDescription"),
      ("platform/", "ThreadApi, Sleeper, SystemApi, CodePage")]),
    ("Console program (Linux)", "cli/", "ConsoleApp: list, check, update; options, UTF-8 texts",
     [("update/", ""), ("drive/", "Transport, LinuxDriveAccess"),
      ("platform/", "ConsoleSystemApi, FileTreeApi")]),
    ("Application", "app/", "UpdateApp: start-up, roads; restart cycle (CycleStore, PlanStart), journal, RegistryKey",
     [("update/", ""), ("drive/", "AspiNotices"), ("platform/", "RegistryApi, SystemApi, CodePage")]),
    ("Update engine", "update/",
     "FirmwarePackage, PackageCheck, CheckDrive / SelectPackage, FindTarget, DownloadWorker",
     [("drive/", ""), ("platform/", "Sleeper")]),
    ("Drive access", "drive/",
     "DriveBus on one Transport (typed scan, CommandRequest), Inquiry.h, AspiNotices; linux/: SgIo",
     [("platform/", "AspiApi, PassThroughApi, SystemApi, CodePage, ScsiGenericApi, FileTreeApi")]),
    ("Seams", "platform/",
     ("RegistryApi, SystemApi, PassThroughApi, AspiApi, ThreadApi, Sleeper, CodePage",
      "linux: ScsiGenericApi (the SG_IO seam), FileTreeApi (sysfs), ConsoleSystemApi"),
     []),
]
# Implementations of the seams, drawn beside the bottom layers.
SEAM_SIDES = [
    ("platform/win32/", "thin Win32 forwarders (the Windows program)"),
    ("platform/linux/", "thin Linux forwarders: SG_IO, sysfs, console (cli/)"),
    ("sim/", "MemoryRegistry, VirtualDrive, fakes (tests only)"),
]
# Written by the build, included by any layer.
GENERATED = ("generated/product/", "Product.h: caption, version (cmake/product.cmake)")
# Hosts of the one virtual drive model.
DRIVE_HOSTS = [
    "host tests (in-process fakes)",
    "e2e/aspi: test wnaspi32.dll (9x road under Wine)",
    "e2e/ntdriver: test kernel driver (NT road under Wine)",
]
# The harnesses that run the real programs.
HARNESSES = [
    "e2e/harness: the Wine scenarios (Windows program)",
    "e2e/linux: the Linux guest harness (console program)",
]

W, BOX_W, BOX_H, GAP, Y0 = 1300, 660, 62, 30, 50
LANE = 14  # distance between the routes of arrows that skip a layer


def box(x, y, w, h, title, lines, fill):
    parts = [f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="6" fill="{fill}" stroke="#333"/>',
             f'<text x="{x + 10}" y="{y + 20}" font-size="15" font-weight="bold">{html.escape(title)}</text>']
    for n, line in enumerate(lines):
        parts.append(f'<text x="{x + 10}" y="{y + 38 + 16 * n}" font-size="12">{html.escape(line)}</text>')
    return "".join(parts)


def head(x, y):
    return f'<polygon points="{x - 8},{y - 5} {x - 8},{y + 5} {x},{y}" fill="#333"/>'


def main():
    folders = [folder for _, folder, _, _ in LAYERS]
    skips = [(i, folders.index(target)) for i, (_, _, _, uses) in enumerate(LAYERS)
             for target, _ in uses if folders.index(target) > i + 1]
    # The longest arrows run outermost; leaving a box the outer ones run
    # higher and entering one lower, which keeps crossings few.
    skips.sort(key=lambda skip: (skip[0] - skip[1], skip[0]))
    x0 = 20 + LANE * (len(skips) + 1)
    top = [Y0 + i * (BOX_H + GAP) for i in range(len(LAYERS))]
    parts = []
    for i, (name, folder, what, uses) in enumerate(LAYERS):
        seams = "; ".join(f"from {target}: {names}" for target, names in uses if names)
        lines = ([what] if isinstance(what, str) else list(what)) + ([f"uses {seams}"] if seams else [])
        parts.append(box(x0, top[i], BOX_W, BOX_H, f"{name}  {folder}", lines, "#eef3fb"))
        if any(folders.index(target) == i + 1 for target, _ in uses):
            x = x0 + BOX_W // 2
            parts.append(f'<line x1="{x}" y1="{top[i] + BOX_H}" x2="{x}" y2="{top[i + 1] - 6}"'
                         ' stroke="#333" stroke-width="2"/>'
                         f'<polygon points="{x - 5},{top[i + 1] - 8} {x + 5},{top[i + 1] - 8} '
                         f'{x},{top[i + 1]}" fill="#333"/>')
    # Each arrow that skips a layer leaves its box on the left, runs down a
    # lane of its own and enters its target from the left.
    for lane, (source, target) in enumerate(skips):
        x = x0 - LANE * (len(skips) - lane)
        leaving = [t for s, t in skips if s == source].index(target)
        entering = [s for s, t in skips if t == target].index(source)
        y1 = top[source] + 12 + 10 * leaving
        y2 = top[target] + BOX_H - 10 - 12 * entering
        parts.append(f'<polyline points="{x0},{y1} {x},{y1} {x},{y2} {x0 - 2},{y2}" fill="none"'
                     ' stroke="#555" stroke-width="1.5"/>' + head(x0, y2))
    sx = x0 + BOX_W + 40
    side_w = W - sx - 20
    bottom = top[-1]
    for j, (folder, what) in enumerate(SEAM_SIDES):
        by = bottom - (len(SEAM_SIDES) - 1 - j) * (BOX_H + GAP)
        parts.append(box(sx, by, side_w, BOX_H, folder, [what], "#f5f5e8"))
        parts.append(f'<line x1="{sx}" y1="{by + BOX_H // 2}" x2="{x0 + BOX_W}" y2="{bottom + BOX_H // 2}"'
                     ' stroke="#777" stroke-dasharray="5,4"/>')
    gy = bottom - len(SEAM_SIDES) * (BOX_H + GAP)
    parts.append(box(sx, gy, side_w, BOX_H, GENERATED[0], [GENERATED[1], "included by app/, ui/, cli/"],
                     "#f0f0f0"))
    parts.append(f'<text x="{sx}" y="{Y0 + 14}" font-size="14" font-weight="bold">'
                 'One VirtualDrive model, three hosts</text>')
    for k, host in enumerate(DRIVE_HOSTS):
        parts.append(f'<text x="{sx + 8}" y="{Y0 + 36 + 18 * k}" font-size="12">- {html.escape(host)}</text>')
    hy = Y0 + 36 + 18 * len(DRIVE_HOSTS) + 16
    parts.append(f'<text x="{sx}" y="{hy}" font-size="14" font-weight="bold">The real programs, run by</text>')
    for k, harness in enumerate(HARNESSES):
        parts.append(f'<text x="{sx + 8}" y="{hy + 22 + 18 * k}" font-size="12">- {html.escape(harness)}</text>')
    height = top[-1] + BOX_H + 20
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{height}" '
           f'font-family="sans-serif"><rect width="100%" height="100%" fill="white"/>'
           f'<text x="20" y="30" font-size="18" font-weight="bold">qk4410upd: layers and seams</text>'
           + "".join(parts) + "</svg>\n")
    out = pathlib.Path(__file__).with_name("architecture.svg")
    out.write_text(svg, encoding="utf-8")


if __name__ == "__main__":
    main()
