#include "media/LMCodecLock.h"

std::recursive_mutex &lm_avcodec_lock()
{
    static std::recursive_mutex lock; // "avcodec_open/close"
    return lock;
}
