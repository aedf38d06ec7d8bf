// standin_call ENTRY SOURCE DESTINATION CALLS: calls the stand-in's entry
// ("decrypt" or "encrypt") CALLS times from SOURCE to DESTINATION under the test
// key, in a process of its own, so that the stand-in's kill switch can end it.
// Ends with 0 when every call returned.
#include <cstdlib>
#include <string>

#include "Fixtures.h"
#include "StandInCipher.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const auto entry = std::string(argv[1]) == "decrypt" ? standin::DecryptFileEntry : standin::EncryptFileEntry;
  for (int i = 0, calls = std::atoi(argv[4]); i < calls; ++i) entry(argv[2], argv[3], vektest::kTestKey);
  return 0;
}
