// The keyed unarchiver: strict reading of keyed archives.
#include "platform/foundation/KeyedArchive.h"

#include "platform/foundation/GeometryStrings.h"
#include "platform/foundation/KeyedArchivePrivate.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QtDebug>

#include <plist/plist.h>

#include <cmath>
#include <unordered_map>
#include <vector>

namespace kv {

// Parses a property list with libplist and turns its object table into Qt values and shared
// objects on demand, following references from the dictionary on top of a stack. Object calls go
// from a key through decodeKey and decodeUid to decodeObjectNode, which builds containers by
// recursion and, for a registered class, pushes the object's dictionary and calls its
// initWithCoder, which calls back into the public methods. Numbers, geometry and raw bytes are
// read straight from the current dictionary. open() must succeed first, and the error text doubles
// as the failed flag that stops later decoding.
struct KeyedUnarchiver::Private
{
    // Owns the whole parsed tree. top, objects and the stack entries are borrowed nodes inside it,
    // so they must not be freed separately or used after it is gone.
    plist_t root = nullptr;
    plist_t top = nullptr;
    plist_t objects = nullptr;
    // Upper bound for references: uidOf refuses a uid at or above it, which is what lets other
    // code index objects and inProgress without a further check.
    quint64 objectCount = 0;
    std::vector<plist_t> stack;                     // the object being read
    std::unordered_map<quint64, CodingPtr> decoded; // uid -> object (identity)
    std::unordered_map<quint64, QVariant> values;   // uid -> finished container value
    std::vector<bool> inProgress;                   // containers being read (cycle check)
    KeyedUnarchiver *owner = nullptr;
    QString error;
    // Number of decodeObjectNode calls now on the C++ stack, compared with kMaxDepth.
    int depth = 0;

    ~Private() { plist_free(root); }

    // The first message wins: a failure deep inside the archive often makes its callers fail too,
    // and their vaguer messages are dropped here. A message must not be empty, since an empty
    // error means "not failed".
    void fail(const QString &message)
    {
        if (!error.isEmpty())
            return;
        error = message;
        qWarning().noquote() << "KeyedUnarchiver:" << message;
    }
    bool failed() const { return !error.isEmpty(); }

    bool open(const QByteArray &data);
    plist_t current() const { return stack.empty() ? nullptr : stack.back(); }
    // The key is escaped before the lookup, so a caller asking for "$class" looks up "$$class" and
    // cannot reach the archive's own entry. After a failed open() the stack is empty and the
    // lookup finds nothing.
    plist_t item(const QString &key) const
    {
        plist_t dict = current();
        if (!dict)
            return nullptr;
        return plist_dict_get_item(dict, archive::escapeKey(key).toUtf8().constData());
    }
    QVariant decodeUid(quint64 uid);
    QVariant decodeObjectNode(quint64 uid, plist_t dict);
    QVariant decodeKey(const QString &key);
    std::optional<quint64> uidOf(plist_t node, const QString &what);
    plist_t member(plist_t dict, const char *key, plist_type type, const QString &className);
};

namespace {

// Words for error messages only; no decoding decision depends on them.
QString typeName(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: return QStringLiteral("boolean");
    case PLIST_UINT: return QStringLiteral("integer");
    case PLIST_REAL: return QStringLiteral("real");
    case PLIST_STRING: return QStringLiteral("string");
    case PLIST_ARRAY: return QStringLiteral("array");
    case PLIST_DICT: return QStringLiteral("dictionary");
    case PLIST_DATE: return QStringLiteral("date");
    case PLIST_DATA: return QStringLiteral("data");
    case PLIST_UID: return QStringLiteral("reference");
    default: return QStringLiteral("unknown");
    }
}

// Builds the string from the reported length instead of searching for a terminator. The text is
// copied, so the result outlives the property list.
QString stringValue(plist_t node)
{
    uint64_t length = 0;
    const char *text = plist_get_string_ptr(node, &length);
    return text ? QString::fromUtf8(text, static_cast<qsizetype>(length)) : QString();
}

// Copies the bytes out of the tree, so the result stays valid after plist_free().
QByteArray dataValue(plist_t node)
{
    uint64_t length = 0;
    const char *bytes = plist_get_data_ptr(node, &length);
    return bytes ? QByteArray(bytes, static_cast<qsizetype>(length)) : QByteArray();
}

// Converts seconds since 2001-01-01 UTC, negative for earlier dates; NaN, infinity and far-off
// values give nullopt and leave it to the caller to report.
std::optional<QDateTime> dateFromReference(double seconds)
{
    // About ±100000 years: beyond that the milliseconds overflow.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 3e12)
        return std::nullopt;
    // Shifts to the 1970 epoch before scaling: 0.5 becomes 978307200.5 seconds, then 978307200500
    // ms. Rounding keeps a value that lands just below a whole millisecond from losing one.
    const double ms = (seconds + archive::kReferenceDateOffset) * 1000.0;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(ms)), Qt::UTC);
}

} // namespace

