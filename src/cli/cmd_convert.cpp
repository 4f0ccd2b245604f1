// SPDX-License-Identifier: GPL-3.0-or-later
// snapvane-cli convert IN OUT [options]: load, process, save.
#include <cstdio>
#include <cstdlib>

#include "cli/cli.h"
#include "cli/ops.h"
#include "formats/imageio.h"
#include "formats/paramfields.h"
#include "formats/registry.h"

namespace snapvane::cli {

// Converts one image file into another in a single pass: it parses the arguments, loads the input,
// runs the operations and saves the result. The TImageDocument is the shared state, since the
// TImageIO that loads and saves and the TImageProc that edits are both attached to it. The --set
// values are applied three times: to a throwaway record as a check, before loading, and again just
// before saving. Errors leave as EUsage for a bad command line and EFailure for failed work, and a
// normal return means the save did not abort.
const char* const kConvertHelp =
    "snapvane-cli convert IN OUT [OPTIONS]\n"
    "  Loads IN (its reader chosen by the extension, or by content with\n"
    "  --detect), applies the --op operations in the order given, and saves\n"
    "  OUT in the format its extension names (.bmp .jpg .jpeg .png .gif .pcx\n"
    "  .tif .tiff .tga .pxm .pbm .pgm .ppm). A failed save leaves an existing\n"
    "  OUT untouched.\n"
    "  --set FIELD=VALUE  set a field of the parameters record, by its name\n"
    "                     (\"snapvane-cli help fields\" lists them), e.g.\n"
    "                     --set JPEG_Quality=90 --set BitsPerSample=4\n"
    "                     --set SamplesPerPixel=1 --set BMP_Compression=RLE.\n"
    "                     Applied before loading (fields that choose what is\n"
    "                     read) and again after it (fields the writer uses).\n"
    "                     Integers, true/false, colours RRGGBB, or the names\n"
    "                     of an enumeration (TIFF_Compression=LZW).\n"
    "  --index N          image to read from a multi-image file (GIF, TIFF,\n"
    "                     ICO, CUR)\n"
    "  --bg COLOR         background colour (RRGGBB, #RRGGBB, R,G,B, black,\n"
    "                     white): fill of rotations and new canvas, colour\n"
    "                     under transparent pixels of PNG files\n"
    "  --detect           choose the reader by the file's content\n"
    "  --op NAME[=ARG,...]  apply a processing operation (list below)\n"
    "  --max-pixels N     refuse images of more than N pixels (default 268435456)\n"
    "  --metafile-size W,H  draw a WMF or EMF at W x H instead of its own size;\n"
    "                     -1 for one side keeps the proportion (the image is\n"
    "                     one pixel smaller than the drawing in each direction)\n";

namespace {

struct TSetting {
  std::string Name, Value;
};

// Applies the settings in command-line order, so the last one for a repeated field is applied
// last. The first refused setting throws, leaving the earlier ones already stored in params.
void ApplySettings(TIOParams& params, const std::vector<TSetting>& settings) {
  for (const TSetting& s : settings) {
    std::string error;
    if (!SetParamField(params, s.Name, s.Value, error)) throw EUsage(error);
  }
}

std::string Reason(const TImageIO& io, const char* fallback) {
  return io.AbortReason.empty() ? std::string(fallback) : io.AbortReason;
}

}  // namespace

int CmdConvert(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::vector<TSetting> settings;
  std::vector<TOpSpec> ops;
  // The have flags separate "not given" from a given value equal to the initial one: --index 0 is
  // a real request, while no --index must leave the record's own defaults alone.
  bool detect = false, haveBg = false, haveIndex = false, haveMetaSize = false;
  int metaWidth = -1, metaHeight = -1;
  TColor bg = 0;
  int index = 0;
  // Steps the loop's own i onto the value, so the loop does not read it again as an option. The
  // next argument is taken whatever it looks like: "--bg --detect" tries "--detect" as a colour.
  auto value = [&](std::size_t& i) -> const std::string& {
    if (i + 1 >= args.size()) throw EUsage("option " + args[i] + " needs a value");
    return args[++i];
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--set") {
      const std::string& kv = value(i);
      // Splits at the first '=', so "A=b=c" gives field "A" with value "b=c", and "A=" gives an
      // empty value. "=x" has no field name and is refused below.
      const std::size_t eq = kv.find('=');
      if (eq == std::string::npos || eq == 0) throw EUsage("--set needs FIELD=VALUE, got \"" + kv + "\"");
      settings.push_back({kv.substr(0, eq), kv.substr(eq + 1)});
    } else if (a == "--index") {
      index = ParseIntArg(value(i), "image index");
      haveIndex = true;
    } else if (a == "--bg") {
      const std::string& c = value(i);
      if (!ParseColorText(c, bg))
        throw EUsage("bad colour \"" + c + "\" (RRGGBB, #RRGGBB, R,G,B, black, white)");
      haveBg = true;
    } else if (a == "--detect") {
      detect = true;
    } else if (a == "--op") {
      ops.push_back(ParseOpSpec(value(i)));
    } else if (a == "--metafile-size") {
      const std::string& v = value(i);
      // "640,-1" gives 640 and -1. With "1,2,3" the second part is "2,3", which ParseIntArg
      // refuses because of the comma.
      const std::size_t comma = v.find(',');
      if (comma == std::string::npos) throw EUsage("--metafile-size needs W,H, got \"" + v + "\"");
      metaWidth = ParseIntArg(v.substr(0, comma), "metafile width");
      metaHeight = ParseIntArg(v.substr(comma + 1), "metafile height");
      haveMetaSize = true;
    } else if (a == "--max-pixels") {
      const int n = ParseIntArg(value(i), "pixel limit");
      // Must come before the cast: -1 turned into an unsigned 64-bit number would become an
      // enormous limit instead of an error.
      if (n <= 0) throw EUsage("the pixel limit must be positive");
      SetMaxImagePixels(static_cast<std::uint64_t>(n));
    } else if (a.size() > 1 && a[0] == '-') {
      throw EUsage("unknown option \"" + a + "\" for convert");
    } else {
      // A lone "-" or an empty argument also ends up here and counts as a file name.
      files.push_back(a);
    }
  }
  if (files.size() != 2) throw EUsage("convert needs an input and an output file name");
  const std::string& in = files[0];
  const std::string& out = files[1];
  {
    // Check every --set before any work is done.
    TIOParams scratch;
    ApplySettings(scratch, settings);
  }

