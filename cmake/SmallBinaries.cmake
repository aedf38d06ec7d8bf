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
#   - The C++ library's throws of the programs' own (src/runtime/LibraryThrows.cpp):
#     the library's construct <stdexcept> types, whose old-ABI string class
#     comes in whole with them.
#   - The library's assertions on (_GLIBCXX_ASSERTIONS): bounds and
#     precondition checks in std::string, std::vector and the rest, which end
#     the program (abort) instead of reading or writing past an end. With them
#     on, libstdc++ also stops declaring its std::string instantiations
#     extern, so each program gets the members it calls and no more, instead of
#     the library's whole std::string and std::wstring (68 KB: the linker
#     cannot drop their unused members, which .eh_frame refers to). A failed
#     assertion aborts without printing (src/runtime/QuietAssertions.h).
#   - Link-time optimisation of each shipped program as one whole
#     (-flto -flto-partition=none): what is only called once is folded into its
#     caller, what is never called goes, across object files, which the
#     per-object .eh_frame otherwise keeps alive. Debian's i686 GCC 12 stops
#     with an internal compiler error in binds_to_current_def_p when it splits
#     the console program into partitions, hence one partition. The objects are
#     fat (-ffat-lto-objects), so the test programs, linked without -flto, use
#     the ordinary code of the same objects.
#   - No run-time type information (-fno-rtti): the programs use neither
#     dynamic_cast nor typeid, and the compiler still writes the type data that
#     catching an exception by its type needs.
# Other flags tried (-fno-asynchronous-unwind-tables, -fno-threadsafe-statics,
# -fmerge-all-constants, inlining limits) save under 2 KB together.
if(NOT WIN32)
  return()
endif()

# Code that goes into a shipped program: optimised for size in Release.
function(vekdns_small_code target)
  target_compile_options(${target} PRIVATE
    "$<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:C,CXX>>:-Os>"
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections;-fdata-sections>"
    "$<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:C,CXX>>:-flto;-ffat-lto-objects>"
    "$<$<COMPILE_LANGUAGE:CXX>:-fno-rtti;-D_GLIBCXX_ASSERTIONS;SHELL:-include ${PROJECT_SOURCE_DIR}/src/runtime/QuietAssertions.h>")
endfunction()

# A program linked small: its own code as above, unreferenced sections dropped,
# and the quiet terminate handler in place of the runtime's.
function(vekdns_small_binary target)
  vekdns_small_code(${target})
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/runtime/QuietTerminate.cpp
                                   ${PROJECT_SOURCE_DIR}/src/runtime/LibraryThrows.cpp)
  target_link_options(${target} PRIVATE -Wl,--gc-sections
                      "$<$<CONFIG:Release>:-fuse-linker-plugin;-flto;-flto-partition=none>")
endfunction()

foreach(library vekwin32 vekplatform vekstore veksettings vekworkflow vekui vekcli)
  vekdns_small_code(${library})
endforeach()
vekdns_small_binary(VekDns)
vekdns_small_binary(VekDnsCmd)
