// SPDX-License-Identifier: GPL-3.0-or-later
// The mouse of the Wayland test desktop: makes a virtual pointer device in
// the compositor and plays the actions given on the command line with it,
// as a user's mouse would:
//
//   snapvane_wl_pointer [ACTION...]
//     move X Y        put the pointer at output pixel (X, Y)
//     press [B]       press button B (left, right or middle; default left)
//     release [B]     release it
//     drag X1 Y1 X2 Y2  move to (X1, Y1), press left, move to (X2, Y2) in
//                     steps, release
//     sleep MS        wait MS milliseconds
//
// Positions are absolute over the first output (its mode's size). Every
// action is flushed and acknowledged by the compositor before the next, and
// actions are 30 ms apart so that a client sees them as separate events.
// A headless compositor with no input devices offers no pointer until one
// exists, so the tool waits 300 ms after making the device before the first
// action, for clients to take up the seat's new pointer.
#define _POSIX_C_SOURCE 200809L
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "virtual-pointer-unstable-v1-client-protocol.h"

static struct wl_seat* seat;
static struct wl_output* output;
static struct zwlr_virtual_pointer_manager_v1* manager;
static int width, height;

static void output_mode(void* data, struct wl_output* o, uint32_t flags, int32_t w, int32_t h,
                        int32_t refresh) {
  (void)data, (void)o, (void)refresh;
  if (flags & WL_OUTPUT_MODE_CURRENT) {
    width = w;
    height = h;
  }
}
static void output_geometry(void* data, struct wl_output* o, int32_t x, int32_t y, int32_t pw, int32_t ph,
                            int32_t subpixel, const char* make, const char* model, int32_t transform) {
  (void)data, (void)o, (void)x, (void)y, (void)pw, (void)ph, (void)subpixel, (void)make, (void)model,
      (void)transform;
}
static void output_done(void* data, struct wl_output* o) { (void)data, (void)o; }
static void output_scale(void* data, struct wl_output* o, int32_t factor) {
  (void)data, (void)o, (void)factor;
}
static const struct wl_output_listener output_listener = {
    .geometry = output_geometry, .mode = output_mode, .done = output_done, .scale = output_scale};

static void global_add(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
  (void)data, (void)version;
  if (strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  } else if (strcmp(interface, wl_output_interface.name) == 0 && !output) {
    output = wl_registry_bind(registry, name, &wl_output_interface, 2);
    wl_output_add_listener(output, &output_listener, NULL);
  } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  }
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {.global = global_add,
                                                              .global_remove = global_remove};

static void pause_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

static uint32_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

static struct wl_display* display;
static struct zwlr_virtual_pointer_v1* pointer;

static int sync_step(void) {
  if (wl_display_roundtrip(display) < 0) {
    fprintf(stderr, "snapvane_wl_pointer: the compositor went away\n");
    return -1;
  }
  pause_ms(30);
  return 0;
}

static int move_to(long x, long y) {
  if (x < 0 || y < 0 || x >= width || y >= height) {
    fprintf(stderr, "snapvane_wl_pointer: %ld,%ld is outside the %dx%d output\n", x, y, width, height);
    return -1;
  }
  zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), (uint32_t)x, (uint32_t)y, (uint32_t)width,
                                          (uint32_t)height);
  zwlr_virtual_pointer_v1_frame(pointer);
  return sync_step();
}

static int button(uint32_t code, int down) {
  zwlr_virtual_pointer_v1_button(pointer, now_ms(), code,
                                 down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(pointer);
  return sync_step();
}

static int parse_long(const char* s, long* out) {
  char* end = NULL;
  *out = strtol(s, &end, 10);
  return s[0] != '\0' && *end == '\0' ? 0 : -1;
}

static int button_code(const char* name, uint32_t* code) {
  if (strcmp(name, "left") == 0)
    *code = BTN_LEFT;
  else if (strcmp(name, "right") == 0)
    *code = BTN_RIGHT;
  else if (strcmp(name, "middle") == 0)
    *code = BTN_MIDDLE;
  else
    return -1;
  return 0;
}

static int usage(void) {
  fprintf(
      stderr,
      "usage: snapvane_wl_pointer [move X Y | press [B] | release [B] | drag X1 Y1 X2 Y2 | sleep MS]...\n");
  return 2;
}

int main(int argc, char** argv) {
  display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "snapvane_wl_pointer: no Wayland display (WAYLAND_DISPLAY)\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  wl_display_roundtrip(display);
  if (!manager || !output || width <= 0 || height <= 0) {
    fprintf(stderr, "snapvane_wl_pointer: the compositor offers no virtual pointer or no output\n");
    return 1;
  }
  pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
  wl_display_roundtrip(display);
  pause_ms(300);
  int rc = 0;
  for (int i = 1; i < argc && rc == 0; ++i) {
    const char* a = argv[i];
    long v[4];
    uint32_t code = BTN_LEFT;
    if (strcmp(a, "move") == 0 && i + 2 < argc && parse_long(argv[i + 1], &v[0]) == 0 &&
        parse_long(argv[i + 2], &v[1]) == 0) {
      rc = move_to(v[0], v[1]);
      i += 2;
    } else if (strcmp(a, "press") == 0 || strcmp(a, "release") == 0) {
      if (i + 1 < argc && button_code(argv[i + 1], &code) == 0) ++i;
      rc = button(code, a[0] == 'p');
    } else if (strcmp(a, "drag") == 0 && i + 4 < argc && parse_long(argv[i + 1], &v[0]) == 0 &&
               parse_long(argv[i + 2], &v[1]) == 0 && parse_long(argv[i + 3], &v[2]) == 0 &&
               parse_long(argv[i + 4], &v[3]) == 0) {
      rc = move_to(v[0], v[1]);
      if (rc == 0) rc = button(BTN_LEFT, 1);
      for (int step = 1; step <= 4 && rc == 0; ++step) {
        rc = move_to(v[0] + (v[2] - v[0]) * step / 4, v[1] + (v[3] - v[1]) * step / 4);
      }
      if (rc == 0) rc = button(BTN_LEFT, 0);
      i += 4;
    } else if (strcmp(a, "sleep") == 0 && i + 1 < argc && parse_long(argv[i + 1], &v[0]) == 0 && v[0] >= 0) {
      pause_ms(v[0]);
      ++i;
    } else {
      rc = usage();
    }
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwlr_virtual_pointer_manager_v1_destroy(manager);
  wl_output_destroy(output);
  if (seat) wl_seat_destroy(seat);
  wl_registry_destroy(registry);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return rc;
}
