/*
 * Supplies the version as a literal with static storage; callers never free it.
 */
#include "media/LMVersion.h"

const char *lm_version() { return "0.1"; }
