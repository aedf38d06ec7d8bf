// vekdep.dll: a library of its own that a VEK.dll of the tests needs, as a real
// VEK.dll may need libraries that come with it in its folder.
extern "C" __declspec(dllexport) int VekDependencyPresent() { return 1; }
