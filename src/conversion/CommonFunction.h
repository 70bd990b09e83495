// Class operations shared by the export engine and the windows: time texts, a SHA-256 text,
// rectangle fitting, point and rectangle arithmetic, perspective-transform geometry, picture
// drawing, the system version, timing logs and running work on a new thread.
//
// Geometry is y up (origin bottom left), as everywhere in the picture layer: rectangles are
// QRectF read as (x, y = bottom, width, height). Every operation runs on the calling thread and
// keeps no state, except object() (work on a new thread) and timeProfileBlock() (process-wide
// counters behind one lock).
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QWidget;

namespace kv {
class BitmapContext;
class Picture;
} // namespace kv

// A 4 x 4 perspective transform, row by row; points are row vectors, so
// x' = x * m11 + y * m21 + z * m31 + m41 and so on. The default is the identity.
struct Transform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;
};

class CommonFunction
{
public:
    CommonFunction() = delete;

    // --- time texts -------------------------------------------------------------------------

    // "hh:mm:ss" of the whole seconds; negative (and NaN) seconds read as 0. Hours are not
    // wrapped (100 h gives "100:00:00").
    static QString timeStrFromSecond(float seconds);
    // "mm:ss" of the whole seconds, minutes not wrapped (3725 gives "62:05"). Negative seconds
    // are not bounded and give the C library's text of negative parts ("-1:-5" for -65).
    static QString shortTimeStrFromSecond(float seconds);

    // --- text digest --------------------------------------------------------------------------

    // Lower-case hexadecimal SHA-256 of the string's UTF-8 bytes (64 characters), unaltered
    // (no Unicode normalisation).
    static QString shaString(const QString &string);

    // --- rectangle fitting ----------------------------------------------------------------------
    // Each scales s by 1 / f, f taken in single precision and never below 0.01 (so an empty
    // target gives a zero size, not an infinite one), and centres it as stated.

    // Aspect fit: the largest s-proportioned rectangle inside t, centred in t. A smaller s is
    // enlarged too.
    static QRectF scaleRectIn(const QRectF &s, const QRectF &t);
    // Aspect fill: the smallest s-proportioned rectangle covering t, centred on t.
    static QRectF scaleRectFull(const QRectF &s, const QRectF &t);
    // s enlarged, when it is smaller than t on either side, until it covers t, centred on t's
    // centre; otherwise (and for an empty s) s unchanged.
    static QRectF scaleRectContain(const QRectF &s, const QRectF &t);
    // s enlarged about its own centre until neither side is shorter than `length`; s unchanged
    // when it is that large already.
    static QRectF scaleRectMinLength(const QRectF &s, float length);

    // --- points and rectangles ------------------------------------------------------------------

    static QRectF rectForCenter(const QPointF &center, const QSizeF &size);
    // The rectangle spanned by two corner points (single precision).
    static QRectF rectForPointOther(const QPointF &p, const QPointF &q);
    static QPointF centerForRect(const QRectF &rect);
    static float convertLength(float length, float scale) { return length * scale; }
    static QSizeF convertSize(const QSizeF &size, float scale);
    static QPointF convertPointScale(const QPointF &point, float scale);
    static QRectF convertRect(const QRectF &rect, float scale);
    static float minOfOne(float one, float two, float three, float four);
    static float maxOfOne(float one, float two, float three, float four);

    // --- angles -------------------------------------------------------------------------------

    // The angle of p from the positive x axis, counter-clockwise, in [0, 2π). The origin,
    // which has no direction, gives 0.
    static float angleForPoint(const QPointF &p);
    static QPointF pointForLength(float length, float angle);
    // The length of fixed→drag projected on the direction fixed→oldDrag (never negative).
    static double lengthForFixed(const QPointF &fixed, const QPointF &oldDrag, const QPointF &drag);

    // --- perspective ----------------------------------------------------------------------------

