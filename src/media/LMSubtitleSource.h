// A subtitle file that a movie opens as its subtitle.
#pragma once

#include "media/LMMediaSource.h"

class LMSubtitleSource : public LMMediaSource {
public:
    static std::shared_ptr<LMSubtitleSource> mediaWithPath(const QString &path);
    bool isSubtitle() const override { return true; }

protected:
    std::shared_ptr<LMMediaSource> makeEmpty() const override;
};
