// The capture library's version text.
#pragma once

const char *arecord_version();
