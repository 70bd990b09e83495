/*
 * Computes time texts, fitted rectangles, perspective sizes, pictures and timing logs in static
 * functions. The fitting functions choose one ratio and leave the centring to scaledAbout. The
 * perspective size functions set up a quadratic and take its root from positiveRoot. The functions
 * that make a picture open a bitmap context, draw into it and return its picture. Notify signals
 * are passed to the main thread, and object() starts a detached thread.
 */
#include "conversion/CommonFunction.h"

#include "platform/foundation/MainThread.h"
#include "platform/picture/BitmapContext.h"
#include "platform/picture/Picture.h"
#include "platform/picture/TextRaster.h"

#include <QCryptographicHash>
#include <QCursor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QRegularExpression>
#include <QSysInfo>
#include <QWidget>
#include <QtDebug>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// Truncates toward zero into the int range; NaN gives 0.
int wholeSeconds(float seconds)
{
    // std::clamp passes NaN through, and converting NaN to int is undefined, so it is answered
    // first.
    if (std::isnan(seconds))
        return 0;
    // The bounds are doubles because float would round INT_MAX up to 2147483648, one past the
    // range.
    return int(std::clamp(double(seconds), double(INT_MIN), double(INT_MAX)));
}

// s scaled by 1 / f and centred on the point (cx, cy); f in single precision, at least 0.01.
QRectF scaledAbout(const QRectF &s, float f, double cx, double cy)
{
    if (!(f >= 0.01f)) // also NaN (0 / 0)
        f = 0.01f;
    // A ratio of 2 halves a 200 x 100 rectangle; the floor of 0.01 limits enlargement to 100
    // times.
    const double w = s.width() / f;
    const double h = s.height() / f;
    return QRectF(cx - w / 2, cy - h / 2, w, h);
}

double length(const QPointF &p)
{
    return std::hypot(p.x(), p.y());
}

// The picture's extent when it is one that can be measured and drawn whole.
std::optional<QRectF> drawableExtent(const kv::Picture &image)
{
    if (image.isNull() || image.isInfinite())
        return std::nullopt;
    const QRectF e = image.extent();
    if (!(e.width() > 0) || !(e.height() > 0))
        return std::nullopt;
    return e;
}

std::shared_ptr<kv::BitmapContext> contextOfSize(const QSizeF &size)
{
    if (!(size.width() > 0) || !(size.height() > 0))
        return nullptr;
    return kv::BitmapContext::create(int(std::ceil(size.width())), int(std::ceil(size.height())),
                                     kv::BitmapContext::Format::RGBA);
}

// The least n below 100 with n * tile >= need; 0 when there is none.
int tilesToCover(double tile, double need)
{
    // A tile of 40 covers 100 at n = 3 (120). A tile of 1 would need 100 copies and gives 0.
    for (int n = 1; n < 100; ++n)
        if (n * tile >= need)
            return n;
    return 0;
}

double secondsSinceReferenceDate()
{
    static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return double(QDateTime::currentMSecsSinceEpoch() - reference) / 1000.0;
}

} // namespace

// --- time texts ----------------------------------------------------------------------------------