// Sets up the members that decoding relies on. The stack gets its first entry only at the end, so
// after a failure it stays empty.
bool KeyedUnarchiver::Private::open(const QByteArray &data)
{
    if (data.isEmpty()) {
        fail(QStringLiteral("the archive is empty"));
        return false;
    }
    // Besides limiting memory, this keeps the size within 32 bits (the limit is 536870912), so the
    // uint32_t casts below cannot cut it short.
    if (data.size() > kMaxArchiveFileSize) {
        fail(QStringLiteral("the archive is too large"));
        return false;
    }
    // The XML form of a property list is accepted too. Data that matches neither form leaves root
    // null and is reported below.
    if (plist_is_binary(data.constData(), static_cast<uint32_t>(data.size())))
        plist_from_bin(data.constData(), static_cast<uint32_t>(data.size()), &root);
    else if (data.trimmed().startsWith("<?xml") || data.trimmed().startsWith("<plist"))
        plist_from_xml(data.constData(), static_cast<uint32_t>(data.size()), &root);
    if (!root) {
        fail(QStringLiteral("the data is not a property list (damaged or truncated)"));
        return false;
    }
    if (plist_get_node_type(root) != PLIST_DICT) {
        fail(QStringLiteral("the property list is not a keyed archive"));
        return false;
    }
    plist_t archiver = plist_dict_get_item(root, "$archiver");
    top = plist_dict_get_item(root, "$top");
    objects = plist_dict_get_item(root, "$objects");
    if (!archiver || plist_get_node_type(archiver) != PLIST_STRING || stringValue(archiver) != QLatin1String(archive::kArchiverName)
        || !top || plist_get_node_type(top) != PLIST_DICT || !objects || plist_get_node_type(objects) != PLIST_ARRAY) {
        fail(QStringLiteral("the property list is not a keyed archive"));
        return false;
    }
    objectCount = plist_array_get_size(objects);
    if (objectCount == 0) {
        fail(QStringLiteral("the archive has no objects"));
        return false;
    }
    // One flag for each table entry, so a uid that passed uidOf is a valid index.
    inProgress.assign(objectCount, false);
    stack.push_back(top);
    return true;
}

// Gate for references found in the archive: the node must exist, be a UID and point inside the
// object table. With 10 objects, uid 9 passes and uid 10 fails the archive. uid 0 passes here and
// is treated as nil by decodeUid.
std::optional<quint64> KeyedUnarchiver::Private::uidOf(plist_t node, const QString &what)
{
    if (!node || plist_get_node_type(node) != PLIST_UID) {
        fail(QStringLiteral("%1 is a %2, not an object reference").arg(what, node ? typeName(node) : QStringLiteral("missing value")));
        return std::nullopt;
    }
    uint64_t uid = 0;
    plist_get_uid_val(node, &uid);
    if (uid >= objectCount) {
        fail(QStringLiteral("%1 refers to object %2 of %3").arg(what).arg(uid).arg(objectCount));
        return std::nullopt;
    }
    return uid;
}

// For fields an object cannot do without: unlike a missing key in the public calls, a missing or
// wrongly typed field here fails the archive. Callers need only return when they get null.
plist_t KeyedUnarchiver::Private::member(plist_t dict, const char *key, plist_type type, const QString &className)
{
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != type) {
        fail(QStringLiteral("%1 object lacks a valid \"%2\"").arg(className, QString::fromLatin1(key)));
        return nullptr;
    }
    return node;
}

