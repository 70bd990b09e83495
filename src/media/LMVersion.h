// The media engine's version text.
#pragma once

const char *lm_version();
