// What a media asks of the movie that places it on a time line. The movie implements it; a
// media without a movie (a subtitle file's media, a media used on its own) has none.
#pragma once

#include <cstdint>

class LMFFMovieLink {
public:
    virtual ~LMFFMovieLink() = default;
    // Video switched off: video packets are dropped and no media reports video.
    virtual bool disableVideo() const = 0;
    // Export mode: the caller pulls audio itself.
    virtual bool exportMovie() const = 0;
    // The movie's current time in microseconds.
    virtual int64_t currentTime() const = 0;
};
