// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/x11clipholder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

// Hands clipboard data to a detached process that owns the X11 CLIPBOARD selection and serves it.
// StartClipboardHolder spawns the executable with two pipes, writes the payload to one, reaps the
// first process and reads a line from the other: "1", or "0" and a reason. On the far side
// RunClipboardHolder reads the payload, forks, and lets the child run ServeClipboard. There
// TSelectionServer must win the selection in Take() before Serve() answers requests; it refers to
// the caller's targets without copying them.
extern char** environ;

namespace snapvane {

namespace {

// xcb allocates replies and events with malloc, so they are released with free, not delete.
template <class T>
struct TFreeReply {
  void operator()(T* p) const { std::free(p); }
};
template <class T>
using TReply = std::unique_ptr<T, TFreeReply<T>>;

// A pipe may take fewer bytes than offered, so the loop goes on from where the last write stopped.
// A call interrupted by a signal is repeated.
bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly size bytes; false at an early end or an error.
bool ReadAll(int fd, void* data, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(data);
  while (size) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// One header line, at most 255 bytes; false at the end of the stream.
bool ReadLine(int fd, std::string& line, bool& atEnd) {
  line.clear();
  atEnd = false;
  for (;;) {
    char c;
    // Read one byte at a time so that nothing beyond the newline is consumed: the next bytes are
    // the target's data, which ReadAll takes from the same descriptor.
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      // Only an end between two entries is a proper end of the list; a stream that stops inside a
      // header leaves atEnd false and counts as broken.
      atEnd = line.empty();
      return false;
    }
    if (n < 0) return false;
    if (c == '\n') return true;
    if (line.size() >= 255) return false;
    line.push_back(c);
  }
}

// Creates the atom if the server does not know it yet and waits for the reply; XCB_ATOM_NONE when
// there is none.
xcb_atom_t Intern(xcb_connection_t* conn, const char* name) {
  TReply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
      conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A transfer in INCR steps: the next piece goes when the requestor has
// deleted the property holding the previous one.
struct TIncr {
  xcb_atom_t type = XCB_ATOM_NONE;
  const std::vector<std::uint8_t>* data = nullptr;
  std::size_t offset = 0;
  bool done = false;  // the closing empty piece has been written
};

// Owns the selection through a small window of its own and answers other clients from one event
// loop. Large data is sent piecewise, with the state of each transfer kept in m_transfers, so
// several requestors can be served in turn.
class TSelectionServer {
 public:
  TSelectionServer(xcb_connection_t* conn, xcb_window_t root, const std::vector<TClipTarget>& targets)
      : m_conn(conn), m_root(root), m_targets(targets) {
    m_clipboard = Intern(conn, "CLIPBOARD");
    m_targetsAtom = Intern(conn, "TARGETS");
    m_timestamp = Intern(conn, "TIMESTAMP");
    m_incr = Intern(conn, "INCR");
    // Index i here matches index i of m_targets; Answer() relies on it to find the data of a
    // requested atom.
    for (const TClipTarget& t : targets) m_mimeAtoms.push_back(Intern(conn, t.mime.c_str()));
    // Pieces well under the largest request the server takes.
    const std::uint32_t maxRequest = xcb_get_maximum_request_length(conn) * 4u;
    // The server gives its limit in units of four bytes. A limit of 65535 units is 262140 bytes
    // and leaves pieces of 261116 after 1024 are kept back for the request itself; higher limits
    // are capped at 262144.
    m_chunk = std::min<std::size_t>(256 * 1024, maxRequest > 4096 ? maxRequest - 1024 : 3072);
  }

  // Creates the window, obtains a server time and claims CLIPBOARD with it. m_time is kept
  // afterwards, since Answer() compares requests with it and returns it for TIMESTAMP.
  bool Take(std::string& error) {
    m_window = xcb_generate_id(m_conn);
    // Without this mask the PropertyNotify that carries the time would not arrive and the loop
    // below would wait on.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    // The selection is taken with a real server time (ICCCM): a zero-length
    // append to our own window's property gives one in its PropertyNotify.
    const xcb_atom_t stamp = Intern(m_conn, "SNAPVANE_TIMESTAMP");
    xcb_change_property(m_conn, XCB_PROP_MODE_APPEND, m_window, stamp, XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(m_conn);
    for (;;) {
      std::unique_ptr<xcb_generic_event_t, TFreeReply<xcb_generic_event_t>> e(xcb_wait_for_event(m_conn));
      if (!e) {
        error = "the display connection ended";
        return false;
      }
      if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e.get());
        if (p->window == m_window && p->atom == stamp) {
          m_time = p->time;
          break;
        }
      }
    }
    xcb_set_selection_owner(m_conn, m_window, m_clipboard, m_time);
    // Setting the owner has no reply, and the server ignores a claim older than the last change of
    // owner. Asking who owns the selection now is the way to learn whether it worked.
    TReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(m_conn, xcb_get_selection_owner(m_conn, m_clipboard), nullptr));
    if (!owner || owner->owner != m_window) {
      error = "another client kept the clipboard";
      return false;
    }
    return true;
  }

