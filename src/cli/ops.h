// SPDX-License-Identifier: GPL-3.0-or-later
// The processing operations of "snapvane-cli convert --op NAME[=ARG,...]".
// Each operation is one entry of the table in ops.cpp: its name, argument
// text for the help, a line of help and the function that parses the
// arguments and applies it through the processing component.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "imaging/imagehost.h"
#include "imaging/imageproc.h"

namespace snapvane::cli {

struct TOpContext {
  TImageProc& Proc;     // attached to Doc
  TImageDocument& Doc;  // the image being converted
  std::FILE* Out;       // where operations that print (count-colors) write
  // Set by the redaction operations: the saved file then keeps none of the
  // loaded file's metadata blocks (a JPEG's APPn blocks may hold a
  // thumbnail of the unredacted picture).
  bool Redacted = false;
  // Set when a redaction or drawing widened a 1-bit picture to 24 bits: the
  // file is then written in 24 bits too, so a grey block or a red arrow
  // keeps its colour (a --set of the depth still decides).
  bool Widened = false;
};

struct TOpEntry {
  const char* Name;
  const char* Args;  // e.g. "ANGLE[,AA]"; empty when none
  const char* Help;
  int MinArgs, MaxArgs;
  // Parses args (throwing EUsage on bad values) and applies the operation
  // (throwing EFailure when it cannot be done).
  void (*Apply)(TOpContext& context, const std::vector<std::string>& args);
};

const std::vector<TOpEntry>& OpTable();

struct TOpSpec {
  const TOpEntry* Entry = nullptr;
  std::vector<std::string> Args;
  std::string Text;  // as given, for messages
};
// "NAME" or "NAME=ARG,ARG..."; checks the name and the number of
// arguments (EUsage otherwise).
TOpSpec ParseOpSpec(const std::string& text);
void ApplyOp(const TOpSpec& op, TOpContext& context);

// The operations part of the help text.
std::string OpsHelp();

}  // namespace snapvane::cli
