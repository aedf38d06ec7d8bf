# Debian ships mingw-w64 in two thread models. The win32 one's GCC 12 has no
# std::mutex or std::condition_variable, which GoogleTest needs:
# cmake/gtest-win32-threads.h supplies them. Sets VEKDNS_MINGW_THREAD_MODEL to
# what the compiler reports (win32, posix, ...).
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -v
                ERROR_VARIABLE vekdns_compiler_about OUTPUT_QUIET RESULT_VARIABLE vekdns_compiler_status)
if(vekdns_compiler_status EQUAL 0 AND vekdns_compiler_about MATCHES "Thread model: ([A-Za-z0-9_]+)")
  set(VEKDNS_MINGW_THREAD_MODEL "${CMAKE_MATCH_1}")
else()
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} -v does not say its thread model")
endif()
message(STATUS "mingw-w64 thread model: ${VEKDNS_MINGW_THREAD_MODEL}")
