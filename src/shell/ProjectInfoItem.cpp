/*
 * Fills, archives and reads back one project's record; encodeWithCoder and initWithCoder must
 * agree on the keys and the kind of each value, and usableResolution guards the size that was
 * read.
 */
#include "shell/ProjectInfoItem.h"

#include <QDateTime>

KV_REGISTER_CODING_CLASS(ProjectInfoItem);

// Members are initialised in the order of their declaration, creation before modification, so the
// first can be copied here and both times are equal.
ProjectInfoItem::ProjectInfoItem()
    : strProjectCreationDate(timeString(QDateTime::currentDateTime()))
    , strProjectModificationDate(strProjectCreationDate)
{
}

QString ProjectInfoItem::timeString(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void ProjectInfoItem::encodeWithCoder(kv::KeyedArchiver &coder)
{
    // The record itself changes, not just the archive, so each archiving moves the modification
    // time even when nothing was edited.
    strProjectModificationDate = timeString(QDateTime::currentDateTime());
    coder.encodeObject(strProjectCreationDate, QStringLiteral("PI_ProjectCreationDate"));
    coder.encodeObject(strProjectModificationDate, QStringLiteral("PI_ProjectModificationDate"));
    coder.encodeObject(strProjectName, QStringLiteral("PI_ProjectName"));
    coder.encodeObject(QVariant(iProjectLength), QStringLiteral("PI_ProjectLength"));
    coder.encodeDouble(szProjectResolution.width(), QStringLiteral("PI_ProjectResolutionWidth"));
    coder.encodeDouble(szProjectResolution.height(), QStringLiteral("PI_ProjectResolutionHeight"));
    coder.encodeObject(imgPreviewImage.isNull() ? QVariant() : QVariant(imgPreviewImage), QStringLiteral("PI_ProjectPreviewImage"));
    coder.encodeObject(QVariant(bKeepStandardRatio), QStringLiteral("PI_ProjectKeepStandardRatio"));
    coder.encodeObject(QVariant(dSlideZoomValue), QStringLiteral("PI_ProjectSlideZoomValue"));
}

bool ProjectInfoItem::initWithCoder(kv::KeyedUnarchiver &coder)
{
    strProjectCreationDate = coder.decodeString(QStringLiteral("PI_ProjectCreationDate"));
    strProjectModificationDate = coder.decodeString(QStringLiteral("PI_ProjectModificationDate"));
    strProjectName = coder.decodeString(QStringLiteral("PI_ProjectName"));
    iProjectLength = coder.decodeObject(QStringLiteral("PI_ProjectLength")).toLongLong();
    szProjectResolution = QSizeF(coder.decodeDouble(QStringLiteral("PI_ProjectResolutionWidth")),
                                 coder.decodeDouble(QStringLiteral("PI_ProjectResolutionHeight")));
    imgPreviewImage = coder.decodeImage(QStringLiteral("PI_ProjectPreviewImage"));
    bKeepStandardRatio = coder.decodeObject(QStringLiteral("PI_ProjectKeepStandardRatio")).toBool();
    dSlideZoomValue = coder.decodeObject(QStringLiteral("PI_ProjectSlideZoomValue")).toDouble();
    // Failure is tested once, after the fields have been overwritten, so a record that returns
    // false holds a mix of values and should be dropped.
    return !coder.failed();
}

QSizeF ProjectInfoItem::usableResolution() const
{
    const QSizeF size = szProjectResolution;
    // The negated form also refuses NaN, which fails every comparison. One bad side replaces both:
    // 1920 x 0 and 16385 x 720 each give 1280 x 720, while 16384 is still accepted.
    if (!(size.width() >= 1 && size.height() >= 1) || size.width() > 16384 || size.height() > 16384)
        return QSizeF(1280, 720);
    return size;
}
