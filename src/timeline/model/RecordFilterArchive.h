// The colour-controls filter of still images and clips, and its archived form. Every use sets
// all of the filter's inputs from the record's FilterItem, so only its kind is archived
// meaningfully; an archived filter of another kind, or none, comes back as colour controls.
#pragma once

#include "platform/picture/Filter.h"

#include <QVariantMap>

#include <memory>

namespace record_filter {

// A new "CIColorControls" filter with its defaults.
std::shared_ptr<kv::Filter> newColorControls();
// The filter's dictionary form (kind name and numbers).
QVariantMap archiveForm(const std::shared_ptr<kv::Filter> &filter);
// A colour-controls filter from that form; defaults for an empty or foreign form.
std::shared_ptr<kv::Filter> fromArchiveForm(const QVariantMap &form);

} // namespace record_filter
