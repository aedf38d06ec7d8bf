# Small shipped programs, Windows build only (included from the top-level
# CMakeLists.txt once every target exists).
#
# The programs are static, single-file and import system DLLs only, so every
# byte of the C++ runtime they use is inside them. What this keeps out, and
# what each step saved on the stripped programs, is in bench/README.md;
# tests/release/check_size.py keeps them under their limits.
#   - Release builds of the programs and the libraries they are made of are
#     optimised for size (-Os): -O3 inlines std::wstring's members into every
#     caller.
#   - Every function and datum in a section of its own, and the linker drops
#     the ones nothing refers to.
#   - A terminate handler of the programs' own (src/runtime/QuietTerminate.cpp):
#     the default one links the C++ name demangler and the printf family.
# Link-time optimisation is not used: Debian's i686 GCC 12 stops with an
# internal compiler error on ConnectionStore.cpp under -flto.
if(NOT WIN32)
  return()
endif()

# Code that goes into a shipped program: optimised for size in Release.
function(vekdns_small_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Os> -ffunction-sections -fdata-sections)
endfunction()

# A program linked small: its own code as above, unreferenced sections dropped,
# and the quiet terminate handler in place of the runtime's.
function(vekdns_small_binary target)
  vekdns_small_code(${target})
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/runtime/QuietTerminate.cpp)
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
endfunction()

foreach(library vekstore veksettings vekworkflow vekui vekcli)
  vekdns_small_code(${library})
endforeach()
vekdns_small_binary(VekDns)
vekdns_small_binary(VekDnsCmd)
