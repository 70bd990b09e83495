// Keyed archives: objects and values written as a binary property list in the keyed-archive
// layout ($archiver, $top, $objects, UID references, $class with $classname).
//
// A class that can be archived derives from kv::Coding, implements encodeWithCoder() and
// initWithCoder(), and registers a factory under its class name (KV_REGISTER_CODING_CLASS).
// Values travel as QVariant: bool, integers, double, QString, QByteArray, QDateTime,
// QVariantList, QVariantMap, QRectF, QPointF, QSizeF, QImage, QColor and kv::CodingPtr.
//
// Decoding is strict: an unknown class, a value of the wrong type, a NaN or a damaged file
// puts the unarchiver into its failed state (logged once); from then on every decode gives
// zero/empty and the top-level calls return an empty result. A missing key is not an error:
// it reads as zero, false or empty. docs/archive-format.md describes the bytes.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <type_traits>

class QColor;
class QImage;

namespace kv {

class KeyedArchiver;
class KeyedUnarchiver;

// Base of every object a keyed archive can hold by class.
class Coding
{
public:
    virtual ~Coding() = default;
    // The name the class is registered and archived under ("$classname").
    virtual QString className() const = 0;
    // Writes the object's state with the coder's encode...() calls.
    virtual void encodeWithCoder(KeyedArchiver &coder) = 0;
    // Reads the state back into a freshly made object (made by the registered factory, so its
    // defaults are set). Returning false makes the reference decode as nil; a damaged value
    // should rather call coder.failWithError(), which fails the whole archive.
    virtual bool initWithCoder(KeyedUnarchiver &coder) = 0;
};

using CodingPtr = std::shared_ptr<Coding>;

// Class name -> factory. Only registered classes decode.
class ClassRegistry
{
public:
    using Factory = std::function<CodingPtr()>;
    static void registerClass(const QString &className, Factory factory);
    static CodingPtr create(const QString &className);
    static bool isRegistered(const QString &className);
};

template <class T>
bool registerCodingClass(const QString &className)
{
    static_assert(std::is_base_of_v<Coding, T>, "archivable classes derive from kv::Coding");
    ClassRegistry::registerClass(className, [] { return std::static_pointer_cast<Coding>(std::make_shared<T>()); });
    return true;
}

// Registers T under its own C++ name when the library holding the line is loaded.
// Use at namespace scope in the class's .cpp file.
#define KV_REGISTER_CODING_CLASS(T) \
    [[maybe_unused]] static const bool kvCodingRegistered_##T = ::kv::registerCodingClass<T>(QStringLiteral(#T))

// An object in a QVariant (the form objects take inside arrays and dictionaries).
QVariant objectVariant(const CodingPtr &object);
template <class T>
QVariant objectVariant(const std::shared_ptr<T> &object)
{
    return objectVariant(std::static_pointer_cast<Coding>(object));
}
// The object a QVariant holds (null when it holds none, or one of another class).
CodingPtr objectFromVariant(const QVariant &value);
template <class T>
std::shared_ptr<T> objectFromVariant(const QVariant &value)
{
    return std::dynamic_pointer_cast<T>(objectFromVariant(value));
}

// Writes a keyed archive. Encode calls before any object is open write into "$top": a file of
// top-level keys, or the root object with encodeRootObject().
class KeyedArchiver
{
public:
    KeyedArchiver();
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver &) = delete;
    KeyedArchiver &operator=(const KeyedArchiver &) = delete;

    // Any supported value; a null QVariant is stored as nil. The same object (same pointer)
    // encoded twice is one object in the archive; back references to an object still being
    // encoded become references to it.
    void encodeObject(const QVariant &value, const QString &key);
    void encodeObject(const CodingPtr &object, const QString &key);
    template <class T>
    void encodeObject(const std::shared_ptr<T> &object, const QString &key)
    {
        encodeObject(std::static_pointer_cast<Coding>(object), key);
    }
    void encodeObject(const QString &value, const QString &key) { encodeObject(QVariant(value), key); }