  // Serves until the selection is taken away or the connection ends.
  void Serve() {
    for (;;) {
      std::unique_ptr<xcb_generic_event_t, TFreeReply<xcb_generic_event_t>> e(xcb_wait_for_event(m_conn));
      if (!e) return;
      // The top bit marks events sent by another client with SendEvent; masking it off treats them
      // like the server's own.
      switch (e->response_type & 0x7f) {
        case XCB_SELECTION_CLEAR: {
          const auto* c = reinterpret_cast<xcb_selection_clear_event_t*>(e.get());
          if (c->selection == m_clipboard && c->owner == m_window) return;
          break;
        }
        case XCB_SELECTION_REQUEST:
          Answer(*reinterpret_cast<xcb_selection_request_event_t*>(e.get()));
          break;
        case XCB_PROPERTY_NOTIFY:
          NextPiece(*reinterpret_cast<xcb_property_notify_event_t*>(e.get()));
          break;
        default:
          break;  // errors of a requestor gone meanwhile, and the rest
      }
      xcb_flush(m_conn);
    }
  }

 private:
  // Each request gets a SelectionNotify, refused ones too, because the requestor waits for it. The
  // property is written before the notice is sent, so the data is there when the requestor looks.
  void Answer(const xcb_selection_request_event_t& r) {
    // Obsolete requestors name no property: the target is the property.
    const xcb_atom_t property = r.property != XCB_ATOM_NONE ? r.property : r.target;
    bool served = false;
    // A request stamped before we took the selection was meant for an earlier owner and is
    // refused.
    if (r.selection == m_clipboard && (r.time == XCB_CURRENT_TIME || r.time >= m_time)) {
      if (r.target == m_targetsAtom) {
        std::vector<xcb_atom_t> list = {m_targetsAtom, m_timestamp};
        list.insert(list.end(), m_mimeAtoms.begin(), m_mimeAtoms.end());
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(list.size()), list.data());
        served = true;
      } else if (r.target == m_timestamp) {
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_INTEGER, 32, 1,
                            &m_time);
        served = true;
      } else {
        for (std::size_t i = 0; i < m_targets.size(); ++i) {
          if (r.target != m_mimeAtoms[i]) continue;
          served = Send(r.requestor, property, r.target, m_targets[i].data);
          break;
        }
      }
    }
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = r.time;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    // A property of None tells the requestor that the conversion was refused.
    n.property = served ? property : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    xcb_send_event(m_conn, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
  }

  // Data up to m_chunk bytes goes into the property at once. Anything longer only gets registered
  // here, and NextPiece() does the sending.
  bool Send(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
            const std::vector<std::uint8_t>& data) {
    if (data.size() <= m_chunk) {
      xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                          static_cast<std::uint32_t>(data.size()), data.data());
      return true;
    }
    // INCR: announce the size, then a piece each time the requestor has
    // deleted the property. Its property changes reach us from now on.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Event masks are kept per client, so this does not change what the requestor itself receives
    // on its window.
    xcb_change_window_attributes(m_conn, requestor, XCB_CW_EVENT_MASK, &mask);
    // The property holds 32 bits, and INCR asks only for a lower bound of the size, so clamping is
    // allowed.
    const std::uint32_t size = static_cast<std::uint32_t>(std::min<std::size_t>(data.size(), UINT32_MAX));
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, requestor, property, m_incr, 32, 1, &size);
    // Keyed by window and property, so one requestor can have several transfers running. The entry
    // points at the data inside m_targets, which must therefore stay unchanged while Serve() runs.
    m_transfers[{requestor, property}] = TIncr{type, &data, 0, false};
    return true;
  }

  // Driven by deletions, the first being that of the INCR announcement. With pieces of 262144,
  // data of 600000 bytes goes out as 262144, 262144, 75712 and then 0 bytes; the deletion of the
  // empty piece removes the entry. Notices for properties without a transfer are ignored.
  void NextPiece(const xcb_property_notify_event_t& p) {
    if (p.state != XCB_PROPERTY_DELETE) return;
    auto it = m_transfers.find({p.window, p.atom});
    if (it == m_transfers.end()) return;
    TIncr& t = it->second;
    if (t.done) {
      m_transfers.erase(it);
      const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
      bool other = false;
      for (const auto& [key, value] : m_transfers) other = other || key.first == p.window;
      // The mask covers the whole window, so it is cleared only when no other transfer to the same
      // requestor still depends on its deletions.
      if (!other) xcb_change_window_attributes(m_conn, p.window, XCB_CW_EVENT_MASK, &none);
      return;
    }
    const std::size_t n = std::min(m_chunk, t.data->size() - t.offset);
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, p.window, p.atom, t.type, 8,
                        static_cast<std::uint32_t>(n), t.data->data() + t.offset);
    t.offset += n;
    // The empty piece that closes the transfer follows the last one.
    if (n == 0) t.done = true;
  }

  xcb_connection_t* m_conn;
  xcb_window_t m_root;
  const std::vector<TClipTarget>& m_targets;
  std::vector<xcb_atom_t> m_mimeAtoms;
  xcb_atom_t m_clipboard = XCB_ATOM_NONE, m_targetsAtom = XCB_ATOM_NONE, m_timestamp = XCB_ATOM_NONE,
             m_incr = XCB_ATOM_NONE;
  xcb_window_t m_window = 0;
  xcb_timestamp_t m_time = XCB_CURRENT_TIME;
  std::size_t m_chunk = 0;
  std::map<std::pair<xcb_window_t, xcb_atom_t>, TIncr> m_transfers;
};

}  // namespace

