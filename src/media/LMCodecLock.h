// The process-wide recursive lock "avcodec_open/close": held around opening and probing a
// container and around opening and closing any decoder or encoder, because FFmpeg's codec
// set-up is not safe to run from several threads at once for every codec.
#pragma once

#include <mutex>

std::recursive_mutex &lm_avcodec_lock();

// Holds the codec lock for the lifetime of the guard.
using LMCodecLockGuard = std::lock_guard<std::recursive_mutex>;
