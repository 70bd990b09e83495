/*
 * Keeps both directions of archiving on colour controls: an empty, unreadable or foreign form
 * falls through to a new default filter, which is null only if none can be created.
 */
#include "timeline/model/RecordFilterArchive.h"

namespace record_filter {

namespace {
const QString kColorControls = QStringLiteral("CIColorControls");
}

std::shared_ptr<kv::Filter> newColorControls()
{
    std::shared_ptr<kv::Filter> filter = kv::Filter::withName(kColorControls);
    if (filter)
        filter->setDefaults();
    return filter;
}

QVariantMap archiveForm(const std::shared_ptr<kv::Filter> &filter)
{
    // A record without a filter is archived with the defaults.
    if (!filter)
        return newColorControls() ? newColorControls()->archiveDictionary() : QVariantMap();
    return filter->archiveDictionary();
}

std::shared_ptr<kv::Filter> fromArchiveForm(const QVariantMap &form)
{
    if (!form.isEmpty()) {
        std::shared_ptr<kv::Filter> filter = kv::Filter::fromArchiveDictionary(form);
        if (filter && filter->name() == kColorControls)
            return filter;
    }
    return newColorControls();
}

} // namespace record_filter
