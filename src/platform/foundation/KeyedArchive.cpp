// Class registry and the keyed archiver.
#include "platform/foundation/KeyedArchive.h"

#include "platform/foundation/FileOps.h"
#include "platform/foundation/GeometryStrings.h"
#include "platform/foundation/KeyedArchivePrivate.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QtDebug>

#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>

namespace kv {

// ---- class registry -------------------------------------------------------------------------

namespace {
// The mutex guards the table; every access to the factories takes it first.
struct Registry
{
    std::mutex mutex;
    QHash<QString, ClassRegistry::Factory> factories;
};
Registry &registry()
{
    // Built on first use, so the table exists even when a class is registered during the static
    // initialisation of another source file.
    static Registry instance;
    return instance;
}
} // namespace

void ClassRegistry::registerClass(const QString &className, Factory factory)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // Registering a name a second time replaces its earlier factory.
    r.factories.insert(className, std::move(factory));
}

CodingPtr ClassRegistry::create(const QString &className)
{
    Factory factory;
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        // The factory is copied out under the lock and called after the lock is released. The
        // mutex is not recursive, so a factory that used the registry itself would otherwise
        // deadlock. An unknown name gives an empty factory, and so a null object.
        factory = r.factories.value(className);
    }
    return factory ? factory() : nullptr;
}

bool ClassRegistry::isRegistered(const QString &className)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.factories.contains(className);
}

QVariant objectVariant(const CodingPtr &object)
{
    // A null pointer becomes an invalid QVariant, which encodeValue() stores as a reference to
    // "$null".
    if (!object)
        return QVariant();
    return QVariant::fromValue(object);
}

CodingPtr objectFromVariant(const QVariant &value)
{
    // Only a variant holding exactly a CodingPtr passes. Without this check QVariant might try a
    // conversion; any other content, an invalid variant included, gives null.
    if (value.metaType() != QMetaType::fromType<CodingPtr>())
        return nullptr;
    return value.value<CodingPtr>();
}

// ---- archiver -------------------------------------------------------------------------------

struct KeyedArchiver::Private
{
    plist_t root = nullptr;    // the whole archive
    plist_t top = nullptr;     // $top (owned by root)
    plist_t objects = nullptr; // $objects (owned by root)
    // The back is the dictionary that keyed values go into. The bottom entry is $top, so a size of
    // 1 means no object is being encoded.
    std::vector<plist_t> stack; // the dictionary being written
    // Objects are recognised by address, not by equality: two equal but separate objects get two
    // entries.
    std::unordered_map<const Coding *, quint64> objectUids;
    std::vector<CodingPtr> keepAlive; // pointers stay unique while encoding
    // Strings, by contrast, are shared by content, so a repeated text or dictionary key is stored
    // once.
    QHash<QString, quint64> stringUids;
    QHash<QString, quint64> classUids;
    // Passed to encodeWithCoder(), so that nested objects write through the same archiver and
    // share its tables.
    KeyedArchiver *owner = nullptr;
    QString error;
    bool finished = false;
    // Lists, dictionaries and objects all count towards this one nesting depth, in whatever
    // mixture they occur.
    int depth = 0;

    void fail(const QString &message)
    {
        // The first failure is kept, since later ones may only follow from it. A non-empty error
        // is also the failed state itself, so a message passed here must not be empty.
        if (!error.isEmpty())
            return;
        error = message;
        qWarning().noquote() << "KeyedArchiver:" << message;
    }
    bool failed() const { return !error.isEmpty(); }

    quint64 append(plist_t node)
    {
        // A uid is the node's index in $objects: with three nodes there, the next one gets uid 3.
        // The array takes ownership of the node, and nothing may be removed from it later, or the
        // uids already given out would point to the wrong nodes.
        const quint64 uid = plist_array_get_size(objects);
        plist_array_append_item(objects, node);
        return uid;
    }
    plist_t current() const { return stack.back(); }
    void set(const QString &key, plist_t node)
    {
        // The dictionary takes ownership of the node, and using a key twice in one dictionary
        // replaces the first value.
        plist_dict_set_item(current(), archive::escapeKey(key).toUtf8().constData(), node);
    }

