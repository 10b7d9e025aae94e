#include "startup/registerengine.h"

// The whole engine: every folder's registration.
#define PLINDORIA_LINKS_ALL 1
#include "startup/registerfolders.h"

void RegisterEngine() { RegisterLinkedFolders(); }
