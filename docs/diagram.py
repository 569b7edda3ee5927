#!/usr/bin/env python3
"""Draws docs/architecture.svg from the layer table below.

The table is the source; the picture is regenerated with
`python3 docs/diagram.py` whenever a layer or a seam changes.
"""
import html
import pathlib

# (name, folder, what it holds) from top to bottom; arrows point down only.
LAYERS = [
    ("User interface", "ui/", "dialog procedures, .rc templates (1033 + 1041), presenters"),
    ("Application", "app/", "UpdateApp: start-up, target search, roads, journal, RegistryKey"),
    ("Update engine", "update/", "FirmwarePackage, CheckDrive / SelectPackage, DownloadWorker"),
    ("Drive access", "drive/", "DriveBus, AspiTransport, PassThroughTransport, status texts"),
    ("Seams", "platform/", "RegistryApi, SystemApi, PassThroughApi, AspiApi, ThreadApi"),
]
# Implementations of the seams, drawn beside the bottom layer.
SEAM_SIDES = [
    ("platform/win32/", "thin Win32 forwarders (shipped)"),
    ("sim/", "MemoryRegistry, VirtualDrive, fakes (tests only)"),
]
# Hosts of the one virtual drive model.
DRIVE_HOSTS = [
    "host tests (in-process fakes)",
    "e2e/aspi: test wnaspi32.dll (9x road under Wine)",
    "e2e/ntdriver: test kernel driver (NT road under Wine)",
]

W, BOX_W, BOX_H, GAP, X0, Y0 = 980, 560, 54, 26, 20, 50


def box(x, y, w, h, title, sub, fill):
    return (
        f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="6" fill="{fill}" stroke="#333"/>'
        f'<text x="{x + 10}" y="{y + 22}" font-size="15" font-weight="bold">{html.escape(title)}</text>'
        f'<text x="{x + 10}" y="{y + 42}" font-size="12">{html.escape(sub)}</text>'
    )


def arrow(x, y1, y2):
    return (f'<line x1="{x}" y1="{y1}" x2="{x}" y2="{y2 - 6}" stroke="#333" stroke-width="2"/>'
            f'<polygon points="{x - 5},{y2 - 8} {x + 5},{y2 - 8} {x},{y2}" fill="#333"/>')


def main():
    parts = []
    y = Y0
    for i, (name, folder, what) in enumerate(LAYERS):
        parts.append(box(X0, y, BOX_W, BOX_H, f"{name}  {folder}", what, "#eef3fb"))
        if i + 1 < len(LAYERS):
            parts.append(arrow(X0 + BOX_W // 2, y + BOX_H, y + BOX_H + GAP))
        y += BOX_H + GAP
    seam_y = Y0 + (len(LAYERS) - 1) * (BOX_H + GAP)
    sx = X0 + BOX_W + 40
    for j, (folder, what) in enumerate(SEAM_SIDES):
        by = seam_y - (len(SEAM_SIDES) - 1 - j) * (BOX_H + GAP)
        parts.append(box(sx, by, 370, BOX_H, folder, what, "#f5f5e8"))
        parts.append(f'<line x1="{sx}" y1="{by + BOX_H // 2}" x2="{X0 + BOX_W}" y2="{seam_y + BOX_H // 2}"'
                     ' stroke="#777" stroke-dasharray="5,4"/>')
    hy = Y0
    parts.append(f'<text x="{sx}" y="{hy + 14}" font-size="14" font-weight="bold">One VirtualDrive model, three hosts</text>')
    for k, host in enumerate(DRIVE_HOSTS):
        parts.append(f'<text x="{sx + 8}" y="{hy + 36 + 18 * k}" font-size="12">- {html.escape(host)}</text>')
    height = y + 10
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{height}" '
           f'font-family="sans-serif"><rect width="100%" height="100%" fill="white"/>'
           f'<text x="{X0}" y="30" font-size="18" font-weight="bold">qk4410upd: layers and seams</text>'
           + "".join(parts) + "</svg>\n")
    out = pathlib.Path(__file__).with_name("architecture.svg")
    out.write_text(svg, encoding="utf-8")


if __name__ == "__main__":
    main()