// Turns one table entry into a value. The uid must already have passed uidOf, because the array
// lookup is not checked again. Plain entries are converted on the spot; dictionaries describe
// objects and go on to decodeObjectNode.
QVariant KeyedUnarchiver::Private::decodeUid(quint64 uid)
{
    // Index 0 stands for nil whatever the entry holds, so it gives a null QVariant without being
    // an error.
    if (failed() || uid == 0)
        return QVariant();
    plist_t node = plist_array_get_item(objects, static_cast<uint32_t>(uid));
    switch (plist_get_node_type(node)) {
    case PLIST_STRING:
        return stringValue(node);
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        // The cast makes the variant hold a bool; a bare uint8_t would give it another type and
        // break exact type checks by callers.
        return bool(b);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // Negative integers come back as their 64-bit two's complement pattern: 0xFFFFFFFFFFFFFFFF
        // becomes -1.
        return static_cast<qint64>(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        if (std::isnan(v)) {
            fail(QStringLiteral("object %1 is not a number (NaN)").arg(uid));
            return QVariant();
        }
        return v;
    }
    case PLIST_DATA:
        return dataValue(node);
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        const auto date = dateFromReference(sec + usec / 1e6);
        return date ? QVariant(*date) : QVariant();
    }
    case PLIST_DICT: {
        // Containers are values: decoded once, then shared, so a crafted archive that refers to
        // the same containers again and again costs no more than the archive's size.
        auto cached = values.find(uid);
        if (cached != values.end())
            return cached->second;
        QVariant value = decodeObjectNode(uid, node);
        // Objects of registered classes are left out because the decoded map already keeps their
        // identity. Null results are not cached, and nothing is stored once the archive has
        // failed, so a partly read container never gets in.
        if (!failed() && value.isValid() && value.metaType() != QMetaType::fromType<CodingPtr>())
            values.emplace(uid, value);
        return value;
    }
    default:
        fail(QStringLiteral("object %1 is a %2, which an archive does not hold").arg(uid).arg(typeName(node)));
        return QVariant();
    }
}

