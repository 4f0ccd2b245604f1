// SPDX-License-Identifier: GPL-3.0-or-later
// snapvane-cli: file information, conversion with processing operations,
// and (later) captures, without the window. One file per subcommand.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/metafileplugin.h"
#include "cli/ops.h"
#include "formats/lzwcodecs.h"
#include "formats/paramfields.h"
#include "formats/stream.h"

namespace snapvane::cli {
namespace {

// The subcommands. A new one adds its cmd_<name>.cpp and one line here.
const TCommand kCommands[] = {
    {"info", CmdInfo, "print the detected type, description and every parameter of an image file", kInfoHelp},
    {"convert", CmdConvert, "load an image, apply operations, save it in the format of the output name",
     kConvertHelp},
    {"capture", CmdCapture,
     "capture the desktop, a window, a monitor or a region into a file or the clipboard", kCaptureHelp},
};

// The stream is a parameter because the same text is an error message on stderr when no command is
// given, and requested output on stdout for help.
void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: snapvane-cli COMMAND [ARGUMENTS]\n"
               "       snapvane-cli help [COMMAND|fields]\n"
               "       snapvane-cli --help | --version\n\n"
               "Commands:\n");
  // Names are padded to 10 columns so the summaries line up: "info" gets six extra spaces. A
  // longer name would push its summary to the right.
  for (const TCommand& c : kCommands) std::fprintf(out, "  %-10s %s\n", c.Name, c.Summary);
  std::fprintf(out,
               "\nExit status: 0 success, 1 the operation failed (file, format or processing),\n"
               "2 bad command line. Errors are printed to standard error as\n"
               "\"snapvane-cli: <message>\".\n\n");
}

void PrintFullHelp() {
  PrintUsage(stdout);
  for (const TCommand& c : kCommands) std::printf("%s\n", c.Help);
  std::printf("%s", OpsHelp().c_str());
}

// The fields "--set" accepts, with the kind of value each takes.
void PrintFields() {
  std::printf("Fields of the parameters record that --set accepts (FIELD  KIND):\n");
  // Fields without a Set function cannot be changed and are left out here, though the info command
  // prints them too.
  for (const snapvane::TParamField& f : snapvane::ParamFields())
    if (f.Set) std::printf("  %-24s %s\n", f.Name, f.Kind);
}

// Needs an exact match. The pointer goes into the static table, so it stays valid for the whole
// run; callers must handle nullptr for an unknown name.
const TCommand* FindCommand(const std::string& name) {
  for (const TCommand& c : kCommands)
    if (name == c.Name) return &c;
  return nullptr;
}

// Picks the action from the first argument: the special words are tested before the command table,
// so a table entry with one of those names would not be reached. Errors are thrown for main to
// turn into a message and an exit status.
int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  const std::string& first = args[0];
  // Taken only as the sole argument; with anything after it, the word goes on to the checks below.
  if (first == kClipboardHolderArg && args.size() == 1) return RunHolderMode();
  if (first == "--help" || first == "-h") {
    PrintFullHelp();
    return kExitOk;
  }
  if (first == "--version") {
    std::printf("snapvane-cli %s\n", SNAPVANE_VERSION);
    return kExitOk;
  }
  if (first == "help") {
    if (args.size() == 1) {
      PrintFullHelp();
      return kExitOk;
    }
    // Tested before the command table, because "fields" is a help topic and not a command.
    if (args[1] == "fields") {
      PrintFields();
      return kExitOk;
    }
    const TCommand* c = FindCommand(args[1]);
    if (!c) throw EUsage("unknown command \"" + args[1] + "\" (see snapvane-cli --help)");
    std::printf("%s", c->Help);
    // The convert help refers to an operation list "below"; this prints it, so the two must stay
    // together.
    if (std::string(c->Name) == "convert") std::printf("\n%s", OpsHelp().c_str());
    return kExitOk;
  }
  const TCommand* c = FindCommand(first);
  if (!c) throw EUsage("unknown command \"" + first + "\" (see snapvane-cli --help)");
  args.erase(args.begin());
  // Looks through all the arguments before the command sees them, so help wins even where a value
  // is expected: "convert a.png b.png --op --help" prints the help and converts nothing.
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      std::printf("%s", c->Help);
      if (std::string(c->Name) == "convert") std::printf("\n%s", OpsHelp().c_str());
      return kExitOk;
    }
  return c->Run(args);
}

}  // namespace

// Accepts a decimal number that fits 32 bits and fills the whole text. "12x" stops after 2 of 3
// characters and is refused, and 3000000000 parses as long long but exceeds INT32_MAX. The range
// test must precede the cast to int.
int ParseIntArg(const std::string& text, const std::string& what) {
  std::size_t used = 0;
  long long v = 0;
  try {
    v = std::stoll(text, &used, 10);
  } catch (const std::exception&) {
    // No text has this length, so a failed conversion takes the same error path as trailing
    // characters.
    used = std::string::npos;
  }
  if (used != text.size() || text.empty() || v < INT32_MIN || v > INT32_MAX)
    throw EUsage("bad " + what + ": \"" + text + "\" (a whole number is needed)");
  return static_cast<int>(v);
}

}  // namespace snapvane::cli

int main(int argc, char** argv) {
  using namespace snapvane::cli;
  // As the program does at start-up: GIF and LZW TIFF need their codecs.
  snapvane::InstallLZWCodecs();
  InstallMetafilePlugin();
  // Handlers are tried in order, so std::exception has to stay last; placed earlier it would catch
  // bad_alloc and the "out of memory" text would be lost. Only EUsage ends with kExitUsage.
  try {
    return Run(argc, argv);
  } catch (const EUsage& e) {
    std::fprintf(stderr, "snapvane-cli: %s\n", e.what());
    return kExitUsage;
  } catch (const EFailure& e) {
    std::fprintf(stderr, "snapvane-cli: %s\n", e.what());
    return kExitFailure;
  } catch (const snapvane::EFileError& e) {
    std::fprintf(stderr, "snapvane-cli: %s\n", e.what());
    return kExitFailure;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "snapvane-cli: out of memory\n");
    return kExitFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "snapvane-cli: %s\n", e.what());
    return kExitFailure;
  }
}
