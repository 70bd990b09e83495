/*
 * Returns the version as a string literal, which callers must not free.
 */
#include "dvdmake/DVDMakeVersion.h"

const char *dvdmake_version() { return "0.1"; }