// Five bytes of PNG data become "image/png 5", a newline and the five bytes. An empty list writes
// nothing, which ReadClipPayload() refuses.
bool WriteClipPayload(int fd, const std::vector<TClipTarget>& targets) {
  for (const TClipTarget& t : targets) {
    const std::string head = t.mime + " " + std::to_string(t.data.size()) + "\n";
    if (!WriteAll(fd, head.data(), head.size()) || !WriteAll(fd, t.data.data(), t.data.size())) return false;
  }
  return true;
}

bool ReadClipPayload(int fd, std::vector<TClipTarget>& targets, std::string& error) {
  targets.clear();
  std::uint64_t total = 0;
  for (;;) {
    std::string line;
    bool atEnd = false;
    if (!ReadLine(fd, line, atEnd)) {
      if (atEnd) break;
      error = "broken clipboard hand-over";
      return false;
    }
    // Split at the last space, so the size is found even if the MIME part contains spaces itself.
    const std::size_t space = line.rfind(' ');
    // Both parts must be non-empty and the size at most 11 decimal digits, which fits 64 bits with
    // room to spare. A sign or a stray character is refused here, as strtoull would accept some of
    // them.
    if (space == std::string::npos || space == 0 || space + 1 == line.size() || line.size() - space > 12 ||
        !std::all_of(line.begin() + static_cast<long>(space) + 1, line.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
      error = "broken clipboard hand-over";
      return false;
    }
    const std::uint64_t size = std::strtoull(line.c_str() + space + 1, nullptr, 10);
    total += size;
    // Checked before the resize below, so an announced size over the limit is refused without
    // allocating memory for it. The sum cannot wrap, as it was within the limit before this entry.
    if (total > kMaxClipPayload) {
      error = "clipboard data too large";
      return false;
    }
    TClipTarget t;
    t.mime = line.substr(0, space);
    t.data.resize(static_cast<std::size_t>(size));
    if (!ReadAll(fd, t.data.data(), t.data.size())) {
      error = "broken clipboard hand-over";
      return false;
    }
    targets.push_back(std::move(t));
  }
  if (targets.empty()) {
    error = "nothing to put on the clipboard";
    return false;
  }
  return true;
}

// Blocks for as long as the selection is held. The result tells only whether the selection was
// taken: a connection that ends later still gives true.
bool ServeClipboard(const char* displayName, const std::vector<TClipTarget>& targets,
                    const std::function<void()>& ready, std::string& error) {
  int screenNumber = 0;
  xcb_connection_t* conn = xcb_connect(displayName, &screenNumber);
  if (!conn || xcb_connection_has_error(conn)) {
    if (conn) xcb_disconnect(conn);
    error = "cannot open the X display";
    return false;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; i < screenNumber && it.rem > 1; ++i) xcb_screen_next(&it);
  bool ok = false;
  {
    TSelectionServer server(conn, it.data->root, targets);
    ok = server.Take(error);
    if (ok) {
      // Requests that arrive while ready() runs wait on the connection until Serve() reads them.
      if (ready) ready();
      server.Serve();
    }
  }
  // Closing the connection also destroys the window, and with it any hold on the selection.
  xcb_disconnect(conn);
  return ok;
}

int RunClipboardHolder() {
  // Nothing of the starter's stays open here but the two pipes.
  closefrom(STDERR_FILENO + 1);
  std::vector<TClipTarget> targets;
  std::string error;
  // Read before the fork, since the starter writes the whole payload and then waits for this
  // process. A failure is kept and reported by the child, after detaching.
  const bool read = ReadClipPayload(STDIN_FILENO, targets, error);
  // Detach: the starter waits only for this first process, which ends
  // here; the second, in a session of its own, serves.
  const pid_t child = fork();
  if (child < 0) return 1;
  // _exit skips the exit handlers and stdio flushing that belong to the program as a whole.
  if (child > 0) _exit(0);
  setsid();
  signal(SIGHUP, SIG_IGN);
  // A starter that stopped waiting has closed its end of the answer pipe. With SIGPIPE ignored,
  // the report just fails and the holder goes on serving.
  signal(SIGPIPE, SIG_IGN);
  if (chdir("/") != 0) {
    // Staying in the starter's folder is harmless.
  }
  const int devNull = ::open("/dev/null", O_RDWR);
  if (devNull >= 0) {
    dup2(devNull, STDIN_FILENO);
    // If a standard descriptor was closed, open may have returned one of 0 to 2, which has to stay
    // open.
    if (devNull > STDERR_FILENO) ::close(devNull);
  }
  if (!read) {
    const std::string msg = "0" + error + "\n";
    WriteAll(STDOUT_FILENO, msg.data(), msg.size());
    return 1;
  }
  const bool served = ServeClipboard(
      nullptr, targets,
      [] {
        WriteAll(STDOUT_FILENO, "1\n", 2);
        // The starter reads to the end: nothing more comes on this pipe.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
          dup2(null, STDOUT_FILENO);
          ::close(null);
        }
      },
      error);
  if (!served) {
    const std::string msg = "0" + error + "\n";
    WriteAll(STDOUT_FILENO, msg.data(), msg.size());
    return 1;
  }
  return 0;
}

