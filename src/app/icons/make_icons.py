#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws Snapvane's icon set: 24 x 24 SVGs, a rounded tile in the colour of
the command's group with a white line glyph. Run in this folder; it writes
*.svg and ../icons.qrc."""

TILE = {'file': '#2f6db5', 'edit': '#3a8f5c', 'capture': '#c2512f', 'image': '#7a4fb0',
        'view': '#2b8a94', 'help': '#8a6d2b', 'misc': '#555f6b', 'annotate': '#b0306a'}

G = {
 # file
 'open': ('file', 'M4 8h6l2 2h8v9H4z M4 8v-2h5'),
 'save': ('file', 'M5 5h11l3 3v11H5z M8 5v5h7V5 M8 19v-5h8v5'),
 'new': ('file', 'M7 4h7l4 4v12H7z M14 4v4h4'),
 'file': ('file', 'M7 4h7l4 4v12H7z M14 4v4h4 M9 13h6 M9 16h6'),
 'close': ('file', 'M7 7l10 10 M17 7L7 17'),
 'closeall': ('file', 'M5 9l8 8 M13 9l-8 8 M11 5h8v8'),
 'properties': ('file', 'M12 7v1 M12 11v6 M5 12a7 7 0 1 0 14 0a7 7 0 1 0 -14 0'),
 'print': ('file', 'M7 9V4h10v5 M5 9h14v7H5z M8 14h8v6H8z'),
 'printsetup': ('file', 'M7 9V4h10v5 M5 9h14v7H5z M15 12h1'),
 'exit': ('misc', 'M10 5H5v14h5 M9 12h10 M15 8l4 4-4 4'),
 # edit
 'cut': ('edit', 'M6 18a2 2 0 1 0 4 0a2 2 0 1 0 -4 0 M14 18a2 2 0 1 0 4 0a2 2 0 1 0 -4 0 M9 16L16 5 M15 16L8 5'),
 'copy': ('edit', 'M8 8h10v11H8z M6 16V5h10'),
 'paste': ('edit', 'M6 6h12v14H6z M9 4h6v4H9z'),
 'pastesel': ('edit', 'M6 6h12v14H6z M9 4h6v4H9z M9 12h6v5H9z'),
 'pastenew': ('edit', 'M6 6h12v14H6z M9 4h6v4H9z M12 11v6 M9 14h6'),
 'undo': ('edit', 'M8 7L4 11l4 4 M4 11h10a5 5 0 0 1 0 10h-3'),
 'crop': ('edit', 'M7 3v14h14 M3 7h14v14'),
 'select': ('edit', 'M5 5h3 M11 5h2 M16 5h3v3 M19 11v2 M19 16v3h-3 M13 19h-2 M8 19H5v-3 M5 13v-2 M5 8V5'),
 'selrect': ('edit', 'M5 6h14v12H5z'),
 'selcircle': ('edit', 'M4 12a8 6 0 1 0 16 0a8 6 0 1 0 -16 0'),
 'selpolygon': ('edit', 'M5 17l3-11 11 4-5 9z'),
 'selmove': ('edit', 'M12 3v18 M3 12h18 M9 6l3-3 3 3 M9 18l3 3 3-3 M6 9l-3 3 3 3 M18 9l3 3-3 3'),
 'selnone': ('edit', 'M5 6h14v12H5z M4 20L20 4'),
 # capture
 'desktop': ('capture', 'M3 5h18v11H3z M9 20h6 M12 16v4'),
 'window': ('capture', 'M4 5h16v14H4z M4 9h16 M6 7h1'),
 'area': ('capture', 'M4 8V4h4 M16 4h4v4 M20 16v4h-4 M8 20H4v-4 M9 9h6v6H9z'),
 'object': ('capture', 'M4 5h16v14H4z M8 9h8v6H8z M12 12l7 7'),
 'tray': ('capture', 'M3 15h18v5H3z M16 17h2 M12 4v8 M8 8l4 4 4-4'),
 # image
 'effects': ('image', 'M5 19L15 9 M14 4v3 M18 6l-2 2 M20 10h-3 M10 6l2 2'),
 'rotate': ('image', 'M18 12a6 6 0 1 1 -2-4.5 M18 4v4h-4'),
 'rotleft': ('image', 'M6 12a6 6 0 1 0 2-4.5 M6 4v4h4'),
 'rotright': ('image', 'M18 12a6 6 0 1 1 -2-4.5 M18 4v4h-4'),
 'vflip': ('image', 'M4 12h16 M7 9l5-5 5 5z M7 15l5 5 5-5z'),
 'hflip': ('image', 'M12 4v16 M9 7l-5 5 5 5z M15 7l5 5-5 5z'),
 'resizeimage': ('image', 'M4 4h7v7H4z M14 10v10H4v-6 M14 14l6-6 M16 8h4v4'),
 'resizecanvas': ('image', 'M8 8h8v8H8z M4 4h3 M4 4v3 M20 4h-3 M20 4v3 M4 20h3 M4 20v-3 M20 20h-3 M20 20v-3'),
 'brightness': ('image', 'M9 12a3 3 0 1 0 6 0a3 3 0 1 0 -6 0 M12 3v3 M12 18v3 M3 12h3 M18 12h3 M6 6l2 2 M16 16l2 2 M6 18l2-2 M16 8l2-2'),
 'gray': ('image', 'M5 5h14v14H5z M5 5l14 14'),
 'colors': ('image', 'M8 10a4 4 0 1 0 8 0a4 4 0 1 0 -8 0 M5 15a4 4 0 1 0 8 0a4 4 0 1 0 -8 0 M11 15a4 4 0 1 0 8 0a4 4 0 1 0 -8 0'),
 # view
 'fullscreen': ('view', 'M4 9V4h5 M15 4h5v5 M20 15v5h-5 M9 20H4v-5'),
 'zoom': ('view', 'M5 10a5 5 0 1 0 10 0a5 5 0 1 0 -10 0 M14 14l6 6 M8 10h4 M10 8v4'),
 'actual': ('view', 'M5 10a5 5 0 1 0 10 0a5 5 0 1 0 -10 0 M14 14l6 6 M8 10h4'),
 'background': ('view', 'M4 4h8v8H4z M12 12h8v8h-8z'),
 'toolbar': ('view', 'M4 5h16v4H4z M6 7h1 M9 7h1 M12 7h1'),
 'statusbar': ('view', 'M4 15h16v4H4z M9 15v4 M14 15v4'),
 # help
 'help': ('help', 'M9 9a3 3 0 1 1 4 3c-1 .5-1 1-1 2 M12 17v1'),
 'homepage': ('help', 'M4 12l8-7 8 7 M6 10v9h12v-9 M10 19v-5h4v5'),
 'support': ('help', 'M4 7h16v11H4z M4 7l8 6 8-6'),
 'about': ('help', 'M12 7v1 M12 11v6'),
 'settings': ('misc', 'M9 12a3 3 0 1 0 6 0a3 3 0 1 0 -6 0 M12 3v3 M12 18v3 M4 7.5l2.6 1.5 M17.4 15l2.6 1.5 M4 16.5L6.6 15 M17.4 9L20 7.5'),
 # annotate
 'anselect': ('annotate', 'M7 4v14l4-4 3 6 2-1-3-6h5z'),
 'anarrow': ('annotate', 'M5 19L18 6 M11 6h7v7'),
 'anline': ('annotate', 'M5 19L19 5'),
 'anrect': ('annotate', 'M5 6h14v12H5z'),
 'anellipse': ('annotate', 'M4 12a8 6 0 1 0 16 0a8 6 0 1 0 -16 0'),
 'anpen': ('annotate', 'M4 17c3-6 5 2 8-4s5-3 8-7'),
 'anhighlight': ('annotate', 'M4 16h16v4H4z M8 16l3-10h2l3 10'),
 'antext': ('annotate', 'M6 6h12 M12 6v13 M9 19h6'),
 'anstep': ('annotate', 'M4 12a8 8 0 1 0 16 0a8 8 0 1 0 -16 0 M10 9l2-1.5V16'),
 'anspot': ('annotate', 'M3 4h18v16H3z M8 12a4 4 0 1 0 8 0a4 4 0 1 0 -8 0'),
 'anredact': ('annotate', 'M4 8h16v8H4z M6 10h12 M6 12h12 M6 14h12'),
 'anpixel': ('annotate', 'M4 4h16v16H4z M4 10h16 M4 15h16 M10 4v16 M15 4v16'),
 'anblur': ('annotate', 'M12 4c3 4 6 7 6 10a6 6 0 0 1 -12 0c0-3 3-6 6-10z'),
 'anmerge': ('annotate', 'M6 4h12v6H6z M12 10v6 M8 13l4 4 4-4 M5 20h14'),
 'app': ('capture', 'M4 8h4l2-3h4l2 3h4v11H4z M9 13a3 3 0 1 0 6 0a3 3 0 1 0 -6 0'),
}

for name, (group, d) in G.items():
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">'
           f'<rect x="0.5" y="0.5" width="23" height="23" rx="5" fill="{TILE[group]}"/>'
           f'<path d="{d}" fill="none" stroke="#ffffff" stroke-width="1.8" '
           'stroke-linecap="round" stroke-linejoin="round"/></svg>\n')
    with open(f'{name}.svg', 'w') as f:
        f.write(svg)

with open('../icons.qrc', 'w') as f:
    f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/">\n')
    for name in sorted(G):
        f.write(f'    <file>icons/{name}.svg</file>\n')
    f.write('  </qresource>\n</RCC>\n')
