# Small shipped programs, Windows build only (included by the top-level
# CMakeLists.txt before any target is made; vekdns_small_program does its work
# once every target exists).
#
# The programs are static, single-file and import system DLLs only, so every
# byte of the C++ runtime they use is inside them. What this keeps out is
# below; how much each step kept out is in bench/README.md, and
# tests/release/check_size.py keeps the programs under their limits.
#
# Only the two shipped programs (and the benchmark built as one) are made this
# way. Each links small twins of the project's libraries, the same sources
# compiled with these flags, and the libraries themselves stay as any other
# code: the test programs link them as they link anything, with no link-time
# optimisation data to step around.
#   - Release builds of the programs and what they are made of are optimised
#     for size (-Os): -O3 inlines std::wstring's members into every caller.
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
#     the library's whole std::string and std::wstring, whose unused members
#     the linker cannot drop (.eh_frame refers to them). A failed assertion
#     aborts without printing (src/runtime/QuietAssertions.h).
#   - Link-time optimisation of each shipped program as one whole
#     (-flto -flto-partition=none): what is only called once is folded into its
#     caller, what is never called goes, across object files, which the
#     per-object .eh_frame otherwise keeps alive. Debian's i686 GCC 12 stops
#     with an internal compiler error in binds_to_current_def_p when it splits
#     the console program into partitions, hence one partition. The objects are
#     fat (-ffat-lto-objects): the twins' archives also hold ordinary code,
#     which ar indexes whether or not it has the LTO plugin.
#   - No run-time type information (-fno-rtti): the programs use neither
#     dynamic_cast nor typeid, and the compiler still writes the type data that
#     catching an exception by its type needs.
# Other flags were tried and left out (bench/README.md says which).
if(NOT WIN32)
  return()
endif()

# Code that goes into a shipped program: optimised for size in Release.
function(vekdns_small_code target)
  target_compile_options(${target} PRIVATE
    "$<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:C,CXX>>:-Os>"
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections;-fdata-sections>"
    "$<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:C,CXX>>:-flto;-ffat-lto-objects>"
    "$<$<COMPILE_LANGUAGE:CXX>:-fno-rtti;-D_GLIBCXX_ASSERTIONS;SHELL:-include \"${PROJECT_SOURCE_DIR}/src/runtime/QuietAssertions.h\">")
endfunction()

# The small twin of one of the project's libraries: the same sources, include
# folders, definitions, options and libraries, compiled as vekdns_small_code
# says, linked to the twins of the project's libraries it links. Made once,
# for every program that needs it.
function(vekdns_small_twin library)
  if(TARGET ${library}_small)
    return()
  endif()
  get_target_property(folder ${library} SOURCE_DIR)
  get_target_property(sources ${library} SOURCES)
  set(twin_sources "")
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      # A source chosen by a generator expression, relative to the library's folder.
      list(APPEND twin_sources "$<$<BOOL:${source}>:$<PATH:ABSOLUTE_PATH,${source},${folder}>>")
    elseif(IS_ABSOLUTE "${source}")
      list(APPEND twin_sources "${source}")
    else()
      list(APPEND twin_sources "${folder}/${source}")
    endif()
  endforeach()
  add_library(${library}_small STATIC EXCLUDE_FROM_ALL ${twin_sources})
  foreach(property IN ITEMS INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS
                            INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(value ${library} ${property})
    if(value)
      set_property(TARGET ${library}_small PROPERTY ${property} "${value}")
    endif()
  endforeach()
  vekdns_small_twin_links(${library} links)
  target_link_libraries(${library}_small PUBLIC ${links})
  vekdns_small_code(${library}_small)
endfunction()

# `target`'s own libraries with each of the project's static libraries
# replaced by its small twin, in `out`.
function(vekdns_small_twin_links target out)
  get_target_property(links ${target} LINK_LIBRARIES)
  set(twin_links "")
  foreach(link IN LISTS links)
    if(TARGET ${link})
      get_target_property(type ${link} TYPE)
      get_target_property(folder ${link} SOURCE_DIR)
      string(FIND "${folder}/" "${PROJECT_SOURCE_DIR}/src/" at)
      if(type STREQUAL "STATIC_LIBRARY" AND at EQUAL 0)
        vekdns_small_twin(${link})
        set(link ${link}_small)
      endif()
    endif()
    list(APPEND twin_links ${link})
  endforeach()
  set(${out} "${twin_links}" PARENT_SCOPE)
endfunction()

function(vekdns_make_small target)
  vekdns_small_code(${target})
  vekdns_small_twin_links(${target} links)
  set_property(TARGET ${target} PROPERTY LINK_LIBRARIES "${links}")
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/runtime/QuietTerminate.cpp
                                   ${PROJECT_SOURCE_DIR}/src/runtime/LibraryThrows.cpp)
  target_link_options(${target} PRIVATE -Wl,--gc-sections
                      "$<$<CONFIG:Release>:-fuse-linker-plugin;-flto;-flto-partition=none>")
endfunction()

# A shipped program (or a benchmark built as one) made small: its own code as
# vekdns_small_code says, linked to small twins of the project's libraries
# instead of the libraries themselves, unreferenced sections dropped, and the
# quiet terminate handler and library throws in place of the runtime's. The
# libraries themselves, and every test program that links them, are built as
# any other code. Done once every target exists, at the end of the top folder.
function(vekdns_small_program target)
  # A deferred call's arguments are read when it runs: the name is written in now.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL vekdns_make_small [[${target}]])")
endfunction()