  TImageDocument doc;
  if (haveBg) doc.SetHostBackground(bg);
  TImageIO io;
  io.SetAttachedView(&doc);
  // A reference to the io's own record, so what is written through it below is what loading and
  // saving work with.
  TIOParams& params = io.Params();
  if (haveIndex) {
    // Written for each multi-image format because the input's type is not known yet. ApplySettings
    // comes afterwards, so a --set that changes one of these fields wins over --index.
    params.GIF_ImageIndex = params.TIFF_ImageIndex = index;
    params.ICO_ImageIndex = params.CUR_ImageIndex = index;
  }
  ApplySettings(params, settings);

  if (detect) {
    { TFileStream probe(in, TFileMode::fmOpenRead); }
    const TIOFileType type = FindFileFormat(in, false);
    if (type == ftUnknown) throw EFailure(in + ": unknown image format");
    io.LoadFromFileFormat(in, type);
  } else if (haveMetaSize) {
    const std::string ext = LowerExtension(in);
    if (ext != ".wmf" && ext != ".emf") throw EUsage("--metafile-size needs a .wmf or .emf input");
    io.LoadFromFileMetafile(in, metaWidth, metaHeight);
  } else {
    io.LoadFromFile(in);
  }
  // The loaders report failure through Aborting, so this one check serves all three branches
  // above. The next line catches a load that ended without aborting but produced no image.
  if (io.Aborting) throw EFailure("cannot read " + in + ": " + Reason(io, "the reader failed"));
  if (doc.Image().Empty()) throw EFailure("cannot read " + in + ": no image in the file");

  TImageProc proc;
  proc.AutoUndo = false;
  proc.SetAttachedView(&doc);
  // Carries the processor, document and output stream to each operation, along with the Redacted
  // and Widened flags that are read after the loop.
  TOpContext context{proc, doc, stdout};
  // Each operation works on the result of the one before. An EFailure is rethrown with the
  // operation's text in front so the user can tell which of several failed; other exception types
  // pass through unchanged.
  for (const TOpSpec& op : ops) {
    try {
      ApplyOp(op, context);
    } catch (const EFailure& e) {
      throw EFailure("--op " + op.Text + ": " + e.what());
    }
    if (doc.Image().Empty()) throw EFailure("--op " + op.Text + " left no image");
  }
  proc.SetAttachedView(nullptr);
  // Empties both in the record that the save uses, so their loaded contents are no longer there
  // for the writer.
  if (context.Redacted) {
    params.JPEG_MarkerList.Clear();
    params.IPTC_Info.Clear();
  }
  // The comma puts both assignments under the if. This has to precede the last ApplySettings: with
  // --set BitsPerSample=4 the 8 stored here is then replaced by the user's 4.
  if (context.Widened) params.BitsPerSample = 8, params.SamplesPerPixel = 3;

  ApplySettings(params, settings);
  io.SaveToFile(out);
  if (io.Aborting) throw EFailure("cannot write " + out + ": " + Reason(io, "the writer failed"));
  return kExitOk;
}

}  // namespace snapvane::cli