    // The point (x, y, 0, 1) projected by the transform; the divisor is kept at 0.01 or more
    // so points behind the eye do not flip through infinity.
    static QPointF convertPointFromTransform(const QPointF &p, const Transform3D &t);
    // The point of the plane z = 0 that the transform projects to p (the inverse of the above
    // where the divisor is above 0.01). A transform that folds the plane into a line has no
    // inverse: the coordinates are then not finite.
    static QPointF convertPointToTransform(const QPointF &p, const Transform3D &t);
    // The size, centred at the origin, of the flat rectangle whose projected diagonal runs from
    // q to p.
    static QRectF rectForPointOtherTransform(const QPointF &p, const QPointF &q, const Transform3D &t);
    // The width (height) of a flat rectangle centred at the origin whose projected width
    // (height) is `length`.
    static float widthForLength(float length, const Transform3D &t);
    static float heightForLength(float length, const Transform3D &t);
    // The positive root of A·s² + B·s + C (−C / B when A is 0), in double precision.
    static double positiveRoot(double a, double b, double c);

    // --- pictures -------------------------------------------------------------------------------

    // Draws the whole picture aspect-fitted into `rect` (user space) of the context,
    // source-over at full opacity. A null or endless picture draws nothing.
    static void drawImage(kv::BitmapContext &context, const kv::Picture &image, const QRectF &rect);
    // A new picture of `size` (whole pixels, rounded up) holding the picture stretched over it
    // and turned by `degrees` counter-clockwise about its centre; the null picture for an
    // empty size.
    static kv::Picture rotateImage(const kv::Picture &image, const QSizeF &size, float degrees);
    // A new picture of `size` tiled with unscaled copies of the picture from its bottom-left
    // corner (at most 99 copies a side; a picture too small for that leaves the size
    // transparent). The null picture for an empty size.
    static kv::Picture getNoScaledImage(const kv::Picture &image, const QSizeF &size);
    // Draws the string on one line in `rect` with the system font of `fontSize` points in the
    // colour, centred horizontally, its first line at the rectangle's top, shortened in the
    // middle with an ellipsis when it is too wide. Needs a QGuiApplication (fonts).
    static void drawTitleAtRect(kv::BitmapContext &context, const QRectF &rect, const QString &string, int fontSize,
                                const QColor &color);

    // --- windows (main thread) ----------------------------------------------------------------

    // Shows the window, brings it to the front and makes it the active window.
    static void showWindowNib(QWidget *window);
    // Emits the notify signal of the object's property `key` on the main thread, without
    // waiting, so observers there see the completed change. Does nothing for a null object, an
    // unknown property or one without a notify signal.
    static void flushObject(QObject *object, const char *key);
    // Makes `view` a child of `superview` covering all of it, and shows it.
    static void setFullSubview(QWidget *view, QWidget *superview);
    // The mouse position in the view's own y-up coordinates (origin at its bottom left).
    static QPointF eventMousePointInView(const QWidget *view);

    // --- system ---------------------------------------------------------------------------------

    // The running kernel's major, minor and third release numbers ("6.1.0-…"). False, writing
    // nothing, when they cannot all be read; otherwise each requested number is written.
    static bool getSystemVersionMajor(unsigned *major, unsigned *minor, unsigned *bugFix);
    // Whether the version reads as 10.6.
    static bool OSIsSnowLeopard();

    // --- timing ---------------------------------------------------------------------------------

    // Runs the block and logs its duration in seconds ("%f").
    static void timeBlock(const std::function<void()> &block);
    // Runs the block and counts it; at most once per 5 s (and at the first call) logs
    // "<mean duration> <calls per second> <period length> <count>" and starts a new period.
    static void timeProfileBlock(const std::function<void()> &block);

    // The counters of timeProfileBlock, separate so they can be driven by a test clock.
    struct TimeProfile {
        double lastReport = 0; // seconds since 2001-01-01 UTC
        int count = 0;
        double total = 0;
        // Counts one call of `duration` seconds ending at `now`; the report line when due.
        std::optional<QString> add(double now, double duration);
    };

    // --- threads --------------------------------------------------------------------------------

    // Runs the work on a newly created, detached thread and returns at once. An exception
    // escaping the work is caught and logged.
    static void object(std::function<void()> work);
    // The object's parameterless member on a new thread; the object is kept alive until it ran.
    template <class T>
    static void object(std::shared_ptr<T> target, void (T::*member)())
    {
        if (!target || !member)
            return;
        object([target = std::move(target), member] { ((*target).*member)(); });
    }
};
