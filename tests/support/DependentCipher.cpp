// Linked into a whole stand-in VEK.dll, makes it need vekdep.dll: without that
// library found, VEK.dll does not load.
extern "C" __declspec(dllimport) int VekDependencyPresent();

namespace {
[[maybe_unused]] const int kDependencyPresent = VekDependencyPresent();
}
