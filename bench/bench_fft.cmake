# SPDX-License-Identifier: GPL-3.0-or-later
# FFTW (single and double precision) is the peer of bench_fft; it is linked
# into this benchmark only, never into Snapvane's libraries.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNAPVANE_FFTW REQUIRED IMPORTED_TARGET fftw3 fftw3f)
target_link_libraries(bench_fft PRIVATE PkgConfig::SNAPVANE_FFTW)
