/*
 * Returns the application's version as a string literal, valid for the whole run.
 */
#include "export/StudioVersion.h"

const char *studio_version() { return "0.1"; }
