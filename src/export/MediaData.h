// One media file of a DVD title: the opened file (media source and clip), its display name, a
// preview picture, a resource name made from its path, and the picture and clip settings of
// the file kept as a dictionary by key name, so that the media can be archived and restored
// with its settings. The source, clip and preview are made again from the file on restore.
#pragma once

#include "media/CodingBase.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>

class DVDTitleData;
class LMFFMovie;
class LMMediaSource;
class VCMovie;

class MediaData : public CodingBase {
public:
    // An empty media: no source, no clip, no settings.
    MediaData() = default;
    ~MediaData() override;
    MediaData(const MediaData &) = delete;
    MediaData &operator=(const MediaData &) = delete;

    // A media loaded from the path; also when the file cannot be opened (its clip is then null).
    static std::shared_ptr<MediaData> mediaDataWithPath(const QString &path);

    // The picture-settings keys (read from and written to the clip's movie), in order.
    static QStringList movieAttributesKeys();
    // The clip-settings keys (read from and written to the clip), in order.
    static QStringList vcmovieAttributesKeys();

    // The placeholder preview of a file without pictures: a neutral dark grey 160 x 120.
    static QImage defaultImage();

    // (Re)loads the media from a file: source, clip, resource name (kept when already set),
    // path, name, preview picture and the clip's thumbnail.
    void loadWithPath(const QString &path);

    // The clip's movie, null without a clip.
    std::shared_ptr<LMFFMovie> ffmovie() const;

    // The picture 5.5 s in (or in the middle of a shorter movie), no larger than 480 x 320;
    // null for a null movie or one without a picture there.
    static QImage thumbnailForMovie(const std::shared_ptr<LMFFMovie> &movie);
    // The media time of that picture for a movie duration (microseconds).
    static int64_t thumbnailTimeForDuration(int64_t duration);

    // "/resource/<resource name>/<file name>": the media's place under a resource folder.
    QString resourcePath() const;
    // The file a restored media opens: its stored path when that is absolute, else empty.
    QString fullResourcePath() const;

    // Writes the settings dictionary from the clip and its movie (nothing without a movie).
    void newMediaEditDic();
    // Applies the settings dictionary to the clip and its movie (nothing without both).
    void updateMovieAttributesToMovie();

    // --- archiving ---------------------------------------------------------------------------
    QString className() const override { return QStringLiteral("MediaData"); }
    QStringList allCoderKeys() const override;
    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QVariant &value, const QString &key) override;
    // Writes the settings dictionary first, then the archive keys.
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    // Reads the archive keys, opens the file again and applies the restored settings.
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    // --- properties ------------------------------------------------------------------------
    bool isSelected() const { return _isSelected; }
    void setIsSelected(bool selected) { _isSelected = selected; }
    // The title that owns this media (not owned; cleared by the title when it ends).
    DVDTitleData *superData() const;
    void setSuperData(DVDTitleData *title);
    std::shared_ptr<LMMediaSource> source() const;
    QString resourceName() const;
    void setResourceName(const QString &name);
    QString path() const;
    void setPath(const QString &path);
    QString name() const;
    void setName(const QString &name);
    QImage previewImage() const;
    void setPreviewImage(const QImage &image);
    QVariantMap movieAttributes() const;
    void setMovieAttributes(const QVariantMap &attributes);
    // The clip of the file; null when the file cannot be opened as a clip.
    std::shared_ptr<VCMovie> movie() const;
    void setMovie(const std::shared_ptr<VCMovie> &movie);

private:
    mutable std::mutex lock_;
    bool _isSelected = false;
    DVDTitleData *_superData = nullptr;
    std::shared_ptr<LMMediaSource> _source;
    QString _resourceName;
    QString _path;
    QString _name;
    QImage _previewImage;
    QVariantMap _movieAttributes;
    std::shared_ptr<VCMovie> _movie;
};
