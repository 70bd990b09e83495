// The application's version text.
#pragma once

const char *studio_version();
