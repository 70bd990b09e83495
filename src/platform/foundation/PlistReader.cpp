/*
 * Loads a whole property list into memory, lets libplist parse it into a node tree, and copies
 * that tree recursively into Qt values. The copy shares nothing with the tree, which is freed
 * before the result is returned. Strings, data, keys and the dictionary iterator come from the
 * library as heap memory that the conversion itself must free.
 */
#include "platform/foundation/PlistReader.h"

#include <QFile>
#include <QVariantList>
#include <QVariantMap>
#include <QtDebug>

#include <plist/plist.h>

#include <cstdlib>
#include <limits>

namespace propertylist {
namespace {

// The root has depth 0, so nodes down to depth 64 are converted and anything deeper becomes an
// invalid QVariant. This bounds the recursion on deeply nested input.
QVariant toVariant(plist_t node, int depth)
{
    if (!node || depth > 64)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return bool(v);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // Signed is preferred whenever the value fits: 9223372036854775807 becomes a qint64, while
        // 9223372036854775808 stays a quint64.
        return v <= uint64_t(std::numeric_limits<qint64>::max()) ? QVariant(qint64(v)) : QVariant(quint64(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v;
    }
    case PLIST_STRING: {
        char *v = nullptr;
        plist_get_string_val(node, &v);
        const QString s = v ? QString::fromUtf8(v) : QString();
        std::free(v);
        return s;
    }
    case PLIST_DATA: {
        char *v = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &v, &length);
        const QByteArray data(v, qsizetype(length));
        std::free(v);
        return data;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        // An element that cannot be converted is still appended as an invalid QVariant, so indexes
        // match those in the file.
        for (uint32_t i = 0; i < n; ++i)
            list.append(toVariant(plist_array_get_item(node, i), depth + 1));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it)
            return map;
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            // A null value marks the end of the dictionary.
            if (!value) {
                std::free(key);
                break;
            }
            if (key)
                map.insert(QString::fromUtf8(key), toVariant(value, depth + 1));
            std::free(key);
        }
        std::free(it);
        return map;
    }
    default:
        // Node types without a case above give an invalid QVariant; in a dictionary their key
        // remains present.
        return {};
    }
}

} // namespace

QVariant readFile(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "cannot read property list" << path << file.errorString();
        return {};
    }
    // Checked before reading so an oversized file is not loaded; a file of exactly maxBytes is
    // accepted.
    if (file.size() > maxBytes) {
        qWarning() << "property list too large" << path;
        return {};
    }
    const QByteArray bytes = file.readAll();
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root) {
        qWarning() << "not a property list" << path;
        return {};
    }
    const QVariant value = toVariant(root, 0);
    plist_free(root);
    return value;
}

} // namespace propertylist
