// SPDX-License-Identifier: GPL-3.0-or-later
// The metafile renderer: plays the records of a parsed WMF or EMF through
// QPainter, aliased as the platform draws them. It needs a QGuiApplication
// (fonts); the plug-in entry of the command line makes one when none runs.
#pragma once

#include "formats/metafile.h"
#include "imaging/bitmap.h"

namespace snapvane {

// Draws doc scaled to width x height pixels (its frame at (0, 0)) onto the
// 24-bit image, which holds the background already.
void RenderMetafile(const TMetafileDoc& doc, TBitmap& image, int width, int height);

// A renderer source for InstallMetafilePlayer that answers RenderMetafile.
TMetafileRenderer LinkedMetafileRenderer(std::string& reason);

// Makes an offscreen QGuiApplication (the font database) when the process
// has none; it lives until the process ends.
void EnsureFontApplication();

// Draws the lines of utf8 (separated by '\n') with the top of the first at
// (x, y), DejaVu Sans of pixelSize pixels, antialiased, into a 24-bit
// image. False for other formats or an empty image.
bool DrawTextLines(TBitmap& image, int x, int y, int pixelSize, TColor color, const char* utf8);

}  // namespace snapvane

// The plug-in's entry point (looked up by name by the command line): makes
// an offscreen QGuiApplication when the process has none and gives the
// renderer.
extern "C" snapvane::TMetafileRenderer SnapvaneMetafileRenderer();
// The text entry point of the same plug-in: DrawTextLines, 1 when drawn.
extern "C" int SnapvaneDrawText(snapvane::TBitmap* image, int x, int y, int pixelSize, unsigned color,
                                const char* utf8);