    quint64 stringUid(const QString &s);
    quint64 classUid(const QString &className);
    std::optional<quint64> encodeValue(const QVariant &value);
    std::optional<quint64> encodeCoding(const CodingPtr &object, KeyedArchiver &owner);
    quint64 containerObject(const char *className, plist_t dict);
    bool checkString(const QString &s);
};

bool KeyedArchiver::Private::checkString(const QString &s)
{
    // The property list library takes strings as NUL-terminated C text, so "a", NUL, "b" would be
    // stored as just "a". Refusing it avoids a silent loss.
    if (s.contains(QChar(0))) {
        fail(QStringLiteral("a string holds a NUL character"));
        return false;
    }
    return true;
}

quint64 KeyedArchiver::Private::stringUid(const QString &s)
{
    // Callers run checkString() first; this method does no checking of its own.
    auto it = stringUids.constFind(s);
    if (it != stringUids.constEnd())
        return it.value();
    const quint64 uid = append(plist_new_string(s.toUtf8().constData()));
    stringUids.insert(s, uid);
    return uid;
}

quint64 KeyedArchiver::Private::classUid(const QString &className)
{
    auto it = classUids.constFind(className);
    if (it != classUids.constEnd())
        return it.value();
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "$classname", plist_new_string(className.toUtf8().constData()));
    plist_t classes = plist_new_array();
    // The chain lists the class itself and then NSObject as its only ancestor, whatever the C++
    // inheritance is. These names sit directly in the class dictionary and do not pass through
    // stringUid().
    plist_array_append_item(classes, plist_new_string(className.toUtf8().constData()));
    plist_array_append_item(classes, plist_new_string("NSObject"));
    plist_dict_set_item(dict, "$classes", classes);
    const quint64 uid = append(dict);
    classUids.insert(className, uid);
    return uid;
}

// Appends a finished container object with its class and returns its uid.
quint64 KeyedArchiver::Private::containerObject(const char *className, plist_t dict)
{
    // The class is looked up before the container is appended, so on first use the class entry
    // gets the lower uid. Ownership of the dictionary passes to $objects.
    plist_dict_set_item(dict, "$class", plist_new_uid(classUid(QString::fromLatin1(className))));
    return append(dict);
}

std::optional<quint64> KeyedArchiver::Private::encodeCoding(const CodingPtr &object, KeyedArchiver &owner)
{
    if (!object)
        return 0;
    // Must come before anything is written: this lookup is what ends a cycle. If A holds B and B
    // holds A, encoding B finds A's reserved uid here and does not enter A again.
    auto found = objectUids.find(object.get());
    if (found != objectUids.end())
        return found->second; // the same object again, or a back reference to one in progress
    const QString className = object->className();
    // An empty name could not be looked up when reading, and names starting with "$" are kept
    // apart from the archive's own markers such as "$null".
    if (className.isEmpty() || className.startsWith(QLatin1Char('$'))) {
        fail(QStringLiteral("an object has no usable class name"));
        return std::nullopt;
    }
    // Reserve the object's place first so references from inside it find it.
    const quint64 uid = append(plist_new_dict());
    // Recorded before encodeWithCoder() runs, for the same reason as the reserved place: the
    // object's own contents may refer back to it.
    objectUids.emplace(object.get(), uid);
    // The address is the lookup key. If a temporary object were freed during encoding, a new one
    // could get the same address and be mistaken for it.
    keepAlive.push_back(object);
    plist_t dict = plist_new_dict();
    // From here until the pop, the public encode calls made by the object fill this dictionary
    // instead of that of its parent.
    stack.push_back(dict);
    object->encodeWithCoder(owner);
    stack.pop_back();
    plist_dict_set_item(dict, "$class", plist_new_uid(classUid(className)));
    // Swaps the filled dictionary in for the empty placeholder, keeping the uid. In a new archive
    // whose root object holds one string, "$null" is 0, the object 1, the string 2 and the
    // object's class 3. The swap comes before the failure check, so the dictionary has an owner in
    // either case.
    plist_array_set_item(objects, dict, static_cast<uint32_t>(uid));
    if (failed())
        return std::nullopt;
    return uid;
}

