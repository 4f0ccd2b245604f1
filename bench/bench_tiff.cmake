# libtiff is the peer of this benchmark only.
find_package(TIFF REQUIRED)
target_link_libraries(bench_tiff PRIVATE TIFF::TIFF)
