// The C++ library's own throws, for the shipped programs only.
//
// std::string and the other containers throw through these functions. The
// library's copies throw std::length_error, std::out_of_range and the rest of
// <stdexcept>, whose message member is a reference-counted string of the old
// ABI: constructing one links that whole second string class and what it
// needs into the static programs. Nothing in VekDns catches those
// types: the store, the window and the console program trap StoreFailure,
// std::bad_alloc and then everything else (catch (...)), which they report as
// an unexpected failure. So the <stdexcept> family is thrown here as one
// exception of the programs' own, derived from std::exception, with the
// library's text as what(); the exceptions that carry no text are thrown as
// the library throws them. Every function of the library's set is defined here:
// were one missing, the linker would take the library's copy of the whole set
// and stop on the duplicates, rather than mix the two.
#include <cstdlib>
#include <exception>
#include <new>
#include <typeinfo>

namespace {

class LibraryFailure : public std::exception {
 public:
  explicit LibraryFailure(const char* text) noexcept : text_(text != nullptr ? text : "") {}
  const char* what() const noexcept override { return text_; }

 private:
  const char* text_;  // the library passes string literals
};

[[noreturn]] void Throw(const char* text) { throw LibraryFailure(text); }

}  // namespace

namespace std {

void __throw_bad_exception() { throw bad_exception(); }
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_logic_error(const char* text) { Throw(text); }
void __throw_domain_error(const char* text) { Throw(text); }
void __throw_invalid_argument(const char* text) { Throw(text); }
void __throw_length_error(const char* text) { Throw(text); }
void __throw_out_of_range(const char* text) { Throw(text); }
// The format's arguments (positions and sizes) are left out of the text.
void __throw_out_of_range_fmt(const char* format, ...) { Throw(format); }
void __throw_runtime_error(const char* text) { Throw(text); }
void __throw_range_error(const char* text) { Throw(text); }
void __throw_overflow_error(const char* text) { Throw(text); }
void __throw_underflow_error(const char* text) { Throw(text); }

// A failed assertion of the library (_GLIBCXX_ASSERTIONS, set for the shipped
// programs by cmake/SmallBinaries.cmake): a bug of the program, caught before
// it reads or writes past an end. The library's copy prints the function's
// name through the name demangler; this one ends the program as that one
// does, by abort.
void __glibcxx_assert_fail(const char*, int, const char*, const char*) noexcept { std::abort(); }

}  // namespace std