std::optional<quint64> KeyedArchiver::Private::encodeValue(const QVariant &value)
{
    // Once something has failed nothing more is appended, so the calls an object still makes after
    // an error end here quickly.
    if (failed())
        return std::nullopt;
    // Uid 0 is the "$null" entry the constructor puts first. It is a valid result, different from
    // nullopt, which means failure.
    if (!value.isValid())
        return 0;
    const int type = value.metaType().id();
    switch (type) {
    case QMetaType::Bool:
        return append(plist_new_bool(value.toBool() ? 1 : 0));
    // The signed kinds are widened to 64 bits and handed over by bit pattern, the same way
    // encodeInt() does it.
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return append(plist_new_uint(static_cast<quint64>(value.toLongLong())));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const qulonglong v = value.toULongLong();
        // Values from 2^63 upwards share their bit patterns with negative signed numbers, so they
        // are refused instead of being stored ambiguously. The largest accepted value is
        // 9223372036854775807.
        if (v > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            fail(QStringLiteral("an unsigned number is too large"));
            return std::nullopt;
        }
        return append(plist_new_uint(v));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = value.toDouble();
        // Only NaN is refused; an infinite number passes this check, unlike in rectangles, points
        // and sizes.
        if (std::isnan(v)) {
            fail(QStringLiteral("a number is NaN"));
            return std::nullopt;
        }
        return append(plist_new_real(v));
    }
    case QMetaType::QString: {
        const QString s = value.toString();
        if (!checkString(s))
            return std::nullopt;
        return stringUid(s);
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return append(plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size())));
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        // An invalid date becomes "$null", as null images and invalid colours do below.
        if (!date.isValid())
            return 0;
        plist_t dict = plist_new_dict();
        // Milliseconds become fractional seconds, so 1500 ms is 1.5 before the offset moves it to
        // the archive's reference date. The count is taken in UTC, so the time zone of the
        // QDateTime is not kept.
        const double t = static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0 - archive::kReferenceDateOffset;
        plist_dict_set_item(dict, "NS.time", plist_new_real(t));
        return containerObject("NSDate", dict);
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        std::vector<quint64> uids;
        uids.reserve(list.size());
        // Bounds the recursion, so that deeply nested values end in an error and not in an
        // exhausted stack.
        if (++depth > archive::kMaxDepth) {
            fail(QStringLiteral("values are nested too deeply"));
            return std::nullopt;
        }
        // All items are encoded before the array node is made. A failing item therefore leaves no
        // unowned node to free, and the items get lower uids than their container. An invalid item
        // keeps its position as uid 0.
        for (const QVariant &item : list) {
            const auto uid = encodeValue(item);
            if (!uid) {
                --depth;
                return std::nullopt;
            }
            uids.push_back(*uid);
        }
        --depth;
        plist_t dict = plist_new_dict();
        plist_t array = plist_new_array();
        for (quint64 uid : uids)
            plist_array_append_item(array, plist_new_uid(uid));
        plist_dict_set_item(dict, "NS.objects", array);
        return containerObject("NSArray", dict);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // Keys in sorted order, so equal dictionaries give equal bytes.
        QVariantMap map;
        if (type == QMetaType::QVariantHash) {
            const QVariantHash hash = value.toHash();
            // A QVariantHash iterates in no fixed order; moving it into a map sorts the keys.
            for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
                map.insert(it.key(), it.value());
        } else {
            map = value.toMap();
        }
        std::vector<quint64> keys, values;
        if (++depth > archive::kMaxDepth) {
            fail(QStringLiteral("values are nested too deeply"));
            return std::nullopt;
        }
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            // Keys need the check here because they go straight to stringUid(), while string
            // values are checked in encodeValue().
            if (!checkString(it.key())) {
                --depth;
                return std::nullopt;
            }
            keys.push_back(stringUid(it.key()));
            const auto uid = encodeValue(it.value());
            if (!uid) {
                --depth;
                return std::nullopt;
            }
            values.push_back(*uid);
        }
        --depth;
        plist_t dict = plist_new_dict();
        plist_t keyArray = plist_new_array();
        plist_t valueArray = plist_new_array();
        // The two arrays are parallel: the key at index i belongs to the value at index i, so both
        // must grow together.
        for (size_t i = 0; i < keys.size(); ++i) {
            plist_array_append_item(keyArray, plist_new_uid(keys[i]));
            plist_array_append_item(valueArray, plist_new_uid(values[i]));
        }
        plist_dict_set_item(dict, "NS.keys", keyArray);
        plist_dict_set_item(dict, "NS.objects", valueArray);
        return containerObject("NSDictionary", dict);
    }
    case QMetaType::QRectF:
    case QMetaType::QRect:
    case QMetaType::QPointF:
    case QMetaType::QPoint:
    case QMetaType::QSizeF:
    case QMetaType::QSize: {
        plist_t dict = plist_new_dict();
        QString text;
        quint64 special = 0;
        const char *key = nullptr;
        if (type == QMetaType::QRectF || type == QMetaType::QRect) {
            // The integer forms are converted too, so QRect(1, 2, 3, 4) and the equal QRectF give
            // the same text, "{{1, 2}, {3, 4}}".
            const QRectF r = value.toRectF();
            if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height())) {
                // Nothing owns the dictionary yet, so it has to be freed by hand before leaving.
                plist_free(dict);
                fail(QStringLiteral("a rectangle is not finite"));
                return std::nullopt;
            }
            text = stringFromRect(r), special = archive::kValueRect, key = "NS.rectval";
        } else if (type == QMetaType::QPointF || type == QMetaType::QPoint) {
            const QPointF p = value.toPointF();
            if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
                plist_free(dict);
                fail(QStringLiteral("a point is not finite"));
                return std::nullopt;
            }
            text = stringFromPoint(p), special = archive::kValuePoint, key = "NS.pointval";
        } else {
            const QSizeF s = value.toSizeF();
            if (!std::isfinite(s.width()) || !std::isfinite(s.height())) {
                plist_free(dict);
                fail(QStringLiteral("a size is not finite"));
                return std::nullopt;
            }
            text = stringFromSize(s), special = archive::kValueSize, key = "NS.sizeval";
        }
        // The special number tells which of the three kinds this is, and the text key differs to
        // match, so the two must be chosen together.
        plist_dict_set_item(dict, "NS.special", plist_new_uint(special));
        plist_dict_set_item(dict, key, plist_new_string(text.toUtf8().constData()));
        return containerObject("NSValue", dict);
    }
    case QMetaType::QImage: {
        const QImage image = value.value<QImage>();
        if (image.isNull())
            return 0;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // PNG is lossless but is a format of its own, so what is stored are the encoded file
        // bytes, not the memory layout of the QImage.
        if (!image.save(&buffer, "PNG")) {
            fail(QStringLiteral("an image could not be written as PNG"));
            return std::nullopt;
        }
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "PNGData", plist_new_data(png.constData(), static_cast<uint64_t>(png.size())));
        return containerObject("KVImage", dict);
    }
    case QMetaType::QColor: {
        // Colours given in another model, such as HSV, are converted first, so only RGB components
        // are written.
        const QColor color = value.value<QColor>().toRgb();
        if (!color.isValid())
            return 0;
        // Four components as text, alpha last: opaque red is "1 0 0 1". Nine significant digits
        // are enough to recover a float exactly.
        QByteArray rgb = QStringLiteral("%1 %2 %3 %4")
                             .arg(color.redF(), 0, 'g', 9)
                             .arg(color.greenF(), 0, 'g', 9)
                             .arg(color.blueF(), 0, 'g', 9)
                             .arg(color.alphaF(), 0, 'g', 9)
                             .toLatin1();
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "NSColorSpace", plist_new_uint(1));
        plist_dict_set_item(dict, "NSRGB", plist_new_data(rgb.constData(), static_cast<uint64_t>(rgb.size())));
        return containerObject("NSColor", dict);
    }
    default:
        break;
    }
    // CodingPtr gets its type id at run time, so it cannot be a case label and is tested after the
    // switch.
    if (value.metaType() == QMetaType::fromType<CodingPtr>()) {
        if (++depth > archive::kMaxDepth) {
            fail(QStringLiteral("objects are nested too deeply"));
            --depth;
            return std::nullopt;
        }
        // The object may call encodeObject() on the owner, which leads back into encodeValue();
        // the depth raised above stays in force during that recursion.
        const auto uid = encodeCoding(value.value<CodingPtr>(), *owner);
        --depth;
        return uid;
    }
    // Unknown types are an error, not a null, so data cannot drop out of an archive unnoticed.
    fail(QStringLiteral("a value of type %1 cannot be archived").arg(QString::fromLatin1(value.metaType().name())));
    return std::nullopt;
}

