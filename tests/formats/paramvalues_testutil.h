// SPDX-License-Identifier: GPL-3.0-or-later
// A value for any field of the parameters record that differs from the one
// it has, in the text --set takes: round-trip tests set every field with it.
#pragma once

#include <string>
#include <string_view>

#include "formats/paramfields.h"

namespace snapvane::test {

inline std::string OtherValue(const TParamField& f, const TIOParams& p) {
  const std::string kind = f.Kind;
  const std::string now = f.Get(p);
  // Small numbers: every control of the save-parameter dialog holds them.
  if (kind == "integer") return now == "7" ? "6" : "7";
  if (kind == "boolean") return now == "true" ? "false" : "true";
  if (kind == "colour") return now == "#123456" ? "#654321" : "#123456";
  if (kind == "number") return now == "3.25" ? "4.5" : "3.25";
  if (kind.rfind("text", 0) == 0) return std::string("value of ") + f.Name;
  // An enumeration ("A|B|C"): the first name that is not the current one.
  std::string_view names = kind;
  for (int i = 0;; ++i) {
    const std::size_t bar = names.find('|');
    const std::string name(names.substr(0, bar));
    if (now.rfind(std::to_string(i) + " ", 0) != 0 || bar == std::string_view::npos) return name;
    names.remove_prefix(bar + 1);
  }
}

}  // namespace snapvane::test
