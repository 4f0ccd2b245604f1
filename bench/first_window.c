// SPDX-License-Identifier: GPL-3.0-or-later
/* Start-up timer for bench/startup_vs_peers.sh: starts a program and
 * measures the milliseconds from just before it was started until the X
 * server first holds a viewable window of that process with a non-empty
 * name - the test "xdotool search --onlyvisible --pid PID --name ." makes,
 * polled every half millisecond without starting a process per poll. Then
 * it lets the program settle for a second, reads its resident memory, and
 * ends it (SIGTERM, SIGKILL after three seconds).
 *   first_window PROGRAM [ARGS...]
 * Prints "MILLISECONDS RSS_KIB"; exits 1 when the program ends, or twenty
 * seconds pass, without such a window. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), NULL);
  xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
  free(r);
  return a;
}

static xcb_atom_t kPid, kNetName, kUtf8;

/* Non-empty _NET_WM_NAME or WM_NAME. */
static int HasName(xcb_connection_t* c, xcb_window_t w) {
  xcb_get_property_cookie_t a = xcb_get_property(c, 0, w, kNetName, kUtf8, 0, 1);
  xcb_get_property_cookie_t b = xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1);
  xcb_get_property_reply_t* ra = xcb_get_property_reply(c, a, NULL);
  xcb_get_property_reply_t* rb = xcb_get_property_reply(c, b, NULL);
  int named = (ra && xcb_get_property_value_length(ra) > 0) || (rb && xcb_get_property_value_length(rb) > 0);
  free(ra);
  free(rb);
  return named;
}

/* Depth-first over the window tree, as xdotool's search walks it. */
static int Search(xcb_connection_t* c, xcb_window_t w, uint32_t pid) {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), NULL);
  if (!tree) return 0;
  int n = xcb_query_tree_children_length(tree);
  xcb_window_t* kids = xcb_query_tree_children(tree);
  /* Ask for every child's pid and state at once, then read the answers. */
  xcb_get_property_cookie_t* pc = calloc((size_t)n + 1, sizeof *pc);
  xcb_get_window_attributes_cookie_t* ac = calloc((size_t)n + 1, sizeof *ac);
  for (int i = 0; i < n; ++i) {
    pc[i] = xcb_get_property(c, 0, kids[i], kPid, XCB_ATOM_CARDINAL, 0, 1);
    ac[i] = xcb_get_window_attributes(c, kids[i]);
  }
  int found = 0;
  for (int i = 0; i < n; ++i) {
    xcb_get_property_reply_t* p = xcb_get_property_reply(c, pc[i], NULL);
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, ac[i], NULL);
    if (!found && p && a && xcb_get_property_value_length(p) == 4 &&
        *(uint32_t*)xcb_get_property_value(p) == pid && a->map_state == XCB_MAP_STATE_VIEWABLE &&
        HasName(c, kids[i]))
      found = 1;
    free(p);
    free(a);
  }
  for (int i = 0; i < n && !found; ++i) found = Search(c, kids[i], pid);
  free(pc);
  free(ac);
  free(tree);
  return found;
}

static long RssKib(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "VmRSS: %ld", &kib) == 1) break;
  fclose(f);
  return kib;
}

static void End(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 3000; ++i) {
    if (waitpid(pid, NULL, WNOHANG) == pid) return;
    usleep(1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, NULL, 0);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  kPid = Atom(c, "_NET_WM_PID");
  kNetName = Atom(c, "_NET_WM_NAME");
  kUtf8 = Atom(c, "UTF8_STRING");

  const double t0 = Now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  if (pid < 0) return 2;
  for (;;) {
    if (Search(c, root, (uint32_t)pid)) break;
    if (waitpid(pid, NULL, WNOHANG) == pid) {
      fprintf(stderr, "process ended without a window: %s\n", argv[1]);
      return 1;
    }
    if (Now() - t0 > 20000) {
      fprintf(stderr, "no window from %s\n", argv[1]);
      End(pid);
      return 1;
    }
    usleep(500);
  }
  const double ms = Now() - t0;
  usleep(1000000); /* let it settle before reading its memory */
  const long kib = RssKib(pid);
  End(pid);
  printf("%.0f %ld\n", ms, kib);
  return 0;
}