KeyedArchiver::KeyedArchiver() : d(std::make_unique<Private>())
{
    d->owner = this;
    d->root = plist_new_dict();
    plist_dict_set_item(d->root, "$archiver", plist_new_string(archive::kArchiverName));
    plist_dict_set_item(d->root, "$version", plist_new_uint(archive::kArchiverVersion));
    plist_dict_set_item(d->root, "$top", plist_new_dict());
    plist_t objects = plist_new_array();
    // Has to be the first entry, because uid 0 is used for null throughout.
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_dict_set_item(d->root, "$objects", objects);
    // Borrowed pointers into the tree: the root owns them, and they must not be freed separately.
    d->top = plist_dict_get_item(d->root, "$top");
    d->objects = plist_dict_get_item(d->root, "$objects");
    d->stack.push_back(d->top);
}

KeyedArchiver::~KeyedArchiver()
{
    // Frees the whole tree, with $top, $objects and every node attached to them.
    plist_free(d->root);
}

void KeyedArchiver::encodeObject(const QVariant &value, const QString &key)
{
    // After finishEncoding() the bytes have already been handed out, so a late value could not
    // reach them; it is recorded as a failure.
    if (d->finished) {
        d->fail(QStringLiteral("encoding after the archive was finished"));
        return;
    }
    const auto uid = d->encodeValue(value);
    // On failure the key is left out. A null value still gets its key, referring to uid 0.
    if (uid)
        d->set(key, plist_new_uid(*uid));
}

