# Every Windows binary imports Windows system DLLs only: the GCC, C++ and
# winpthread runtimes are linked in, so there are no libgcc, libstdc++ or
# winpthread DLLs to ship (tests/release checks the imports). Included by the
# Windows build before any target is made.
add_link_options(-static -static-libgcc -static-libstdc++)
