// SPDX-License-Identifier: GPL-3.0-or-later
// snapvane-cli info FILE: detected type, description and every parameter.
#include <cstdio>

#include "cli/cli.h"
#include "formats/imageio.h"
#include "formats/metafile.h"
#include "formats/paramfields.h"
#include "formats/registry.h"

namespace snapvane::cli {

// Reports on one file without converting it. CmdInfo finds the type from the content; a file that
// detection does not know is offered to PrintMetafileInfo, which prints a complete report of its
// own, while other files have their parameters read through a TImageIO. Both paths end by printing
// the fields from ParamFields, so the output has the same shape. On the TImageIO path the report
// is printed before the failure checks, so a file that fails still shows what was learned about
// it.
const char* const kInfoHelp =
    "snapvane-cli info FILE [--extension]\n"
    "  Detects the type of FILE from its content and reads its parameters\n"
    "  without decoding the pixels. Prints the detected file type, its\n"
    "  description (\"Windows Bitmap (BMP) ver.3\"), whether the file name's\n"
    "  extension agrees, and every field of the parameters record as\n"
    "  \"Name: value\".\n"
    "  --extension  use the type the file name's extension names (the file\n"
    "               is still checked against it) instead of the content.\n";

namespace {

// Metafiles are not found by content detection (the file component reads
// them by extension only); info parses them itself, without drawing.
bool PrintMetafileInfo(const std::string& file) {
  TFileStream f(file, TFileMode::fmOpenRead);
  // A file may be shorter than the 44 bytes, so the count actually read goes along with the buffer
  // to the test below.
  std::uint8_t head[44] = {};
  const std::size_t n = f.Read(head, sizeof head);
  // False means "not a metafile", with nothing printed, and lets the caller go on with its normal
  // path. A file that passes this test but cannot be parsed throws instead.
  if (!LooksLikeMetafile(head, n)) return false;
  // Reading the head moved the position, and the parser has to see the file from its first byte.
  f.SetPosition(0);
  TMetafileDoc doc;
  std::string reason;
  if (!ReadMetafileStream(f, doc, reason)) throw EFailure(file + ": " + reason);
  const bool emf = doc.Kind == TMetafileKind::EMF;
  const TIOFileType type = emf ? ftEMF : ftWMF;
  const TFileFormatInfo* ext = FindFormatByExtension(LowerExtension(file));
  // No reader fills a record here, so one is built by hand with type, size and resolution. The
  // other fields print with the values a new record has.
  TIOParams p;
  p.FileType = type;
  p.Width = doc.OwnWidth;
  p.Height = doc.OwnHeight;
  p.DpiX = DefaultDpiX;
  p.DpiY = DefaultDpiY;
  std::printf("File: %s\n", file.c_str());
  std::printf("Detected type: %d (%s)\n", type, GetFileFormatInfo(type)->FormatName.c_str());
  // Three outcomes: the extension names this type, names another known type, or is unknown, in
  // which case ext is null. An EMF file called a.wmf gets the second. The temporary string behind
  // c_str() lives until printf returns.
  std::printf("Extension: %s\n", ext && ext->FileType == type ? "agrees with the content"
                                 : ext                        ? ("names " + ext->FormatName).c_str()
                                                              : "not a known image extension");
  std::printf("Description: %s\n", p.FileTypeDescription().c_str());
  if (emf)
    std::printf("Metafile: EMF, %zu records, %u handles, %u EMF+ comments skipped\n", doc.Records.size(),
                doc.Objects, doc.EmfPlusComments);
  else
    std::printf("Metafile: WMF, %s, %zu records, %u objects\n",
                doc.Placeable     ? "placeable header"
                : doc.BadChecksum ? "placeable header with a wrong checksum (ignored)"
                                  : "no placeable header",
                doc.Records.size(), doc.Objects);
  std::printf("Own size: %d x %d pixels at %d x %d dpi\n", doc.OwnWidth, doc.OwnHeight, DefaultDpiX,
              DefaultDpiY);
  for (const TParamField& field : ParamFields()) std::printf("%s: %s\n", field.Name, field.Get(p).c_str());
  return true;
}

}  // namespace

int CmdInfo(const std::vector<std::string>& args) {
  std::string file;
  bool byExtension = false;
  // A lone "-" is taken as a file name, not as an option. An empty argument leaves file empty and
  // so ends in the "needs a file name" error.
  for (const std::string& a : args) {
    if (a == "--extension")
      byExtension = true;
    else if (!a.empty() && a[0] == '-' && a != "-")
      throw EUsage("unknown option \"" + a + "\" for info");
    else if (file.empty())
      file = a;
    else
      throw EUsage("info takes one file");
  }
  if (file.empty()) throw EUsage("info needs a file name");

  // Opening the file first turns a missing or unreadable file into its own
  // message instead of "unknown format".
  { TFileStream probe(file, TFileMode::fmOpenRead); }
  const TIOFileType detected = FindFileFormat(file, false);
  // The tests run left to right, so the metafile parser is tried only when detection failed and
  // --extension was not given. When it succeeds, its report is the whole output.
  if (detected == ftUnknown && !byExtension && PrintMetafileInfo(file)) return kExitOk;
  // A second lookup that also takes the extension into account. Its result serves only the
  // "Extension" line below; ftUnknown there means that name and content do not agree.
  const TIOFileType checked = FindFileFormat(file, true);
  TImageIO io;
  if (byExtension)
    io.ParamsFromFile(file);
  else
    io.ParamsFromFileFormat(file, detected);
  const TIOParams& p = io.Params();

  const TFileFormatInfo* ext = FindFormatByExtension(LowerExtension(file));
  std::printf("File: %s\n", file.c_str());
  // The format name is looked up only for a nonzero type, so the result of GetFileFormatInfo is
  // not dereferenced for an undetected file.
  std::printf("Detected type: %d (%s)\n", detected,
              detected ? GetFileFormatInfo(detected)->FormatName.c_str() : "unknown");
  // The agreement test comes first, so ext matters only on a mismatch: PNG content in a file
  // called a.jpg prints "names" and the format that .jpg stands for.
  std::printf("Extension: %s\n", checked != ftUnknown ? "agrees with the content"
                                 : ext                ? ("names " + ext->FormatName).c_str()
                                                      : "not a known image extension");
  std::printf("Description: %s\n", p.FileTypeDescription().c_str());
  for (const TParamField& f : ParamFields()) std::printf("%s: %s\n", f.Name, f.Get(p).c_str());

  // These checks decide the exit status after the report is out. Unknown content comes first, so
  // its message wins over any abort reason.
  if (detected == ftUnknown) throw EFailure(file + ": unknown image format");
  if (io.Aborting)
    throw EFailure(file + ": " +
                   (io.AbortReason.empty() ? std::string("cannot read the parameters") : io.AbortReason));
  if (byExtension && p.FileType == ftUnknown)
    throw EFailure(file + ": the extension does not match the content");
  return kExitOk;
}

}  // namespace snapvane::cli