void KeyedArchiver::encodeObject(const CodingPtr &object, const QString &key)
{
    // Goes through the variant form so that the object passes the depth check, the finished check
    // and the null handling in one place.
    encodeObject(objectVariant(object), key);
}

void KeyedArchiver::encodeBool(bool value, const QString &key)
{
    // Plain values like this one are stored directly in the current dictionary, without an entry
    // in $objects, whereas encodeObject() stores a uid.
    if (!d->failed())
        d->set(key, plist_new_bool(value ? 1 : 0));
}

void KeyedArchiver::encodeInt(qint64 value, const QString &key)
{
    if (!d->failed())
        d->set(key, plist_new_uint(static_cast<quint64>(value)));
}

void KeyedArchiver::encodeDouble(double value, const QString &key)
{
    // Checked before the failed state, but fail() keeps an earlier error, so this message shows
    // only when it is the first.
    if (std::isnan(value)) {
        d->fail(QStringLiteral("the number for key \"%1\" is NaN").arg(key));
        return;
    }
    if (!d->failed())
        d->set(key, plist_new_real(value));
}

void KeyedArchiver::encodeBytes(const QByteArray &bytes, const QString &key)
{
    if (!d->failed())
        d->set(key, plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size())));
}

void KeyedArchiver::encodeRect(const QRectF &rect, const QString &key)
{
    // Infinity is refused along with NaN, because rectFromString() accepts finite numbers only and
    // could not read the text back.
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) || !std::isfinite(rect.height())) {
        d->fail(QStringLiteral("the rectangle for key \"%1\" is not finite").arg(key));
        return;
    }
    // Stored as bare text in the current dictionary; the same rectangle passed to encodeObject()
    // becomes an NSValue object instead.
    if (!d->failed())
        d->set(key, plist_new_string(stringFromRect(rect).toUtf8().constData()));
}

