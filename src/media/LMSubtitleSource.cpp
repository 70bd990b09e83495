/*
 * Makes subtitle sources from a path, plus the blank one of the same class that makeEmpty()
 * supplies.
 */
#include "media/LMSubtitleSource.h"

std::shared_ptr<LMSubtitleSource> LMSubtitleSource::mediaWithPath(const QString &path)
{
    auto source = std::make_shared<LMSubtitleSource>();
    source->setFullpath(path);
    return source;
}

std::shared_ptr<LMMediaSource> LMSubtitleSource::makeEmpty() const { return std::make_shared<LMSubtitleSource>(); }