// Order matters here: the identity lookup comes first so that back references succeed, then the
// class name is resolved, then cycles and depth are checked before any nested decoding starts.
// Built-in class names are tried before the registry, so registering a class under one of them has
// no effect on decoding.
QVariant KeyedUnarchiver::Private::decodeObjectNode(quint64 uid, plist_t dict)
{
    auto found = decoded.find(uid);
    if (found != decoded.end())
        return objectVariant(found->second); // same object again, or a back reference
    const auto classUid = uidOf(plist_dict_get_item(dict, "$class"), QStringLiteral("the class of object %1").arg(uid));
    if (!classUid)
        return QVariant();
    plist_t classDict = plist_array_get_item(objects, static_cast<uint32_t>(*classUid));
    // A class reference of any other shape, such as one pointing at a string entry, gives null
    // here and is reported as a missing class name.
    plist_t classNameNode = plist_get_node_type(classDict) == PLIST_DICT ? plist_dict_get_item(classDict, "$classname") : nullptr;
    if (!classNameNode || plist_get_node_type(classNameNode) != PLIST_STRING) {
        fail(QStringLiteral("object %1 has no class name").arg(uid));
        return QVariant();
    }
    const QString className = stringValue(classNameNode);
    // Catches a container reached again while its own entries are being read, for example array 5
    // listing uid 5. Registered objects do not get this far a second time, since the lookup above
    // returns them.
    if (inProgress[uid]) {
        fail(QStringLiteral("a %1 contains itself").arg(className));
        return QVariant();
    }
    // Tested before the guard counts this level: 1000 nested levels are allowed (depth 0 to 999)
    // and the next one fails.
    if (depth >= archive::kMaxDepth) {
        fail(QStringLiteral("objects are nested too deeply"));
        return QVariant();
    }
    // Undoes the mark and the depth count on each of the many returns below. Clearing the mark
    // also lets two siblings refer to the same container, which is sharing and not a cycle.
    struct Guard
    {
        Private *p;
        quint64 uid;
        Guard(Private *p, quint64 uid) : p(p), uid(uid) { p->inProgress[uid] = true, ++p->depth; }
        ~Guard() { p->inProgress[uid] = false, --p->depth; }
    } guard(this, uid);

    // Reads a list of references and checks all of them before the caller decodes the first one.
    // One bad entry rejects the whole list.
    auto uidArray = [&](const char *key) -> std::optional<std::vector<quint64>> {
        plist_t array = member(dict, key, PLIST_ARRAY, className);
        if (!array)
            return std::nullopt;
        std::vector<quint64> uids;
        const uint32_t n = plist_array_get_size(array);
        uids.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            const auto u = uidOf(plist_array_get_item(array, i), QStringLiteral("an entry of a %1").arg(className));
            if (!u)
                return std::nullopt;
            uids.push_back(*u);
        }
        return uids;
    };

    if (className == QLatin1String("NSArray") || className == QLatin1String("NSMutableArray")) {
        const auto uids = uidArray("NS.objects");
        if (!uids)
            return QVariant();
        QVariantList list;
        list.reserve(static_cast<qsizetype>(uids->size()));
        for (quint64 u : *uids) {
            // A nil entry is appended as a null QVariant, so later elements keep their positions.
            list.append(decodeUid(u));
            if (failed())
                return QVariant();
        }
        return list;
    }
    if (className == QLatin1String("NSDictionary") || className == QLatin1String("NSMutableDictionary")) {
        const auto keys = uidArray("NS.keys");
        // The value list is read only when the key list was good. Inside this branch the name
        // hides the member cache of the same name.
        const auto values = keys ? uidArray("NS.objects") : std::nullopt;
        if (!keys || !values)
            return QVariant();
        // Keys and values are paired by index, so the lists must be equally long for the loop to
        // stay in bounds.
        if (keys->size() != values->size()) {
            fail(QStringLiteral("a dictionary has %1 keys and %2 values").arg(keys->size()).arg(values->size()));
            return QVariant();
        }
        QVariantMap map;
        for (size_t i = 0; i < keys->size(); ++i) {
            const QVariant key = decodeUid((*keys)[i]);
            if (failed())
                return QVariant();
            // A nil key also ends here, because a null QVariant has no string type. If a key
            // occurs twice, the later value replaces the earlier one.
            if (key.metaType() != QMetaType::fromType<QString>()) {
                fail(QStringLiteral("a dictionary key is not a string"));
                return QVariant();
            }
            map.insert(key.toString(), decodeUid((*values)[i]));
            if (failed())
                return QVariant();
        }
        return map;
    }
    if (className == QLatin1String("NSDate")) {
        // The time must be stored as a real; an integer is refused.
        plist_t time = member(dict, "NS.time", PLIST_REAL, className);
        if (!time)
            return QVariant();
        double seconds = 0;
        plist_get_real_val(time, &seconds);
        const auto date = dateFromReference(seconds);
        if (!date) {
            fail(QStringLiteral("a date is out of range or not a number"));
            return QVariant();
        }
        return *date;
    }
    if (className == QLatin1String("NSValue")) {
        plist_t special = member(dict, "NS.special", PLIST_UINT, className);
        if (!special)
            return QVariant();
        uint64_t kind = 0;
        plist_get_uint_val(special, &kind);
        // Each kind keeps its text in a field of its own. A missing field, text that does not
        // parse and an unknown kind all fall through to the shared failure below; if member() has
        // already reported, its message is the one kept.
        if (kind == archive::kValueRect) {
            plist_t text = member(dict, "NS.rectval", PLIST_STRING, className);
            const auto rect = text ? rectFromString(stringValue(text)) : std::nullopt;
            if (rect)
                return *rect;
        } else if (kind == archive::kValuePoint) {
            plist_t text = member(dict, "NS.pointval", PLIST_STRING, className);
            const auto point = text ? pointFromString(stringValue(text)) : std::nullopt;
            if (point)
                return *point;
        } else if (kind == archive::kValueSize) {
            plist_t text = member(dict, "NS.sizeval", PLIST_STRING, className);
            const auto size = text ? sizeFromString(stringValue(text)) : std::nullopt;
            if (size)
                return *size;
        }
        fail(QStringLiteral("a boxed value of kind %1 is damaged or unsupported").arg(kind));
        return QVariant();
    }
    if (className == QLatin1String("NSString") || className == QLatin1String("NSMutableString")) {
        plist_t text = member(dict, "NS.string", PLIST_STRING, className);
        return text ? QVariant(stringValue(text)) : QVariant();
    }
    if (className == QLatin1String("NSData") || className == QLatin1String("NSMutableData")) {
        plist_t bytes = member(dict, "NS.data", PLIST_DATA, className);
        return bytes ? QVariant(dataValue(bytes)) : QVariant();
    }
    if (className == QLatin1String("KVImage")) {
        plist_t bytes = member(dict, "PNGData", PLIST_DATA, className);
        if (!bytes)
            return QVariant();
        QImage image;
        // Naming the format restricts loading to PNG, so data in another image format is refused
        // even if Qt could read it.
        if (!image.loadFromData(dataValue(bytes), "PNG")) {
            fail(QStringLiteral("an image is not a readable PNG"));
            return QVariant();
        }
        return image;
    }
    if (className == QLatin1String("NSColor")) {
        plist_t rgb = member(dict, "NSRGB", PLIST_DATA, className);
        if (!rgb)
            return QVariant();
        // The components are ASCII numbers separated by spaces. A NUL, such as a trailing
        // terminator, becomes a space and is then trimmed: "0.5 0.25 1" plus NUL gives three
        // parts. Empty data gives one empty part and is rejected by the count.
        const QList<QByteArray> parts = dataValue(rgb).replace('\0', ' ').simplified().split(' ');
        // Alpha starts at 1, so a colour with three components is opaque.
        double c[4] = {0, 0, 0, 1};
        bool ok = parts.size() == 3 || parts.size() == 4;
        for (qsizetype i = 0; ok && i < parts.size(); ++i) {
            c[i] = parts[i].toDouble(&ok);
            ok = ok && std::isfinite(c[i]);
        }
        if (!ok) {
            fail(QStringLiteral("a colour is damaged"));
            return QVariant();
        }
        // Finite values outside the range are limited, not refused: 1.2 becomes 1 and -0.1 becomes
        // 0.
        for (double &v : c)
            v = std::clamp(v, 0.0, 1.0);
        return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
    }

    CodingPtr object = ClassRegistry::create(className);
    if (!object) {
        fail(QStringLiteral("the class %1 is unknown").arg(className));
        return QVariant();
    }
    // Known before its state is read, so back references inside it find it.
    decoded.emplace(uid, object);
    inProgress[uid] = false; // a back reference to an object is allowed (unlike a container)
    // Makes this dictionary the current one, so the keys initWithCoder asks for are looked up in
    // this object. The pop must follow directly, or the enclosing object would go on reading from
    // the wrong dictionary.
    stack.push_back(dict);
    const bool ok = object->initWithCoder(*owner);
    stack.pop_back();
    // Checked before the return value: a failed archive overrides whatever initWithCoder returned.
    if (failed())
        return QVariant();
    if (!ok) {
        // Later references no longer receive the half-read object, and since the entry stays in
        // the map the object is not created and read again. Pointers already handed out to back
        // references during the read are not affected.
        decoded[uid] = nullptr;
        return QVariant();
    }
    return objectVariant(object);
}

