// Shared libraries that the editor must pass over: no InitProc, or one that returns none.
#include "plugins/plugin.h"

#ifdef TEST_PLUGIN_declines
extern "C" __attribute__((visibility("default"))) TPlugIn* InitProc(PlugInContext*) { return nullptr; }
#else
extern "C" __attribute__((visibility("default"))) int SomethingElse() { return 1; }
#endif
