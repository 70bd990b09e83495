// A project's information record, archived as the file "ProjectInfo" of its project folder:
// creation and modification times, name, length, output size, card picture, auto-crop flag and
// timeline zoom. Main thread only (the store and the main window read and write it).
#pragma once

#include "platform/foundation/KeyedArchive.h"

#include <QImage>
#include <QSizeF>
#include <QString>

class ProjectInfoItem : public kv::Coding
{
public:
    // A new record: created now ("%Y-%m-%d %H:%M:%S", local time), modified at the same time,
    // named "New Project", length 0, 1280 x 720, no picture, no auto-crop, zoom 1.0.
    ProjectInfoItem();
    // The time format of the creation and modification strings.
    static QString timeString(const QDateTime &time);

    QString className() const override { return QStringLiteral("ProjectInfoItem"); }
    // Stamps the modification time, then writes every field.
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    // Reads every field; missing keys give empty, 0, NO or 0.0 (no defaults).
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    // The output size to open the project with: the stored one, or 1280 x 720 when it is
    // zero, negative or missing (a damaged record must never give a 0 x 0 export).
    QSizeF usableResolution() const;

    // Why the project cannot be read whole ("ProjectInfo" or "ProjectData" damaged); empty for
    // a whole project. Found by the store, never archived.
    bool isDamaged() const { return !strDamage.isEmpty(); }

    QString strProjectCreationDate;
    QString strProjectModificationDate;
    QString strProjectName = QStringLiteral("New Project");
    qint64 iProjectLength = 0;
    QSizeF szProjectResolution{1280, 720};
    QImage imgPreviewImage;
    bool bKeepStandardRatio = false;
    double dSlideZoomValue = 1.0;
    QString strDamage;
};
