// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of snapvane-cli: the subcommand signature, the failures a
// command reports and the helpers several commands use.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace snapvane::cli {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the operation failed (file, format, processing)
constexpr int kExitUsage = 2;    // bad command line

// A bad command line (exit 2) and a failed operation (exit 1). The message
// is printed after "snapvane-cli: ".
struct EUsage : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct EFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A subcommand gets the arguments after its name and returns the exit
// status (or throws EUsage / EFailure).
using TCommandFn = int (*)(const std::vector<std::string>& args);

struct TCommand {
  const char* Name;
  TCommandFn Run;
  const char* Summary;  // one line for the command list
  const char* Help;     // full text for "snapvane-cli help NAME" and --help
};

// Subcommands (one file each: cmd_<name>.cpp).
int CmdInfo(const std::vector<std::string>& args);
int CmdConvert(const std::vector<std::string>& args);
extern const char* const kInfoHelp;
extern const char* const kConvertHelp;
int CmdCapture(const std::vector<std::string>& args);
extern const char* const kCaptureHelp;
// The clipboard holder's mode ("snapvane-cli --clipboard-holder", started
// by snapvane-cli capture --clipboard and by the GUI at its end; not for
// people): reads the picture from standard input and keeps it on the
// clipboard.
extern const char* const kClipboardHolderArg;
int RunHolderMode();

// Parses a whole decimal integer (optionally signed); throws EUsage naming
// what with a message otherwise.
int ParseIntArg(const std::string& text, const std::string& what);

}  // namespace snapvane::cli