// Shared entry for values stored by reference. A missing key gives null, but a value stored inline
// fails the archive, so an inline integer has to be read with decodeInt and not with decodeObject.
QVariant KeyedUnarchiver::Private::decodeKey(const QString &key)
{
    if (failed())
        return QVariant();
    plist_t node = item(key);
    if (!node)
        return QVariant();
    const auto uid = uidOf(node, QStringLiteral("the value for key \"%1\"").arg(key));
    if (!uid)
        return QVariant();
    return decodeUid(*uid);
}

// ---- public ---------------------------------------------------------------------------------

KeyedUnarchiver::KeyedUnarchiver() : d(std::make_unique<Private>())
{
    // initWithCoder needs the public object, so the private part points back to it. The class
    // cannot be copied, which keeps the pointer valid.
    d->owner = this;
}

KeyedUnarchiver::KeyedUnarchiver(const QByteArray &data) : KeyedUnarchiver()
{
    // The result is not lost: a failure is kept in the error text, and callers learn of it through
    // failed().
    d->open(data);
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

// Does not return null; problems with the file are recorded in the returned unarchiver.
std::unique_ptr<KeyedUnarchiver> KeyedUnarchiver::forReadingFromFile(const QString &path)
{
    // Uses new because std::make_unique cannot reach the private constructor.
    std::unique_ptr<KeyedUnarchiver> result(new KeyedUnarchiver());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result->d->fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return result;
    }
    // Checked before reading so that an oversized file is not loaded into memory; open() then
    // checks the size of the data actually read.
    if (file.size() > kMaxArchiveFileSize) {
        result->d->fail(QStringLiteral("%1 is too large for an archive").arg(path));
        return result;
    }
    const QByteArray data = file.readAll();
    result->d->open(data);
    return result;
}

// Tells a missing key from one stored as zero or nil: a key that refers to nil still counts as
// present. After a failure the answer is false.
bool KeyedUnarchiver::containsValueForKey(const QString &key) const
{
    return !d->failed() && d->item(key) != nullptr;
}