void KeyedArchiver::encodePoint(const QPointF &point, const QString &key)
{
    if (!std::isfinite(point.x()) || !std::isfinite(point.y())) {
        d->fail(QStringLiteral("the point for key \"%1\" is not finite").arg(key));
        return;
    }
    if (!d->failed())
        d->set(key, plist_new_string(stringFromPoint(point).toUtf8().constData()));
}

void KeyedArchiver::encodeSize(const QSizeF &size, const QString &key)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height())) {
        d->fail(QStringLiteral("the size for key \"%1\" is not finite").arg(key));
        return;
    }
    if (!d->failed())
        d->set(key, plist_new_string(stringFromSize(size).toUtf8().constData()));
}

void KeyedArchiver::encodeRootObject(const QVariant &root)
{
    // Inside encodeWithCoder() the key would land in the dictionary of that object and not in
    // $top.
    if (d->stack.size() != 1) {
        d->fail(QStringLiteral("the root object is encoded inside another object"));
        return;
    }
    // "root" is an archive key, not a caller's key: write it unescaped.
    encodeObject(root, QStringLiteral("root"));
}

QByteArray KeyedArchiver::finishEncoding()
{
    // A size other than 1 means that an object is still being encoded, so its dictionary is not
    // yet in $objects.
    if (d->stack.size() != 1)
        d->fail(QStringLiteral("the archive was finished inside an object"));
    d->finished = true;
    // An empty result stands for failure; errorString() then has the reason.
    if (d->failed())
        return QByteArray();
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(d->root, &bytes, &length);
    if (!bytes || length == 0) {
        d->fail(QStringLiteral("the property list could not be written"));
        return QByteArray();
    }
    // Copies the bytes, so the library's buffer can be released right after with the library's own
    // function.
    QByteArray result(bytes, static_cast<qsizetype>(length));
    plist_to_bin_free(bytes);
    return result;
}

bool KeyedArchiver::failed() const
{
    return d->failed();
}

QString KeyedArchiver::errorString() const
{
    return d->error;
}

void KeyedArchiver::failWithError(const QString &message)
{
    d->fail(message);
}

QByteArray KeyedArchiver::archivedDataWithRootObject(const QVariant &root, QString *error)
{
    KeyedArchiver archiver;
    archiver.encodeRootObject(root);
    const QByteArray data = archiver.finishEncoding();
    // Set on success as well, which clears any old text in the caller's string.
    if (error)
        *error = archiver.errorString();
    return data;
}

bool KeyedArchiver::archiveRootObjectToFile(const QVariant &root, const QString &path, QString *error)
{
    const QByteArray data = archivedDataWithRootObject(root, error);
    // A successful archive is never empty, so this catches every encoding failure before the path
    // is touched, and a file already there stays as it was. The reason is in *error by then.
    if (data.isEmpty())
        return false;
    return writeFileAtomically(path, data, error);
}

} // namespace kv
