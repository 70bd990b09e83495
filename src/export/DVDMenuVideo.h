// A DVD menu page as a clip for the video converter: its pictures are the page drawn at each
// time (every title button showing its title's moving thumbnail), its sound is the page's
// music, converted beforehand into a file of the page's length. The clip is its own decoder;
// the music clip's movie decodes the sound (never its pictures).
//
// Every operation is called on the converter's thread; one converter uses a menu clip.
#pragma once

#include "conversion/VCVideoConverter.h"

#include <QList>

#include <cstdint>
#include <memory>
#include <mutex>

class DVDMenu;
class DVDTitleSource;
class VCMovie;

class DVDMenuVideo : public VCMovieSource,
                     public VCMovieDecoder,
                     public std::enable_shared_from_this<DVDMenuVideo> {
public:
    DVDMenuVideo() = default;
    ~DVDMenuVideo() override;
    DVDMenuVideo(const DVDMenuVideo &) = delete;
    DVDMenuVideo &operator=(const DVDMenuVideo &) = delete;

    std::shared_ptr<DVDMenu> menu() const;
    void setMenu(const std::shared_ptr<DVDMenu> &menu);
    // The page's converted music; null when the page has none.
    std::shared_ptr<VCMovie> audioMovie() const;
    void setAudioMovie(const std::shared_ptr<VCMovie> &movie);

    // The clip itself (null unless it is held by a shared pointer).
    std::shared_ptr<DVDMenuVideo> movie();
    // A list holding only the clip itself.
    QList<std::shared_ptr<VCMovieSource>> vcmovies();

    // --- VCMovieSource -------------------------------------------------------------------------
    std::shared_ptr<VCMovieDecoder> movieDecoder() override;
    int64_t trimStart() const override { return 0; }
    // The page's duration in media time (truncated).
    int64_t trimDuration() const override;
    int64_t trimStop() const { return trimStart() + trimDuration(); }
    int64_t fadeIn() const override { return 0; }
    int64_t fadeOut() const override { return 0; }
    bool hasAudio() const override { return true; }
    bool hasVideo() const override { return true; }
    void updateMovieWatermarkImageIfNeeded() override {}

    // --- VCMovieDecoder ------------------------------------------------------------------------
    void configOutputFormat(const LMFFAudioFormat &format) override;
    // The music's pictures are never decoded, whatever the argument.
    void setDisableVideo(bool disable) override;
    void setExportMovie(bool exportMovie) override;
    // Positions the music and makes every title of the page start its thumbnail over.
    void setCurrentTime(int64_t time) override;
    void flushOperation() override;
    // One hour.
    int64_t currentVideoMediaMaxTime() override;
    // The music's samples; false without music.
    bool readSample(float *sample, int frame) override;
    // Draws the page at the time into one of the provider's bitmaps at once, on this thread.
    void decodeImageAtTime(int64_t time, VCImageBufferProvider *provider, bool waitUntilDone) override;

    // The music's current time, 0 without music.
    int64_t currentTime() const;

private:
    // The sound decoder: the music clip's movie, or null.
    std::shared_ptr<LMFFMovie> audio() const;
    // The jump targets of the page's title items (items without one are skipped).
    QList<std::shared_ptr<DVDTitleSource>> titles() const;

    mutable std::mutex lock_;
    std::shared_ptr<DVDMenu> menu_;
    std::shared_ptr<VCMovie> audioMovie_;
};
