// The DVD authoring library's version text.
#pragma once

const char *dvdmake_version();