QString CommonFunction::timeStrFromSecond(float seconds)
{
    const int s = std::max(0, wholeSeconds(seconds));
    return QString::asprintf("%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
}

QString CommonFunction::shortTimeStrFromSecond(float seconds)
{
    const int s = wholeSeconds(seconds);
    return QString::asprintf("%02d:%02d", s / 60, s % 60);
}

QString CommonFunction::shaString(const QString &string)
{
    return QString::fromLatin1(QCryptographicHash::hash(string.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// --- rectangle fitting ---------------------------------------------------------------------------

QRectF CommonFunction::scaleRectIn(const QRectF &s, const QRectF &t)
{
    // The larger ratio belongs to the tighter side: 400 x 100 into 200 x 200 gives max(2, 0.5) =
    // 2, so the result is 200 x 50.
    const float f = std::max(float(s.width() / t.width()), float(s.height() / t.height()));
    return scaledAbout(s, f, t.x() + t.width() / 2, t.y() + t.height() / 2);
}

QRectF CommonFunction::scaleRectFull(const QRectF &s, const QRectF &t)
{
    // The smaller ratio lets the other side overshoot: 400 x 100 over 200 x 200 gives min(2, 0.5)
    // = 0.5, so the result is 800 x 200.
    const float f = std::min(float(s.width() / t.width()), float(s.height() / t.height()));
    return scaledAbout(s, f, t.x() + t.width() / 2, t.y() + t.height() / 2);
}

QRectF CommonFunction::scaleRectContain(const QRectF &s, const QRectF &t)
{
    if (s.isEmpty())
        return s;
    float f = std::min(float(s.width() / t.width()), float(s.height() / t.height()));
    if (!(f >= 0.01f))
        f = 0.01f;
    // At 1 or more both sides of s reach those of t. Only sizes are compared, so s keeps its place
    // even away from t.
    if (!(f < 1.0f))
        return s;
    return scaledAbout(s, f, t.x() + t.width() / 2, t.y() + t.height() / 2);
}

// For a 50 x 200 rectangle and length 100 the ratio is min(0.5, 2) = 0.5, which gives 100 x 400.
QRectF CommonFunction::scaleRectMinLength(const QRectF &s, float length)
{
    // The square is centred on s, so an enlarged s keeps its centre.
    return scaleRectContain(s, rectForCenter(centerForRect(s), QSizeF(length, length)));
}

// --- points and rectangles -----------------------------------------------------------------------

QRectF CommonFunction::rectForCenter(const QPointF &c, const QSizeF &z)
{
    return QRectF(c.x() - z.width() / 2, c.y() - z.height() / 2, z.width(), z.height());
}

QRectF CommonFunction::rectForPointOther(const QPointF &p, const QPointF &q)
{
    return QRectF(float(std::min(p.x(), q.x())), float(std::min(p.y(), q.y())), float(std::abs(p.x() - q.x())),
                  float(std::abs(p.y() - q.y())));
}

QPointF CommonFunction::centerForRect(const QRectF &r)
{
    return QPointF(r.x() + r.width() / 2, r.y() + r.height() / 2);
}

QSizeF CommonFunction::convertSize(const QSizeF &size, float scale)
{
    return QSizeF(size.width() * scale, size.height() * scale);
}

QPointF CommonFunction::convertPointScale(const QPointF &point, float scale)
{
    return QPointF(point.x() * scale, point.y() * scale);
}

QRectF CommonFunction::convertRect(const QRectF &rect, float scale)
{
    return QRectF(rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale);
}

float CommonFunction::minOfOne(float one, float two, float three, float four)
{
    return std::min({one, two, three, four});
}

float CommonFunction::maxOfOne(float one, float two, float three, float four)
{
    return std::max({one, two, three, four});
}

// --- angles --------------------------------------------------------------------------------------

float CommonFunction::angleForPoint(const QPointF &p)
{
    const double r = length(p);
    if (!(r > 0))
        return 0;
    // asin gives the angle within the first quadrant, and the mirrorings below, in this order,
    // move it to the right one: (-1, -1) goes from π/4 to 3π/4 to 5π/4.
    double a = std::asin(std::abs(p.y()) / r);
    if (p.x() < 0)
        a = M_PI - a;
    if (p.y() < 0)
        a = 2 * M_PI - a;
    return float(a);
}

QPointF CommonFunction::pointForLength(float length, float angle)
{
    return QPointF(length * std::cos(angle), length * std::sin(angle));
}

double CommonFunction::lengthForFixed(const QPointF &fixed, const QPointF &oldDrag, const QPointF &drag)
{
    const double r = length(drag - fixed);
    // With fixed (0, 0), oldDrag (1, 0) and drag (3, 4), r is 5 and the cosine 0.6, giving 3. An
    // oldDrag equal to fixed counts as the x axis.
    return std::abs(r * std::cos(double(angleForPoint(drag - fixed)) - double(angleForPoint(oldDrag - fixed))));
}

// --- perspective ---------------------------------------------------------------------------------

QPointF CommonFunction::convertPointFromTransform(const QPointF &p, const Transform3D &t)
{
    const float w = std::max(float(p.x() * t.m14 + p.y() * t.m24 + t.m44), 0.01f);
    return QPointF((p.x() * t.m11 + p.y() * t.m21 + t.m41) / w, (p.x() * t.m12 + p.y() * t.m22 + t.m42) / w);
}

QPointF CommonFunction::convertPointToTransform(const QPointF &p, const Transform3D &t)
{
    // x and y solve the two lines that projecting (x, y, 0, 1) to p gives (Cramer's rule).
    const double a1 = t.m14 * p.x() - t.m11, b1 = t.m24 * p.x() - t.m21, c1 = t.m41 - t.m44 * p.x();
    const double a2 = t.m14 * p.y() - t.m12, b2 = t.m24 * p.y() - t.m22, c2 = t.m42 - t.m44 * p.y();
    // With the identity plus m41 = 10 and p = (15, 0), the lines are -x = -5 and -y = 0, d is 1,
    // and the result is (5, 0).
    const double d = a1 * b2 - a2 * b1;
    return QPointF(float((c1 * b2 - c2 * b1) / d), float(-(c1 * a2 - c2 * a1) / d));
}

double CommonFunction::positiveRoot(double a, double b, double c)
{
    // A transform without perspective has no squared term, and the general formula would divide by
    // zero.
    if (a == 0)
        return -c / b;
    // With a above 0 and c below 0 the roots have opposite signs, and adding the square root picks
    // the positive one: (1, 2, -3) gives (4 - 2) / 2 = 1.
    return (std::sqrt(b * b - 4 * a * c) - b) / (2 * a);
}

QRectF CommonFunction::rectForPointOtherTransform(const QPointF &p, const QPointF &q, const Transform3D &t)
{
    const QPointF d = p - q;
    // k is the ratio of width to height for which the projected diagonal runs parallel to d.
    const double k = (t.m22 * d.x() - t.m21 * d.y()) / (t.m11 * d.y() - t.m12 * d.x());
    const double a = (t.m14 * k + t.m24) / 2;
    const double r = 2 * length(d) / length(QPointF(k * t.m11 + t.m21, k * t.m12 + t.m22));
    // At height s the two corners have divisors m44 + a * s and m44 - a * s; setting the distance
    // between their projections to |d| gives this quadratic. m41 and m42 are left out, so it holds
    // for transforms that keep the origin in place. With the identity and d = (3, 4), k is 0.75, r
    // is 8 and s is 4: a 3 x 4 rectangle.
    const float s = float(positiveRoot(a * a * r, 2 * t.m44, -t.m44 * t.m44 * r));
    return rectForCenter(QPointF(0, 0), QSizeF(std::abs(k * s), s));
}

float CommonFunction::widthForLength(float length, const Transform3D &t)
{
    // The unknown is half the width, hence the doubled root; its ends have divisors m44 plus and
    // minus half * m14. Here too m41 and m42 count as 0. With m11 = 2 in an otherwise identity
    // transform, length 10 solves 4 * half = 10 and gives width 5.
    const double b = 2 * std::sqrt(t.m11 * t.m11 + t.m12 * t.m12) * t.m44;
    return float(2 * positiveRoot(length * t.m14 * t.m14, b, -length * t.m44 * t.m44));
}

float CommonFunction::heightForLength(float length, const Transform3D &t)
{
    const double b = 2 * std::sqrt(t.m21 * t.m21 + t.m22 * t.m22) * t.m44;
    return float(2 * positiveRoot(length * t.m24 * t.m24, b, -length * t.m44 * t.m44));
}

// --- pictures ------------------------------------------------------------------------------------

void CommonFunction::drawImage(kv::BitmapContext &context, const kv::Picture &image, const QRectF &rect)
{
    const auto extent = drawableExtent(image);
    if (!extent)
        return;
    const QRectF fitted = scaleRectIn(QRectF(QPointF(0, 0), extent->size()), rect);
    context.drawPicture(image, fitted, *extent, kv::CompositeOp::SourceOver, 1.0);
}

kv::Picture CommonFunction::rotateImage(const kv::Picture &image, const QSizeF &size, float degrees)
{
    const auto context = contextOfSize(size);
    if (!context)
        return kv::Picture();
    if (const auto extent = drawableExtent(image)) {
        // Moving the origin to the centre, turning and moving back keeps the centre in place.
        // Corners turned past the bitmap's edge are lost.
        context->translateCTM(size.width() / 2, size.height() / 2);
        context->rotateCTM(qDegreesToRadians(double(degrees)));
        context->translateCTM(-size.width() / 2, -size.height() / 2);
        context->drawPicture(image, QRectF(QPointF(0, 0), size), *extent);
    }
    return context->makePicture();
}

kv::Picture CommonFunction::getNoScaledImage(const kv::Picture &image, const QSizeF &size)
{
    const auto context = contextOfSize(size);
    if (!context)
        return kv::Picture();
    if (const auto extent = drawableExtent(image)) {
        // Tiles beyond the size are cut off; every tile counted starts inside it.
        const int rows = tilesToCover(extent->height(), size.height());
        // A 40 x 30 picture over 100 x 50 needs 2 rows and 3 columns. If either count is 0,
        // nothing is drawn.
        const int columns = tilesToCover(extent->width(), size.width());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                context->drawPicture(image, QRectF(QPointF(c * extent->width(), r * extent->height()), extent->size()),
                                     *extent);
    }
    return context->makePicture();
}

void CommonFunction::drawTitleAtRect(kv::BitmapContext &context, const QRectF &rect, const QString &string,
                                     int fontSize, const QColor &color)
{
    kv::TextStyle style;
    style.font = kv::systemFont(fontSize);
    style.color = kv::Color::fromQColor(color);
    style.alignment = Qt::AlignHCenter;
    style.wrap = false;
    const QString line = QFontMetricsF(style.font).elidedText(string, Qt::ElideMiddle, rect.width());
    context.drawText(line, style, rect);
}

// --- windows -------------------------------------------------------------------------------------

void CommonFunction::showWindowNib(QWidget *window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

void CommonFunction::flushObject(QObject *object, const char *key)
{
    if (!object || !key)
        return;
    const QMetaObject *meta = object->metaObject();
    const int index = meta->indexOfProperty(key);
    if (index < 0 || !meta->property(index).hasNotifySignal())
        return;
    const QMetaProperty property = meta->property(index);
    // The object may be destroyed before the main thread runs this, so the lambda holds a
    // QPointer, which then reads null.
    kv::performOnMainThread([guard = QPointer<QObject>(object), property] {
        QObject *target = guard.data();
        if (!target)
            return;
        const QMetaMethod notify = property.notifySignal();
        if (notify.parameterCount() == 0) {
            notify.invoke(target, Qt::DirectConnection);
            return;
        }
        // A notify signal that carries the value gets the value as it is now.
        QVariant value = property.read(target);
        // The argument only points at the data in `value`; a direct call is over before that local
        // goes away.
        notify.invoke(target, Qt::DirectConnection, QGenericArgument(value.typeName(), value.constData()));
    });
}

void CommonFunction::setFullSubview(QWidget *view, QWidget *superview)
{
    if (!view || !superview)
        return;
    // setParent hides the view, so show() must follow it. The geometry is copied once and does not
    // follow later resizes of the superview.
    view->setParent(superview);
    view->setGeometry(superview->rect());
    view->show();
}

QPointF CommonFunction::eventMousePointInView(const QWidget *view)
{
    if (!view)
        return QPointF();
    // This is the cursor's position at the call. Qt counts y downwards, so 30 below the top of a
    // view 100 high becomes 70.
    const QPointF p = view->mapFromGlobal(QPointF(QCursor::pos()));
    return QPointF(p.x(), view->height() - p.y());
}

// --- system --------------------------------------------------------------------------------------

bool CommonFunction::getSystemVersionMajor(unsigned *major, unsigned *minor, unsigned *bugFix)
{
    static const QRegularExpression release(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch match = release.match(QSysInfo::kernelVersion());
    if (!match.hasMatch())
        return false;
    // All three numbers are parsed before the first is written, so a failure, such as a number too
    // large for unsigned, leaves the caller's values untouched.
    unsigned parts[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        parts[i] = match.captured(i + 1).toUInt(&ok);
        if (!ok)
            return false;
    }
    for (auto [out, value] : {std::pair{major, parts[0]}, std::pair{minor, parts[1]}, std::pair{bugFix, parts[2]}})
        if (out)
            *out = value;
    return true;
}

bool CommonFunction::OSIsSnowLeopard()
{
    unsigned major = 0, minor = 0;
    return getSystemVersionMajor(&major, &minor, nullptr) && major == 10 && minor == 6;
}

// --- timing --------------------------------------------------------------------------------------

void CommonFunction::timeBlock(const std::function<void()> &block)
{
    QElapsedTimer timer;
    timer.start();
    if (block)
        block();
    qInfo("%f", double(timer.nsecsElapsed()) / 1e9);
}

std::optional<QString> CommonFunction::TimeProfile::add(double now, double duration)
{
    ++count;
    total += duration;
    // lastReport starts at 0, so the first period is the whole time since 2001 and is reported at
    // once.
    const double period = now - lastReport;
    if (!(period > 5.0))
        return std::nullopt;
    // With lastReport 100, count 9 and total 0.9, add(106, 0.6) reaches count 10 and total 1.5 and
    // returns "0.150000 1.666667 6.000000 10".
    const QString line = QString::asprintf("%f %f %f %d", total / std::max(count, 1), count / period, period, count);
    lastReport = now;
    count = 0;
    total = 0;
    return line;
}

void CommonFunction::timeProfileBlock(const std::function<void()> &block)
{
    static std::mutex mutex;
    static TimeProfile profile;
    QElapsedTimer timer;
    timer.start();
    if (block)
        block();
    const double duration = double(timer.nsecsElapsed()) / 1e9;
    std::optional<QString> report;
    {
        // The lock covers just the counters, so blocks can run on several threads at once and may
        // themselves call timeProfileBlock without deadlock.
        std::lock_guard lock(mutex);
        report = profile.add(secondsSinceReferenceDate(), duration);
    }
    if (report)
        qInfo().noquote() << *report;
}

// --- threads -------------------------------------------------------------------------------------

void CommonFunction::object(std::function<void()> work)
{
    if (!work)
        return;
    // The thread owns the work after the move. Nothing joins it, so work still running at process
    // exit is cut off.
    std::thread([work = std::move(work)] {
        // An exception leaving a thread's function would end the process through std::terminate,
        // so both handlers stop it here.
        try {
            work();
        } catch (const std::exception &e) {
            qWarning().noquote() << "CommonFunction: background work raised" << e.what();
        } catch (...) {
            qWarning() << "CommonFunction: background work raised an exception";
        }
    }).detach();
}
