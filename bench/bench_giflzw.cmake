# SPDX-License-Identifier: GPL-3.0-or-later
# giflib is the peer of this benchmark only.
find_package(GIF REQUIRED)
target_link_libraries(bench_giflzw PRIVATE GIF::GIF)
