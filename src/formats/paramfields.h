// SPDX-License-Identifier: GPL-3.0-or-later
// Every field of the parameters record by name, as text: what the
// command-line front end prints and sets ("--set JPEG_Quality=90").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/ioparams.h"

namespace snapvane {

struct TParamField {
  const char* Name;
  // "integer", "boolean", "colour", "text", "number", "list", or the
  // names an enumeration accepts ("UNCOMPRESSED|RLE").
  const char* Kind;
  std::string (*Get)(const TIOParams& params);
  // Null for fields that cannot be set (palette, hooks, lists).
  bool (*Set)(TIOParams& params, std::string_view value);
};

// In the record's declaration order.
const std::vector<TParamField>& ParamFields();
// Case-insensitive look-up; null when there is no such field.
const TParamField* FindParamField(std::string_view name);

// Sets a field from text. Integers are decimal (or 0x hex); booleans
// true/false/1/0/yes/no; colours RRGGBB hex (optionally with "#") or
// "R,G,B"; enumerations a number or one of their names. False with a
// message when the name is unknown, the field is read-only or the value
// does not parse.
bool SetParamField(TIOParams& params, std::string_view name, std::string_view value, std::string& error);

// Colour text as above ("#FF8000", "255,128,0", "black", "white").
bool ParseColorText(std::string_view text, TColor& color);

}  // namespace snapvane
