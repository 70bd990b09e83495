// QuartzController: the templates of one type, loaded from one folder (see
// docs/template-library.md for the layout). Loaded once, read-only afterwards.
//
// Loading: every file below the folder (subfolders included, hidden entries and symbolic links
// to folders not followed) whose extension is exactly "plist" is a template, taken in the
// order of their paths relative to the folder (sorted, so the order is the same on every
// machine). A property list that cannot be read, has no "QuartzName" string, or whose
// "QuartzName" is not a plain file name (empty, holding "/" or "..") is skipped with a log line.
// The other files of a template lie beside its property list.
#pragma once

#include "timeline/render/QuartzItem.h"

#include <QList>
#include <QString>

#include <memory>

class QuartzController
{
public:
    // initWithQuartzDicrotyPath:AndType: loads the folder; a missing folder gives an empty library.
    QuartzController(const QString &quartzDictoryPath, int type);
    static std::shared_ptr<QuartzController> initWithQuartzDicrotyPathAndType(const QString &path, int type);

    // "Custom.qtz" asked of the motion or subtitle library: its last item (null when empty).
    // Otherwise the first item, in library order, whose name equals `name` exactly; null when none.
    std::shared_ptr<QuartzItem> getQuartzItemByName(const QString &name) const;

    int enumQuartzType() const { return enumQuartzType_; }
    const QList<std::shared_ptr<QuartzItem>> &mtAryQuartzItems() const { return mtAryQuartzItems_; }

    // YES for a name that may name a file beside a property list: not empty, no "/", no "\0",
    // not "." or "..", no ".." component, at most 255 bytes.
    static bool isPlainFileName(const QString &name);

    static inline const QString kCustomQuartzName = QStringLiteral("Custom.qtz");

private:
    void setupQuartzWithquartzDictoryPath(const QString &path, int type);

    int enumQuartzType_ = 0;
    QList<std::shared_ptr<QuartzItem>> mtAryQuartzItems_;
};
