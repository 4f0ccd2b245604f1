// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/safesave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace snapvane {

namespace {

std::string WriteReason(int err) { return std::string("cannot write file: ") + std::strerror(err); }

[[noreturn]] void ThrowCreate(const std::string& name, int err) {
  throw EFileError("Cannot create file \"" + name + "\". " + std::strerror(err), name, err);
}

std::string Folder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::atomic<bool> gFlushToDisk{true};

}  // namespace

void TSafeFileWriter::SetFlushToDisk(bool flush) { gFlushToDisk = flush; }
bool TSafeFileWriter::FlushToDisk() { return gFlushToDisk; }

TSafeFileWriter::TSafeFileWriter(const std::string& target) : m_target(target) {
  if (target.empty() || target.back() == '/') ThrowCreate(target, EISDIR);
  // Saving through a symbolic link replaces the file it points to, not the
  // link itself.
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved)) m_target = resolved;
  }
  bool exists = false;
  mode_t mode = 0;
  if (::stat(m_target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) ThrowCreate(target, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    // A file the user may not overwrite stays as it is.
    if (::access(m_target.c_str(), W_OK) != 0) ThrowCreate(target, errno);
    exists = true;
    mode = st.st_mode & 07777;
  }
  if (!exists) {
    // New files get the usual permissions (0666 less the umask), as a
    // plain create would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // First choice: an anonymous file in the target's folder (same file
  // system, so the rename is atomic). It is named through /proc at Commit.
  int fd = -1;
#ifdef O_TMPFILE
  if (::access("/proc/self/fd", X_OK) == 0) {
    do {
      fd = ::open(Folder(m_target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    // Any other failure (a missing folder, no permission) is reported as
    // the named file's creation reports it.
    if (fd >= 0) m_anonymous = true;
  }
#endif
  if (fd < 0) {
    // The temporary file is hidden beside the target; a name too long for
    // that gets a short one.
    auto makeTemp = [&](const std::string& pattern) {
      std::vector<char> buf(pattern.begin(), pattern.end());
      buf.push_back('\0');
      const int made = ::mkostemp(buf.data(), O_CLOEXEC);
      if (made >= 0) m_temp = buf.data();
      return made;
    };
    fd = makeTemp(Folder(m_target) + "/." + BaseName(m_target) + ".XXXXXX");
    if (fd < 0 && errno == ENAMETOOLONG) fd = makeTemp(Folder(m_target) + "/.snapvane-save.XXXXXX");
    if (fd < 0) ThrowCreate(target, errno);
  }
  (void)::fchmod(fd, mode);
  m_stream = std::make_unique<TFileStream>(fd, m_anonymous ? m_target : m_temp);
}

std::string TSafeFileWriter::WriteFailure() const {
  const int err = m_stream ? m_stream->WriteError() : 0;
  return err ? WriteReason(err) : std::string();
}

bool TSafeFileWriter::LinkAnonymous(int& err) {
  // The complete file gets a hidden name beside the target, then the
  // rename puts it in place; the moment between the two is all that a kill
  // could leave behind.
  const std::string from = "/proc/self/fd/" + std::to_string(m_stream->Handle());
  const std::string stem = Folder(m_target) + "/." + BaseName(m_target) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    if (name.size() > PATH_MAX - 1 || BaseName(name).size() > NAME_MAX)
      name =
          Folder(m_target) + "/.snapvane-save." + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      m_temp = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  err = errno;
  return false;
}

TSafeFileWriter::~TSafeFileWriter() {
  if (!m_done) Discard();
}

TStream& TSafeFileWriter::Stream() { return *m_stream; }

bool TSafeFileWriter::Commit(std::string& reason) {
  if (m_done) return false;
  bool ok = gFlushToDisk ? m_stream->Sync() : m_stream->Flush();
  int err = ok ? 0 : errno;
  // Data the file refused on the way (written through, not buffered) makes
  // the file incomplete: it never replaces the target.
  if (ok && m_stream->WriteError() != 0) {
    ok = false;
    err = m_stream->WriteError();
  }
  if (ok && m_anonymous) ok = LinkAnonymous(err);
  if (!m_stream->Close() && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(m_temp.c_str(), m_target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    reason = WriteReason(err);
    Discard();
    return false;
  }
  m_done = true;
  return true;
}

void TSafeFileWriter::Discard() {
  if (m_done) return;
  m_done = true;
  if (m_stream) m_stream->Close();
  if (!m_temp.empty()) ::unlink(m_temp.c_str());
}

}  // namespace snapvane
