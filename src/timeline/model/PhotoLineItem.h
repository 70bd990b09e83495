// The record of one picture of the photo track: a still image, a video clip or a text card.
// It owns the item's settings records (transition, motion framing, motion timing, crop, mask),
// answers the renderers with the item's picture in several prepared forms, takes dropped or
// chosen templates, keeps an 80 x 70 thumbnail, and places its media files in the project
// folder when a project is saved (ProjectMediaFiles.h).
//
// Records are shared by the main thread (editors, saving) and the frame thread (renderers):
// they are held by std::shared_ptr, and every accessor reads or writes one whole value under
// the record's lock. Renderers read a settings record's values together with its snapshot().
#pragma once

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/picture/Picture.h"
#include "timeline/model/ImageCropItem.h"
#include "timeline/model/MaskItem.h"
#include "timeline/model/MotionItem.h"
#include "timeline/model/MotionStatusItem.h"
#include "timeline/model/RecordImageLoader.h"
#include "timeline/model/RecordSupport.h"
#include "timeline/model/TemplateDicInfo.h"
#include "timeline/model/TransitionItem.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

inline const QString kSavingProjectNotification = QStringLiteral("SavingProjectNotification");
inline const QString kNewProjectPathKey = QStringLiteral("NewProjectPath");
inline const QString kTransitionDurationApplyToAllNotification = QStringLiteral("TransitionDurationApplyToAll");
inline const QString kTransitionDurationKey = QStringLiteral("TransitionDuration");

class PhotoLineItem : public kv::Coding
{
public:
    // Kinds of picture (enumPhotoLineType).
    enum { PhotoLineType_Image = 0, PhotoLineType_Video = 1, PhotoLineType_Text = 2 };

    // init: observes the two notifications, type 0, no thumbnails, default settings records.
    PhotoLineItem();
    ~PhotoLineItem() override;
    PhotoLineItem(const PhotoLineItem &) = delete;
    PhotoLineItem &operator=(const PhotoLineItem &) = delete;

    // --- class operations -----------------------------------------------------------------
    static std::shared_ptr<PhotoLineItem> itemWithSourceImagePath(const QString &sourcePath, const QString &smallPath);
    static std::shared_ptr<PhotoLineItem> itemWithVideoPath(const QString &path);
    static std::shared_ptr<PhotoLineItem> itemWithText(const QString &text);
    // Restarts both media-file counters before a project is archived.
    static void prepareToSave();
    // The per-save counters of still images and clips.
    static std::atomic<qint64> Static_Image_Save_Index;
    static std::atomic<qint64> Static_Video_Save_Index;

