// ToolControl: the shell's toolbox of stateless class operations. The windows, the timeline
// editor and the item editors use it to show a window centred, fit one rectangle into another,
// make the time labels of the ruler, the audio clip editor and the progress windows, test
// whether a dropped file is a still image, check digit-only texts and sort index lists. It
// also carries path, file, media and image operations that nothing calls today.
//
// Rectangles are (x, y, width, height) with y growing upward; the fitting operations only
// centre, so they hold in either orientation. Second counts are signed 64-bit integers unless
// said otherwise. Everything but showWindowNib() is safe on any thread.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>

class QWidget;

class ToolControl {
public:
    ToolControl() = delete;

    // --- windows (main thread) ---------------------------------------------------------
    // Shows the top-level window: a visible one is shown again, a hidden one is brought to
    // the front and activated; then it is centred on its screen.
    static void showWindowNib(QWidget *window);

    // --- rectangles ---------------------------------------------------------------------
    // The size, unscaled, centred in the source rectangle (negative offsets when larger).
    static QRectF sizeInMidSourceRect(const QRectF &source, const QSizeF &destSize);
    // The largest rectangle of the size's proportions inside the source, centred (aspect fit).
    static QRectF sizeMaxInSourceRect(const QRectF &source, const QSizeF &destSize);
    // The smallest rectangle of the size's proportions covering the source, centred (aspect
    // fill); it overflows the source on one axis.
    static QRectF sizeCenterFillSourceRect(const QRectF &source, const QSizeF &size);

    // --- time labels --------------------------------------------------------------------
    static QString getHourTimeString(int64_t seconds);     // whole hours, two digits at least
    static QString getMinTimeString(int64_t seconds);      // minutes within the hour
    static QString getSecTimeString(int64_t seconds);      // seconds within the minute
    static QString getTimeStringForMin(int64_t seconds);   // "MM:SS", hours dropped: 3725 -> 02:05
    static QString getTimeString(int64_t seconds);         // total minutes: 3725 -> 62:05
    static QString getTimeStringMinute(int64_t seconds);   // the same as getTimeString()
    static QString getTimeStringForLineScale(float seconds); // ruler: 59s, 1:00s, 2:05s

    // --- files and paths ----------------------------------------------------------------
    // False for the movie extensions (case-sensitive list: "mov", "MOV", … but not "Mov")
    // without opening the file; otherwise whether the file decodes as an image.
    static bool isImageFromPath(const QString &path);
    // Every character an ASCII digit (the empty text too).
    static bool isAllNumber(const QString &text);
    static int64_t getFileSize(const QString &path);      // bytes, 0 when unreadable
    static int getDirectorySize(const QString &path);     // MB by the rule in the source
    static int getLocalSize(const QString &path);         // free MiB of the file system
    static QString isVIDEO_TS(const QString &path);       // the VIDEO_TS folder, else empty
    static QString isISO(const QString &path);            // the path when ".iso", else empty
    static QString isDMG(const QString &path);            // the path when ".dmg", else empty
    static QString getFirstImageFile(const QStringList &paths); // first disc image, else empty
    static bool isDVDpath(const QString &path);           // under "/Volumes"
    static bool isAvailable(const QString &name);         // no ':', '\' or '/'
    static void openFile(const QString &path);            // reveals it in the file manager
    // The description /usr/bin/file gives: the text after the first ':' unchanged; empty
    // when there is no ':' or the tool cannot run; null when the output is not UTF-8.
    static QString getFileInfoForFileCMD(const QString &path);

    // --- protected media probe (runs /usr/bin/find and /usr/bin/file) ------------------
    static bool hasDRMFile(const QString &path);
    static bool findDRMForExtension(const QString &path, const QString &pattern);

    // --- media --------------------------------------------------------------------------
    static float getAudioMediaLength(const QString &path);  // seconds, 0 when it does not open
    static bool haveAudioTrackFromPath(const QString &path); // longer than 4 s with audio

    // --- images (new images; premultiplied ARGB) -------------------------------------------
    static QImage creatorImageFromStr(const QString &text, const QFont &font, const QColor &color);
    // Letter-boxed on black; null for a null image.
    static QImage createImageForImage(const QImage &image, const QSizeF &size);
    static QImage createResetAllBtnImage(const QSizeF &size);
    // Turned counter-clockwise by 0, 90, 180 or 270 degrees; any other angle: an empty image.
    static QImage rotateImage(int degrees, const QImage &image);
    // The bitmap stretched over (-36, -45, W + 72, H + 75) (y up) of a W x H image.
    static QImage imageFromCGImageRefForQuickTime(const QImage &bitmap);

    // --- index lists --------------------------------------------------------------------
    // Ascending by integer value, equal values keeping their input order.
    static QList<int> sequAryByFrame(const QList<int> &indices);
    static QVariantList sequAryByFrame(const QVariantList &numbers);
};