    // Scalars and geometry, stored inline in the current object.
    void encodeBool(bool value, const QString &key);
    void encodeInt(qint64 value, const QString &key);
    void encodeDouble(double value, const QString &key); // NaN fails the archive
    void encodeBytes(const QByteArray &bytes, const QString &key);
    void encodeRect(const QRectF &rect, const QString &key);   // "{{x, y}, {w, h}}"
    void encodePoint(const QPointF &point, const QString &key); // "{x, y}"
    void encodeSize(const QSizeF &size, const QString &key);    // "{w, h}"

    // The archive's root object, under "$top" key "root".
    void encodeRootObject(const QVariant &root);

    // The binary property list; empty when encoding failed (see errorString()).
    QByteArray finishEncoding();
    bool failed() const;
    QString errorString() const;
    // Marks the archive failed (for a class that finds it cannot write itself).
    void failWithError(const QString &message);

    // One-call forms. Writing a file is atomic (temporary file, fsync, rename).
    static QByteArray archivedDataWithRootObject(const QVariant &root, QString *error = nullptr);
    static bool archiveRootObjectToFile(const QVariant &root, const QString &path, QString *error = nullptr);

    struct Private;

private:
    std::unique_ptr<Private> d;
};

// Reads a keyed archive. Decode calls before any object is open read from "$top".
class KeyedUnarchiver
{
public:
    explicit KeyedUnarchiver(const QByteArray &data);
    ~KeyedUnarchiver();
    KeyedUnarchiver(const KeyedUnarchiver &) = delete;
    KeyedUnarchiver &operator=(const KeyedUnarchiver &) = delete;

    // Reads a whole file (size-limited); a missing or unreadable file gives a failed unarchiver.
    static std::unique_ptr<KeyedUnarchiver> forReadingFromFile(const QString &path);

    bool containsValueForKey(const QString &key) const;
    // All keys of the current object (or of $top).
    QStringList allKeys() const;

    // Any value: nil and missing keys give a null QVariant. Numbers come back as qint64,
    // double or bool; arrays as QVariantList; rectangles etc. boxed as values as QRectF/...
    QVariant decodeObject(const QString &key);
    // Typed forms: a value of another type fails the archive; nil/missing give empty.
    CodingPtr decodeCodingObject(const QString &key);
    template <class T>
    std::shared_ptr<T> decodeObjectOfClass(const QString &key)
    {
        const CodingPtr object = decodeCodingObject(key);
        if (!object)
            return nullptr;
        auto typed = std::dynamic_pointer_cast<T>(object);
        if (!typed)
            failWithError(QStringLiteral("object for key \"%1\" is of the unexpected class %2").arg(key, object->className()));
        return typed;
    }
    QString decodeString(const QString &key);
    QByteArray decodeData(const QString &key);
    QDateTime decodeDate(const QString &key);
    QVariantList decodeArray(const QString &key);
    QVariantMap decodeDictionary(const QString &key);
    QImage decodeImage(const QString &key);
    QColor decodeColor(const QString &key);

    bool decodeBool(const QString &key);
    qint64 decodeInt(const QString &key);
    double decodeDouble(const QString &key); // NaN fails the archive
    QByteArray decodeBytes(const QString &key);
    QRectF decodeRect(const QString &key);
    QPointF decodePoint(const QString &key);
    QSizeF decodeSize(const QString &key);

    // The root object under "$top" key "root".
    QVariant decodeRootObject();

    bool failed() const;
    QString errorString() const;
    void failWithError(const QString &message);

    // One-call forms: the root object, or a null QVariant (error set) on any failure.
    static QVariant unarchiveObjectWithData(const QByteArray &data, QString *error = nullptr);
    static QVariant unarchiveObjectWithFile(const QString &path, QString *error = nullptr);

    struct Private;

private:
    KeyedUnarchiver();
    std::unique_ptr<Private> d;
};

// Largest archive file read (bytes).
inline constexpr qint64 kMaxArchiveFileSize = 512ll * 1024 * 1024;

} // namespace kv

Q_DECLARE_METATYPE(kv::CodingPtr)
