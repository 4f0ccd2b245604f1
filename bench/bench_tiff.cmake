# SPDX-License-Identifier: GPL-3.0-or-later
# libtiff is the peer of this benchmark only.
find_package(TIFF REQUIRED)
target_link_libraries(bench_tiff PRIVATE TIFF::TIFF)
