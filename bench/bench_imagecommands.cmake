# SPDX-License-Identifier: GPL-3.0-or-later
# The interactive path runs the real main window: the Qt shell's library.
# Without the shell (no GUI build) the program is not built.
if(TARGET snapvane_app)
  target_link_libraries(bench_imagecommands PRIVATE snapvane_app Qt6::Test)
else()
  set_target_properties(bench_imagecommands PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
