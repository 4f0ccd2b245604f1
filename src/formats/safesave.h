// SPDX-License-Identifier: GPL-3.0-or-later
// Saving without risk to the file being replaced: the data goes to a
// temporary file in the target's folder, which is renamed over the target
// only once everything was written and flushed. A failed or abandoned save
// removes the temporary file and leaves an existing target untouched.
//
// The temporary file is anonymous (O_TMPFILE) where the file system allows
// it: it gets a name only when complete, just before the rename, so a save
// killed half way leaves nothing behind. Elsewhere it is a hidden named
// file beside the target.
#pragma once

#include <memory>
#include <string>

#include "formats/stream.h"

namespace snapvane {

class TSafeFileWriter {
 public:
  // Creates the temporary file. Throws EFileError ("Cannot create file
  // ...") when the target cannot be written: its folder is missing or not
  // writable, or the target exists and is read-only or not a regular file.
  explicit TSafeFileWriter(const std::string& target);
  ~TSafeFileWriter();  // discards unless committed
  TSafeFileWriter(const TSafeFileWriter&) = delete;
  TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

  TStream& Stream();
  const std::string& TargetName() const { return m_target; }
  // The named temporary file (empty while the data goes to an anonymous one).
  const std::string& TempName() const { return m_temp; }
  // Why the stream refused data, in the same words for every format
  // ("cannot write file: No space left on device"); empty while it took
  // everything.
  std::string WriteFailure() const;

  // Flushes the data to the disk and renames the temporary file over the
  // target (keeping an existing target's permissions). False, with a reason
  // ("cannot write file: No space left on device"), when that fails or the
  // file refused some of the data before; the temporary file is then
  // removed.
  bool Commit(std::string& reason);

  // Whether Commit waits until the data is on the disk before the rename
  // (true unless changed; one setting for the whole process). Without the
  // wait a failed or abandoned save still leaves the target untouched,
  // since the rename comes only after every byte was written; what is
  // given up is the wait for the disk, so a power loss in the moments
  // after a save may lose the new file, as with tools that write in place.
  // The command-line capture turns it off; the program keeps it.
  static void SetFlushToDisk(bool flush);
  static bool FlushToDisk();
  // Removes the temporary file.
  void Discard();

 private:
  bool LinkAnonymous(int& err);

  std::string m_target;  // the real path written (symbolic links resolved)
  std::string m_temp;
  bool m_anonymous = false;  // O_TMPFILE: no name until Commit
  std::unique_ptr<TFileStream> m_stream;
  bool m_done = false;
};

}  // namespace snapvane