QStringList KeyedUnarchiver::allKeys() const
{
    QStringList keys;
    plist_t dict = d->current();
    if (!dict || d->failed())
        return keys;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    for (;;) {
        char *key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, it, &key, &value);
        if (!key)
            break;
        const QString name = QString::fromUtf8(key);
        // libplist hands out a copy of each key that the caller must free, as it must the iterator
        // after the loop. The name has been copied into a QString by now.
        free(key);
        // Bookkeeping of the archive, not a key written by the class. Compared before unescaping,
        // so a caller's own "$class", stored as "$$class", is still listed.
        if (name == QLatin1String("$class"))
            continue;
        keys.append(archive::unescapeKey(name));
    }
    free(it);
    return keys;
}

QVariant KeyedUnarchiver::decodeObject(const QString &key)
{
    return d->decodeKey(key);
}

CodingPtr KeyedUnarchiver::decodeCodingObject(const QString &key)
{
    const QVariant value = d->decodeKey(key);
    if (!value.isValid())
        return nullptr;
    // Strings, containers and other plain values are refused here, so the caller gets a registered
    // object or null.
    if (value.metaType() != QMetaType::fromType<CodingPtr>()) {
        d->fail(QStringLiteral("the value for key \"%1\" is not an object").arg(key));
        return nullptr;
    }
    return value.value<CodingPtr>();
}

namespace {
// Requires the exact type instead of letting QVariant convert: with a conversion, the integer 5
// read as a string would quietly become "5". Here it fails the archive.
template <class T>
T typed(KeyedUnarchiver::Private &d, const QString &key, const char *what)
{
    const QVariant value = d.decodeKey(key);
    if (!value.isValid())
        return T();
    if (value.metaType() != QMetaType::fromType<T>()) {
        d.fail(QStringLiteral("the value for key \"%1\" is not %2").arg(key, QString::fromLatin1(what)));
        return T();
    }
    return value.value<T>();
}
} // namespace

QString KeyedUnarchiver::decodeString(const QString &key) { return typed<QString>(*d, key, "a string"); }
// For data stored as a referenced object; bytes stored inline are read with decodeBytes, and
// neither call accepts the other form.
QByteArray KeyedUnarchiver::decodeData(const QString &key) { return typed<QByteArray>(*d, key, "data"); }
QDateTime KeyedUnarchiver::decodeDate(const QString &key) { return typed<QDateTime>(*d, key, "a date"); }
QVariantList KeyedUnarchiver::decodeArray(const QString &key) { return typed<QVariantList>(*d, key, "an array"); }
QVariantMap KeyedUnarchiver::decodeDictionary(const QString &key) { return typed<QVariantMap>(*d, key, "a dictionary"); }
QImage KeyedUnarchiver::decodeImage(const QString &key) { return typed<QImage>(*d, key, "an image"); }
QColor KeyedUnarchiver::decodeColor(const QString &key) { return typed<QColor>(*d, key, "a colour"); }

// Reads the inline value without following references. Integers are accepted too, with 0 as false
// and anything else as true; a real or a string fails the archive.
bool KeyedUnarchiver::decodeBool(const QString &key)
{
    plist_t node = d->failed() ? nullptr : d->item(key);
    if (!node)
        return false;
    if (plist_get_node_type(node) == PLIST_BOOLEAN) {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return b != 0;
    }
    if (plist_get_node_type(node) == PLIST_UINT) {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return v != 0;
    }
    d->fail(QStringLiteral("the value for key \"%1\" is a %2, not a boolean").arg(key, typeName(node)));
    return false;
}

// Accepts a boolean as 1 or 0, but refuses a real even when it is whole, so 3.0 fails. An unsigned
// value above the qint64 maximum comes back negative.
qint64 KeyedUnarchiver::decodeInt(const QString &key)
{
    plist_t node = d->failed() ? nullptr : d->item(key);
    if (!node)
        return 0;
    if (plist_get_node_type(node) == PLIST_UINT) {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return static_cast<qint64>(v);
    }
    if (plist_get_node_type(node) == PLIST_BOOLEAN) {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return b ? 1 : 0;
    }
    d->fail(QStringLiteral("the value for key \"%1\" is a %2, not an integer").arg(key, typeName(node)));
    return 0;
}

