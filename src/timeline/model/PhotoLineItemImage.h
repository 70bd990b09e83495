// A still image of the photo track: a full-size source file (used when exporting) and a small
// preview file (playback and thumbnail), with its colour adjustment.
#pragma once

#include "platform/picture/Filter.h"
#include "timeline/model/FilterItem.h"
#include "timeline/model/PhotoLineItem.h"
#include "timeline/model/RecordImageLoader.h"

class PhotoLineItemImage : public PhotoLineItem
{
public:
    PhotoLineItemImage(); // the state a restored record starts from
    static std::shared_ptr<PhotoLineItemImage> itemWithSourceImagePath(const QString &sourcePath,
                                                                       const QString &smallPath);
    // A record whose thumbnail is made from `picture`, a read of the photo already in memory (the
    // import's preview), so no file is read again; no thumbnail for a null picture.
    static std::shared_ptr<PhotoLineItemImage> itemWithPreview(const QString &sourcePath, const QString &smallPath,
                                                               const QImage &picture);
    // A record for a photo being imported, its source file checked while the thumbnail is made:
    // none (reason in *error) when the source yields no picture; a source or preview read only
    // in part is kept and its warning appended to *warnings.
    static std::shared_ptr<PhotoLineItemImage> importedPhoto(const QString &sourcePath, const QString &smallPath,
                                                             QString *error, QList<PhotoLoadWarning> *warnings);

    QString className() const override { return QStringLiteral("PhotoLineItemImage"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    // The pictures in the files (the time is ignored); none for an unreadable file.
    kv::Picture sourceCIImageAtTime(double time) const;
    kv::Picture smallCIImageAtTime(double time) const;

    void updateProjectPathAfterIniting(const QString &folder) override;
    QString mediaFilePath() const override { return strSourceImagePath(); }
    QString mediaFileProblem() const override;
    kv::Picture smallFilterCIImageWith(qint32 rotationDegree) override;
    kv::Picture sourceMotionCIImageAtTime(double time) override;
    QSizeF sourceMotionImageSize() override;
    kv::Picture reducedSourceMotionCIImageAtTime(double time, double scale) override;
    kv::Picture smallMotionCIImageAtTime(double time) override;
    PictureFileRead motionPictureRead(bool source, double scale) override;
    kv::Picture motionPictureFromRead(const kv::Picture &picture) override;
    kv::Picture sourceSlideshowCIImageAtTime(double time) override;
    kv::Picture smallSlideshowCIImageAtTime(double time) override;

    KV_RECORD_PROPERTY(QString, strSourceImagePath, setStrSourceImagePath, strSourceImagePath_)
    KV_RECORD_PROPERTY(QString, strSourceImageName, setStrSourceImageName, strSourceImageName_)
    KV_RECORD_PROPERTY(QString, strSmallImagePath, setStrSmallImagePath, strSmallImagePath_)
    KV_RECORD_PROPERTY(QString, strSmallImageName, setStrSmallImageName, strSmallImageName_)
    std::shared_ptr<FilterItem> oFilterItem() const;
    std::shared_ptr<kv::Filter> oFilter() const;

private:
    kv::Picture slideshowPicture(const kv::Picture &picture);
    // The picture turned by the motion's rotation and filtered, as every motion picture is.
    kv::Picture motionPicture(const kv::Picture &picture);
    static std::shared_ptr<PhotoLineItemImage> withPaths(const QString &sourcePath, const QString &smallPath);
    // The thumbnail from the preview file, decoded only as large as the thumbnail needs.
    void remakeThumbnail(QList<PhotoLoadWarning> *warnings = nullptr);
    void setThumbnailFrom(const QImage &image);

    QString strSourceImagePath_;
    QString strSourceImageName_;
    QString strSmallImagePath_;
    QString strSmallImageName_;
    std::shared_ptr<FilterItem> oFilterItem_;
    std::shared_ptr<kv::Filter> oFilter_;
};
