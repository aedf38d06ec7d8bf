#pragma once
// Read before anything else in the shipped programs' code (-include, set by
// cmake/SmallBinaries.cmake), which builds with the library's assertions on
// (_GLIBCXX_ASSERTIONS). The library's failed assertion reports the file, the
// line, the function's full name and the condition: text in every program
// that nobody sees, since a program with no console shows none of it and the
// console program's users need the exit code, not a template's name.
// Here a failed assertion ends the program at once, by abort, as the library
// does when it is configured not to report.
#include <bits/c++config.h>

#undef __glibcxx_assert_impl
#define __glibcxx_assert_impl(condition)         \
  if (__builtin_expect(!bool(condition), false)) { \
    __glibcxx_constexpr_assert(false);           \
    __builtin_abort();                           \
  }
