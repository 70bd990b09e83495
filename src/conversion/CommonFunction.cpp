#include "conversion/CommonFunction.h"

#include <QCryptographicHash>
#include <QtDebug>

#include <algorithm>
#include <exception>
#include <thread>

QString CommonFunction::shaString(const QString &string)
{
    return QString::fromLatin1(QCryptographicHash::hash(string.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QRectF CommonFunction::scaleRectIn(const QRectF &s, const QRectF &t)
{
    // The factor is taken in single precision and never below 0.01, so an empty target gives
    // a tiny (not infinite) rectangle and an empty source an empty one.
    float f = std::max(static_cast<float>(s.width() / t.width()), static_cast<float>(s.height() / t.height()));
    if (!(f >= 0.01f)) // also NaN (0 / 0)
        f = 0.01f;
    const double w = s.width() / f;
    const double h = s.height() / f;
    return QRectF(t.x() + (t.width() - w) / 2, t.y() + (t.height() - h) / 2, w, h);
}

void CommonFunction::object(std::function<void()> work)
{
    if (!work)
        return;
    std::thread([work = std::move(work)] {
        try {
            work();
        } catch (const std::exception &e) {
            qWarning().noquote() << "CommonFunction: background work raised" << e.what();
        } catch (...) {
            qWarning() << "CommonFunction: background work raised an exception";
        }
    }).detach();
}
