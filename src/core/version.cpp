/*
 * Exposes the build's version number and version string through C entry points.
 */
#include "lumo/lumo_version.h"

extern "C" unsigned lumo_version(void) { return LUMO_VERSION; }
extern "C" const char* lumo_version_string(void) { return LUMO_VERSION_STRING; }
