# SPDX-License-Identifier: GPL-3.0-or-later
# The screen grab lives in the X11 library of src/platform (built with the GUI).
if(TARGET snapvane_x11grab)
  target_link_libraries(bench_capture PRIVATE snapvane_x11grab)
  target_compile_definitions(bench_capture PRIVATE SNAPVANE_BENCH_X11GRAB)
endif()
