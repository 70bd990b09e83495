// Class operations shared by the export engine: SHA-256 text, aspect-fit rectangles and
// running work on a new thread.
#pragma once

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

class CommonFunction
{
public:
    CommonFunction() = delete;

    // Lower-case hexadecimal SHA-256 of the string's UTF-8 bytes (64 characters).
    static QString shaString(const QString &string);

    // The rectangle s aspect-fitted into t and centred there; a smaller s is enlarged too.
    // Rectangles are (x, y, width, height), y up.
    static QRectF scaleRectIn(const QRectF &s, const QRectF &t);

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
