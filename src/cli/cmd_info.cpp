// snapvane-cli info FILE: detected type, description and every parameter.
#include <cstdio>

#include "cli/cli.h"
#include "formats/imageio.h"
#include "formats/paramfields.h"
#include "formats/registry.h"

namespace snapvane::cli {

const char* const kInfoHelp =
    "snapvane-cli info FILE [--extension]\n"
    "  Detects the type of FILE from its content and reads its parameters\n"
    "  without decoding the pixels. Prints the detected file type, its\n"
    "  description (\"Windows Bitmap (BMP) ver.3\"), whether the file name's\n"
    "  extension agrees, and every field of the parameters record as\n"
    "  \"Name: value\".\n"
    "  --extension  use the type the file name's extension names (the file\n"
    "               is still checked against it) instead of the content.\n";

int CmdInfo(const std::vector<std::string>& args) {
  std::string file;
  bool byExtension = false;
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
  const TIOFileType checked = FindFileFormat(file, true);
  TImageIO io;
  if (byExtension)
    io.ParamsFromFile(file);
  else
    io.ParamsFromFileFormat(file, detected);
  const TIOParams& p = io.Params();

  const TFileFormatInfo* ext = FindFormatByExtension(LowerExtension(file));
  std::printf("File: %s\n", file.c_str());
  std::printf("Detected type: %d (%s)\n", detected,
              detected ? GetFileFormatInfo(detected)->FormatName.c_str() : "unknown");
  std::printf("Extension: %s\n", checked != ftUnknown ? "agrees with the content"
                                 : ext                ? ("names " + ext->FormatName).c_str()
                                                      : "not a known image extension");
  std::printf("Description: %s\n", p.FileTypeDescription().c_str());
  for (const TParamField& f : ParamFields()) std::printf("%s: %s\n", f.Name, f.Get(p).c_str());

  if (detected == ftUnknown) throw EFailure(file + ": unknown image format");
  if (io.Aborting)
    throw EFailure(file + ": " +
                   (io.AbortReason.empty() ? std::string("cannot read the parameters") : io.AbortReason));
  if (byExtension && p.FileType == ftUnknown)
    throw EFailure(file + ": the extension does not match the content");
  return kExitOk;
}

}  // namespace snapvane::cli