// NaN is refused, but infinity passes, so a caller that needs a finite number must check for
// itself.
double KeyedUnarchiver::decodeDouble(const QString &key)
{
    plist_t node = d->failed() ? nullptr : d->item(key);
    if (!node)
        return 0;
    if (plist_get_node_type(node) == PLIST_REAL) {
        double v = 0;
        plist_get_real_val(node, &v);
        if (std::isnan(v)) {
            d->fail(QStringLiteral("the number for key \"%1\" is not a number (NaN)").arg(key));
            return 0;
        }
        return v;
    }
    if (plist_get_node_type(node) == PLIST_UINT) {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // Goes through qint64 to keep the sign: a stored -1 converted directly from uint64_t would
        // come out as about 1.8e19.
        return static_cast<double>(static_cast<qint64>(v));
    }
    d->fail(QStringLiteral("the value for key \"%1\" is a %2, not a number").arg(key, typeName(node)));
    return 0;
}

QByteArray KeyedUnarchiver::decodeBytes(const QString &key)
{
    plist_t node = d->failed() ? nullptr : d->item(key);
    if (!node)
        return QByteArray();
    if (plist_get_node_type(node) != PLIST_DATA) {
        d->fail(QStringLiteral("the value for key \"%1\" is a %2, not data").arg(key, typeName(node)));
        return QByteArray();
    }
    return dataValue(node);
}

namespace {
// Common part of the three geometry calls, given the parser to use. A null node, from a missing
// key or a failed archive, gives the empty value; a node that is not a string, or text the parser
// rejects, fails the archive.
template <class T, class Parse>
T geometry(KeyedUnarchiver::Private &d, plist_t node, const QString &key, const char *what, Parse parse)
{
    if (!node)
        return T();
    std::optional<T> value;
    if (plist_get_node_type(node) == PLIST_STRING)
        value = parse(stringValue(node));
    if (!value) {
        d.fail(QStringLiteral("the value for key \"%1\" is not %2").arg(key, QString::fromLatin1(what)));
        return T();
    }
    return *value;
}
} // namespace

QRectF KeyedUnarchiver::decodeRect(const QString &key)
{
    // The text is stored inline, so the node is read directly; "{{0, 0}, {10, 20}}" is a rectangle
    // at the origin, 10 wide and 20 high. A rectangle boxed as an object is read with decodeObject
    // instead.
    return geometry<QRectF>(*d, d->failed() ? nullptr : d->item(key), key, "a rectangle", rectFromString);
}

QPointF KeyedUnarchiver::decodePoint(const QString &key)
{
    return geometry<QPointF>(*d, d->failed() ? nullptr : d->item(key), key, "a point", pointFromString);
}

QSizeF KeyedUnarchiver::decodeSize(const QString &key)
{
    return geometry<QSizeF>(*d, d->failed() ? nullptr : d->item(key), key, "a size", sizeFromString);
}

QVariant KeyedUnarchiver::decodeRootObject()
{
    // Just "$top" may be on the stack, so a call from within initWithCoder fails. After a failed
    // open() the stack is empty and this branch is taken too, but fail() keeps the original
    // message.
    if (d->stack.size() != 1) {
        d->fail(QStringLiteral("the root object is read inside another object"));
        return QVariant();
    }
    return d->decodeKey(QStringLiteral("root"));
}

bool KeyedUnarchiver::failed() const
{
    return d->failed();
}

QString KeyedUnarchiver::errorString() const
{
    return d->error;
}

// Used by initWithCoder implementations and by decodeObjectOfClass on a class mismatch. The
// failure is permanent, as nothing clears the error text.
void KeyedUnarchiver::failWithError(const QString &message)
{
    d->fail(message);
}

QVariant KeyedUnarchiver::unarchiveObjectWithData(const QByteArray &data, QString *error)
{
    KeyedUnarchiver unarchiver(data);
    const QVariant root = unarchiver.decodeRootObject();
    // Written on success as well, where it becomes empty, so text left from an earlier call does
    // not linger.
    if (error)
        *error = unarchiver.errorString();
    return unarchiver.failed() ? QVariant() : root;
}

QVariant KeyedUnarchiver::unarchiveObjectWithFile(const QString &path, QString *error)
{
    // Can be used without a null check, because a file that cannot be read also gives an
    // unarchiver, and decodeRootObject then returns null.
    const auto unarchiver = forReadingFromFile(path);
    const QVariant root = unarchiver->decodeRootObject();
    if (error)
        *error = unarchiver->errorString();
    return unarchiver->failed() ? QVariant() : root;
}

} // namespace kv