bool StartClipboardHolder(const std::string& exe, const std::vector<std::string>& args,
                          const std::vector<TClipTarget>& targets, int timeoutMs, std::string& error) {
  // Element 0 is the reading end and 1 the writing end: "in" carries the payload to the holder,
  // "out" its answer back.
  int in[2], out[2];
  // Close-on-exec keeps these descriptors out of the holder; the copies that dup2 makes on 0 and 1
  // do not inherit the flag.
  if (pipe2(in, O_CLOEXEC) != 0) {
    error = "cannot start the clipboard holder";
    return false;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    error = "cannot start the clipboard holder";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // Standard error goes nowhere: a holder must not keep a pipe of the
  // caller's (a shell's command substitution) open after the caller ends.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Returns the error number itself rather than setting errno, and takes exe as a path without
  // searching $PATH.
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  // The holder's two ends are closed here next. While we kept a copy of out[1], the read below
  // could not see the end of the stream if the holder died.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    error = "cannot start the clipboard holder " + exe + ": " + std::strerror(rc);
    return false;
  }
  // A holder that dies early must not kill us with SIGPIPE.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  // The signal setting is process-wide, so it is changed only around this write. Closing in[1]
  // afterwards is what marks the end of the list for the reader.
  const bool sent = WriteClipPayload(in[1], targets);
  sigaction(SIGPIPE, &old, nullptr);
  ::close(in[1]);
  // The first process ends as soon as it has read the data and detached.
  int status = 0;
  // Reaps the first process so that no zombie remains; the serving one is not our child.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::string answer;
  // The time limit starts here, so it covers the wait for the answer but not the hand-over before
  // it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Worked out anew on each round, so interrupted calls and partial answers do not extend the
    // wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    char buf[256];
    const ssize_t got = ::read(out[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    answer.append(buf, static_cast<std::size_t>(got));
    // The answer is a single line, so there is no need to wait for the pipe to close.
    if (answer.find('\n') != std::string::npos) break;
  }
  ::close(out[0]);
  if (!sent) {
    error = "the clipboard holder did not take the data";
    return false;
  }
  if (answer.rfind("1\n", 0) == 0) return true;
  if (!answer.empty() && answer[0] == '0') {
    // Drops the leading "0" and the newline: in "0cannot open the X display" the newline is at
    // index 26, so 25 characters are taken. Without a newline the count is larger than the string
    // and the rest is taken whole.
    error = "clipboard holder: " + answer.substr(1, answer.find('\n') - 1);
    return false;
  }
  error = "the clipboard holder did not take the clipboard in time";
  return false;
}

}  // namespace snapvane
