// Keyed-archive helpers shared by the DVD project's classes (project, pages, items, template
// resources). Every class writes each of its keys, nil values included, so a key that is
// absent on reading means a damaged or foreign archive: the readers below refuse it, and a
// value of the wrong type, by failing the whole archive with a message that names the class
// and the key. Numbers and flags travel boxed, as objects.
#pragma once

#include "platform/foundation/KeyedArchive.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace dvdcoding {

// False (archive failed) when any of the keys is absent from the object being read.
bool requireKeys(kv::KeyedUnarchiver &coder, const QString &className, const QStringList &keys);

// Boxed numbers and flags. A value of another type fails the archive.
void encodeNumber(kv::KeyedArchiver &coder, qint64 value, const QString &key);
void encodeNumber(kv::KeyedArchiver &coder, double value, const QString &key);
void encodeFlag(kv::KeyedArchiver &coder, bool value, const QString &key);
qint64 decodeInteger(kv::KeyedUnarchiver &coder, const QString &className, const QString &key);
double decodeReal(kv::KeyedUnarchiver &coder, const QString &className, const QString &key);
bool decodeFlag(kv::KeyedUnarchiver &coder, const QString &className, const QString &key);

// An object as an archive value: nil for none; an object that cannot be archived (a client's
// class that is no kv::Coding) fails the archive, so nothing is silently left out.
template <class T>
QVariant archivedObject(kv::KeyedArchiver &coder, const std::shared_ptr<T> &object, const QString &what)
{
    if (!object)
        return QVariant();
    const auto coding = std::dynamic_pointer_cast<kv::Coding>(object);
    if (!coding) {
        coder.failWithError(QStringLiteral("%1 cannot be archived").arg(what));
        return QVariant();
    }
    return kv::objectVariant(coding);
}

template <class T>
QVariantList archivedList(kv::KeyedArchiver &coder, const QList<std::shared_ptr<T>> &objects, const QString &what)
{
    QVariantList list;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (!objects[i]) {
            coder.failWithError(QStringLiteral("%1 %2 is empty").arg(what).arg(i));
            return {};
        }
        list.append(archivedObject(coder, objects[i], QStringLiteral("%1 %2").arg(what).arg(i)));
    }
    return list;
}

// The object for a key, of class T or nil; another class fails the archive.
template <class T>
std::shared_ptr<T> decodeObjectAs(kv::KeyedUnarchiver &coder, const QString &className, const QString &key)
{
    const kv::CodingPtr object = coder.decodeCodingObject(key);
    if (!object)
        return nullptr;
    auto typed = std::dynamic_pointer_cast<T>(object);
    if (!typed)
        coder.failWithError(QStringLiteral("%1: the object for key \"%2\" is of the unexpected class %3")
                                .arg(className, key, object->className()));
    return typed;
}

// An array of objects written as a list; every entry must be an object of class T.
template <class T>
QList<std::shared_ptr<T>> decodeObjectList(kv::KeyedUnarchiver &coder, const QString &className, const QString &key)
{
    QList<std::shared_ptr<T>> list;
    const QVariant value = coder.decodeObject(key);
    if (coder.failed() || !value.isValid())
        return list;
    if (value.metaType() != QMetaType::fromType<QVariantList>()) {
        coder.failWithError(QStringLiteral("%1: the value for key \"%2\" is not an array").arg(className, key));
        return list;
    }
    for (const QVariant &entry : value.toList()) {
        auto typed = std::dynamic_pointer_cast<T>(kv::objectFromVariant(entry));
        if (!typed) {
            coder.failWithError(
                QStringLiteral("%1: an entry of \"%2\" is not an object of the expected class").arg(className, key));
            return {};
        }
        list.append(std::move(typed));
    }
    return list;
}

} // namespace dvdcoding
