# libsoxr for the soxr-based resamplers.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
target_link_libraries(dsp PUBLIC PkgConfig::SOXR)
