// A program that does nothing but wait, until it is ended or a minute has
// passed: copied into a test's VEK folder as Vek.exe, it is VEK left open.
#include <windows.h>

int main() {
  Sleep(60000);
  return 0;
}
