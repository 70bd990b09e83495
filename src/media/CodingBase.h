// Base of records whose persistent state is a fixed list of named properties: a subclass
// lists the names (allCoderKeys) and answers valueForKey/setValueForKey; keyed archiving,
// copying and saving to / loading from a file come from here.
#pragma once

#include "platform/foundation/KeyedArchive.h"

#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class CodingBase : public kv::Coding
{
public:
    // The exception guard the file operations run inside: it runs the block with the
    // receiver's description and reports whether the block completed. The application installs
    // it; without one the file operations refuse to run.
    using ExceptionGuard = std::function<bool(const QString &receiver, const std::function<void()> &block)>;
    static void setExceptionGuard(ExceptionGuard guard);
    static bool hasExceptionGuard();

    CodingBase() = default;
    ~CodingBase() override = default;

    // Stores the value for the key as an object under the same key (a null value as nil).
    void encoder(kv::KeyedArchiver &coder, const QString &key);
    // Sets the decoded value for the key, only when the coder holds the key.
    void decoder(kv::KeyedUnarchiver &coder, const QString &key);
    // Sets the target's property of that name to this object's value (objects shared).
    void copyTo(CodingBase &target, const QString &key) const;

    QString className() const override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;
    void encodeWithCoder(kv::KeyedArchiver &coder) override;

    // A shallow copy: a new object of the same class, each key set to this object's value.
    // Null when the class cannot make a new instance of itself.
    std::shared_ptr<CodingBase> copy() const;

    // Saves the keys at the top level of a keyed archive at the path (parent folders made,
    // written atomically whatever the flag). False when the save failed.
    bool writeToFile(const QString &path, bool atomically = true);
    // Fills the object from such a file. False for a missing or damaged file; keys read before
    // a fault keep their values.
    bool initWithContentsOfFile(const QString &path);

    // The persistent property names, in order. None in the base class.
    virtual QStringList allCoderKeys() const;
    // Key-value access for the keys above; objects travel as kv::objectVariant().
    virtual QVariant valueForKey(const QString &key) const;
    virtual void setValueForKey(const QVariant &value, const QString &key);

protected:
    // A new, default object of this object's class (by default from the class registry under
    // className()); copy() uses it.
    virtual std::shared_ptr<CodingBase> newInstance() const;
};
