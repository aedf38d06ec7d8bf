// The shipped programs' terminate handler. The C++ runtime's default one prints
// the name of the exception that ended the program, and for that it links the
// whole name demangler, and the printf family it writes with, into a program
// that never reaches it: WinMain and wmain trap every exception
// and report it in Spanish. Should terminate be reached anyway (an exception
// from a destructor during unwinding, or one thrown past noexcept), the program
// ends as the default handler ends it, by abort, without the English line on a
// console nobody reads.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

// Defining the runtime's own handler, rather than calling std::set_terminate at
// start-up, is what keeps the default one out of the link: nothing refers to
// the library's copy any more.
void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
