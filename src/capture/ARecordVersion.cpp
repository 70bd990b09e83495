/*
 * Gives the version as a string literal, so the pointer stays valid for the whole run and must not
 * be freed.
 */
#include "capture/ARecordVersion.h"

const char *arecord_version() { return "0.1"; }
