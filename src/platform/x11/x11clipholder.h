// SPDX-License-Identifier: GPL-3.0-or-later
// The clipboard holder: a small process that keeps a picture on the X11
// CLIPBOARD selection after the program that copied it has ended.
//
// On X11 a selection lives only as long as its owner. The program that
// copies a picture hands its data (a few targets, "image/png" and
// "image/bmp") to a holder it starts detached; the holder takes the
// selection on a connection of its own, answers TARGETS, TIMESTAMP and its
// targets (large ones in INCR steps) and ends as soon as another client
// takes the selection. No Qt here: snapvane-cli is the holder executable.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace snapvane {

struct TClipTarget {
  std::string mime;  // "image/png"
  std::vector<std::uint8_t> data;
};

// Upper bound of the data a holder accepts in all.
constexpr std::uint64_t kMaxClipPayload = 1ull << 30;

// The hand-over format on a pipe: per target a line "MIME SIZE\n" and SIZE
// bytes; the end of the stream ends the list. False on a write error.
bool WriteClipPayload(int fd, const std::vector<TClipTarget>& targets);
// False with a reason when the stream is not such a list (or exceeds
// kMaxClipPayload).
bool ReadClipPayload(int fd, std::vector<TClipTarget>& targets, std::string& error);

// Takes CLIPBOARD on a new connection to the display (null: $DISPLAY) and
// serves the targets until another client takes the selection or the
// connection ends. ready() is called once the selection is ours. Returns
// false with a reason when the display cannot be opened or the selection
// not taken.
bool ServeClipboard(const char* displayName, const std::vector<TClipTarget>& targets,
                    const std::function<void()>& ready, std::string& error);

// The holder side of a hand-over: reads the payload from standard input,
// detaches (a new session, the starter's process gone at once), takes the
// selection, reports on standard output, then serves. The exit status of
// the process that called it.
int RunClipboardHolder();

// The starter side: runs "exe args..." with the holder mode in args,
// detached, hands it the targets and waits up to timeoutMs until it owns
// the selection. False with a reason otherwise (the holder then ends on
// its own when it cannot take the selection).
bool StartClipboardHolder(const std::string& exe, const std::vector<std::string>& args,
                          const std::vector<TClipTarget>& targets, int timeoutMs, std::string& error);

}  // namespace snapvane