    // --- archiving ------------------------------------------------------------------------
    QString className() const override { return QStringLiteral("PhotoLineItem"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    // --- replaced by the kinds ------------------------------------------------------------
    // Rebuilds the paths from the archived or saved names in `folder`.
    virtual void updateProjectPathAfterIniting(const QString &folder);
    virtual bool canAcceptInfoDic(const TemplateDicInfo &info) const;
    virtual void updateTheInfoDic(const TemplateDicInfo &info);
    virtual void fixDuration();
    virtual kv::Picture smallFilterCIImageWith(qint32 rotationDegree);
    virtual kv::Picture sourceMotionCIImageAtTime(double time);
    // The size of sourceMotionCIImageAtTime's picture, read without decoding it (empty when
    // the kind cannot tell).
    virtual QSizeF sourceMotionImageSize();
    // The same picture, over the same extent, whose pixels may be decoded reduced down to
    // `scale` of its size, for a caller that never draws it larger than that.
    virtual kv::Picture reducedSourceMotionCIImageAtTime(double time, double scale);
    virtual kv::Picture smallMotionCIImageAtTime(double time);
    // The file read behind the motion picture at time 0: the preview picture's (`source` NO)
    // or the source picture's at `scale` (1: sourceMotionCIImageAtTime, below 1:
    // reducedSourceMotionCIImageAtTime). Null for kinds whose picture is no single file read
    // (clips, text cards), which cannot be read ahead.
    virtual PictureFileRead motionPictureRead(bool source, double scale);
    // The motion picture made from that read's picture: what the matching motion call returns
    // when the file reads as `picture` (the record's rotation and filter as they stand now).
    virtual kv::Picture motionPictureFromRead(const kv::Picture &picture);
    virtual kv::Picture sourceSlideshowCIImageAtTime(double time);
    virtual kv::Picture smallSlideshowCIImageAtTime(double time);
    virtual double videoLength() const;
    virtual QImage sourceImageAtTime(double time);
    virtual QImage smallImageAtTime(double time);
    // The media file the record's picture comes from (empty for kinds without one), and what
    // is wrong with it for the user: "missing", why it cannot be read, or empty when it reads.
    // Reads the file's header (or opens the clip): not for every frame.
    virtual QString mediaFilePath() const { return {}; }
    virtual QString mediaFileProblem() const { return {}; }

    // --- shared operations ----------------------------------------------------------------
    void updateTransitionThumbnail(const QImage &image);
    double renderDuration() const;
    double motionDuration() const;
    double transitionDuration() const;
    bool isTransitionUsed() const;
    void useTransitionOrNot(bool used);
    RenderInfoDic motionRenderInfoDic() const;
    RenderInfoDic transitionRenderInfoDic() const;
    bool isCustomMotion() const;
    bool isMasked() const;
    bool isCropFree() const;
    void setCropFreeOrNot(bool free);
    bool isEqualMotionWith(const QString &name) const;
    bool isEqualTransitionWith(const QString &name) const;
    void updateProjectPathAfterSaving(const kv::Notification &notification);
    void transitionDurationApplyToAll(const kv::Notification &notification);
    void updateMotionInfoDic(const TemplateDicInfo &info);
    void updateTransitionInfoDic(const TemplateDicInfo &info);

    // A picture drawn into an image of its extent's size; null for no picture, or an extent
    // of 1 pixel or less (or an endless one).
    static QImage NSImageFromCIImage(const kv::Picture &picture);
    // The 80 x 70 thumbnail on black: still images and clips fill it, a text card fits inside.
    QImage thumbnailsOfImage(const QImage &image) const;
    // The drawing itself: `fill` YES crops the overflow, NO fits the picture inside.
    static QImage thumbnailDrawing(const QImage &image, bool fill);
    static constexpr int kThumbnailWidth = 80;
    static constexpr int kThumbnailHeight = 70;

    // YES for exactly a text card.
    bool isTextCard() const { return className() == QStringLiteral("PhotoLineItemText"); }

    // --- properties -----------------------------------------------------------------------
    KV_RECORD_PROPERTY(QString, strProjectPath, setStrProjectPath, strProjectPath_)
    KV_RECORD_PROPERTY(qint32, enumPhotoLineType, setEnumPhotoLineType, enumPhotoLineType_)
    KV_RECORD_PROPERTY(QImage, imgPhotoLineThumb, setImgPhotoLineThumb, imgPhotoLineThumb_)
    KV_RECORD_PROPERTY(QImage, imgTransitionThumb, setImgTransitionThumb, imgTransitionThumb_)
    KV_RECORD_PROPERTY(bool, bKeepStandardRatio, setBKeepStandardRatio, bKeepStandardRatio_)
    std::shared_ptr<TransitionItem> oTransitionItem() const;
    void setOTransitionItem(const std::shared_ptr<TransitionItem> &item);
    std::shared_ptr<MotionStatusItem> oMotionStatusItem() const;
    void setOMotionStatusItem(const std::shared_ptr<MotionStatusItem> &item);
    std::shared_ptr<MotionItem> oMotionItem() const;
    void setOMotionItem(const std::shared_ptr<MotionItem> &item);
    std::shared_ptr<ImageCropItem> oImageCropItem() const;
    void setOImageCropItem(const std::shared_ptr<ImageCropItem> &item);
    std::shared_ptr<MaskItem> oMaskItem() const;
    void setOMaskItem(const std::shared_ptr<MaskItem> &item);

protected:
    // The save that last placed this record's files: paths follow "SavingProjectNotification"
    // only for records archived in that save (or restored), so a record left out of a save
    // never points at another record's numbered file.
    static std::atomic<qint64> s_saveGeneration;
    void markPlacedInCurrentSave() { placedGeneration_ = s_saveGeneration.load(); }
    void markRestored() { placedGeneration_ = s_saveGeneration.load(); }
    bool followsSave() const { return placedGeneration_.load() == s_saveGeneration.load(); }
    // Fails the archive with the log line of a file that could not be placed.
    static void failPlacing(kv::KeyedArchiver &coder, const QString &what, const QString &error);

    mutable std::mutex m_;

private:
    QString strProjectPath_;
    qint32 enumPhotoLineType_ = PhotoLineType_Image;
    QImage imgPhotoLineThumb_;
    QImage imgTransitionThumb_;
    bool bKeepStandardRatio_ = false;
    std::shared_ptr<TransitionItem> oTransitionItem_;
    std::shared_ptr<MotionStatusItem> oMotionStatusItem_;
    std::shared_ptr<MotionItem> oMotionItem_;
    std::shared_ptr<ImageCropItem> oImageCropItem_;
    std::shared_ptr<MaskItem> oMaskItem_;
    std::atomic<qint64> placedGeneration_{-1};
};
