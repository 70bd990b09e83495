// A DVD title: media items played one after the other, with a name and the options of its menu
// button. It is the title object of the DVD library: a title button of a menu page jumps to it
// and asks it for the button's picture at every menu time, which is a moving thumbnail cut from
// the title's own clips (looping) or a still picture.
#pragma once

#include "dvdmake/DVDTitleSource.h"
#include "media/CodingBase.h"
#include "media/LMFFMovie.h"

#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

class MediaData;
class QPainter;
class VCMovie;

// Receives one decoded picture of a title's clip and draws it over the whole device of the
// painter it was given (stretched).
class DVDTitleMovieImageDelegate : public MovieImageProvider {
public:
    QPainter *context() const { return context_; }
    void setContext(QPainter *context) { context_ = context; }

    bool answersMovieMediaEffectImage() const override { return true; }
    void movieMediaEffectImage(LMFFMovie *movie, const kv::Picture &image) override;

private:
    QPainter *context_ = nullptr;
};

class DVDTitleData : public CodingBase, public DVDTitleSource {
public:
    // Menu time meaning "no clip positioned yet": the next picture repositions its clip.
    static constexpr int64_t kNoPlayTime = std::numeric_limits<int64_t>::max();

    DVDTitleData();
    ~DVDTitleData() override;
    DVDTitleData(const DVDTitleData &) = delete;
    DVDTitleData &operator=(const DVDTitleData &) = delete;

    // menuStaticImage when useStaticImage is set, else a null image.
    QImage validStaticImage() const;
    // The clip of every media, in order; media without a clip are left out.
    QList<std::shared_ptr<VCMovie>> vcmovies() const;

    // Appends a media and makes this title its owner.
    void addMediaData(const std::shared_ptr<MediaData> &media);

    // --- DVDTitleSource ------------------------------------------------------------------------
    bool useVideoFrame() const override;
    // A still picture (aspect-fitted, centred) for the still time or with a static picture set;
    // otherwise the clip picture at the time within the title, looping every max(length, 1 s).
    void fillImageAtTime(int64_t time, QPainter *context) override;
    // Every clip's output picture size becomes the size.
    void setVideoSize(QSizeF size) override;
    // The time is not used: the next moving picture repositions its clip.
    void setCurrentTime(int64_t time) override;
    void setExportMovie(bool exportMovie) override;
    // Waits until every clip's queued decoding has run.
    void flushOperation() override;
    QString outputTitleFile() const override;
    void setOutputTitleFile(const QString &path);

    // --- archiving ---------------------------------------------------------------------------
    QString className() const override { return QStringLiteral("DVDTitleData"); }
    QStringList allCoderKeys() const override;
    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QVariant &value, const QString &key) override;
    // Reads the keys, then keeps only media whose clip opened, each owned by this title.
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    // --- properties ------------------------------------------------------------------------
    bool isExpand() const { return isExpand_; }
    void setIsExpand(bool expand) { isExpand_ = expand; }
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected) { isSelected_ = selected; }
    bool useFrame() const;
    void setUseFrame(bool useFrame);
    bool useStaticImage() const;
    void setUseStaticImage(bool useStaticImage);
    QString name() const;
    void setName(const QString &name);
    QList<std::shared_ptr<MediaData>> mediaArray() const;
    void setMediaArray(const QList<std::shared_ptr<MediaData>> &media);
    QImage menuStaticImage() const;
    void setMenuStaticImage(const QImage &image);
    std::shared_ptr<VCMovie> lastPlayMovie() const;
    int64_t lastPlayTime() const;

private:
    mutable std::mutex lock_;
    bool isExpand_ = true;
    bool isSelected_ = false;
    bool useFrame_ = false;
    bool useStaticImage_ = false;
    QString name_;
    QList<std::shared_ptr<MediaData>> mediaArray_;
    QImage menuStaticImage_;
    QString outputTitleFile_;
    std::shared_ptr<VCMovie> lastPlayMovie_;
    int64_t lastPlayTime_ = kNoPlayTime;
};
