/*
 * Handles sector spans as half-open ranges.
 */
#include "media/LMDVDMedia.h"

#include <algorithm>

std::shared_ptr<LMDVDMedia> LMDVDMedia::subMediaAt(int32_t start, int32_t count) const
{
    // Ends are 64-bit since start + count may exceed int32_t. Span 100+50 cut by 120+100 gives
    // 120+30.
    const int64_t begin = std::max<int64_t>(_start_sector, start);
    const int64_t end = std::min<int64_t>(int64_t(_start_sector) + _sector_count, int64_t(start) + count);
    if (end <= begin)
        return nullptr;
    return std::make_shared<LMDVDMedia>(int32_t(begin), int32_t(end - begin), 0);
}

QString LMDVDMedia::description() const
{
    return QStringLiteral("start:%1 count:%2").arg(_start_sector).arg(_sector_count);
}
