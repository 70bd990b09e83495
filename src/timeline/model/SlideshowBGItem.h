// The background of a slideshow slot: nothing, one colour, a vertical or horizontal gradient,
// or a picture file. A picture is saved into the project folder as "Background%ld" and the
// archive keeps that name (not a path), so the record finds its own picture in whichever folder
// the project is opened from.
#pragma once

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/picture/Picture.h"
#include "timeline/model/RecordSupport.h"

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class SlideshowBGItem : public kv::Coding
{
public:
    enum { BackgroundType_Color = 0, BackgroundType_Image = 1 };
    enum { ColorType_None = 0, ColorType_Single = 1, ColorType_Vertical = 2, ColorType_Horizontal = 3 };

    SlideshowBGItem(); // init: observes "SavingProjectNotification", no background
    ~SlideshowBGItem() override;
    SlideshowBGItem(const SlideshowBGItem &) = delete;
    SlideshowBGItem &operator=(const SlideshowBGItem &) = delete;
    static std::shared_ptr<SlideshowBGItem> create() { return std::make_shared<SlideshowBGItem>(); }

    QString className() const override { return QStringLiteral("SlideshowBGItem"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    // Restarts the background counter before a project is archived.
    static void prepareToSave();
    static std::atomic<qint64> Static_Background_Save_Index;

    // With a saved or archived file name: the project folder and the path in it.
    void updateProjectPathAfterIniting(const QString &folder);
    // The background at `size` pixels (colour for type 0, picture for type 1), or none.
    kv::Picture backgroundImageOfSize(const QSizeF &size);

    // The drawings behind backgroundImageOfSize.
    QImage colorImageOfSize(const QSizeF &size) const;
    QImage pathImageOfSize(const QSizeF &size) const;
    void updateProjectPathAfterSaving(const kv::Notification &notification);

    KV_RECORD_PROPERTY(qint32, enumBackgroundType, setEnumBackgroundType, enumBackgroundType_)
    KV_RECORD_PROPERTY(qint32, enumColorType, setEnumColorType, enumColorType_)
    KV_RECORD_PROPERTY(QColor, clSingleColor, setClSingleColor, clSingleColor_)
    KV_RECORD_PROPERTY(QColor, clGradientColorFrom, setClGradientColorFrom, clGradientColorFrom_)
    KV_RECORD_PROPERTY(QColor, clGradientColorTo, setClGradientColorTo, clGradientColorTo_)
    KV_RECORD_PROPERTY(QString, strProjectPath, setStrProjectPath, strProjectPath_)
    KV_RECORD_PROPERTY(QString, strImagePath, setStrImagePath, strImagePath_)
    KV_RECORD_PROPERTY(QString, strImageName, setStrImageName, strImageName_)

private:
    static std::atomic<qint64> s_saveGeneration;

    mutable std::mutex m_;
    qint32 enumBackgroundType_ = BackgroundType_Color;
    qint32 enumColorType_ = ColorType_None;
    QColor clSingleColor_ = QColor(Qt::black);
    QColor clGradientColorFrom_ = QColor(Qt::yellow);
    QColor clGradientColorTo_ = QColor(Qt::green);
    QString strProjectPath_;
    QString strImagePath_;
    QString strImageName_;
    qint64 placedGeneration_ = -1;
};
