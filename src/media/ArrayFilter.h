// ArrayFilter: a picture filter of the engine's own that runs a list of filters one after
// another (each member's input picture is the previous member's output).
#pragma once

#include "platform/picture/Filter.h"

#include <QList>

#include <memory>

class ArrayFilter : public kv::Filter {
public:
    ArrayFilter();

    // Registers the filter name "ArrayFilter" (display name "Array Filter", categories colour
    // adjustment, video, still image, interlaced, non-square pixels). Runs once; thread-safe.
    static void initialize();

    // A new, empty ArrayFilter; the name is not looked at (the registered constructor).
    static std::shared_ptr<ArrayFilter> filterWithName(const QString &name);

    QList<std::shared_ptr<kv::Filter>> filters() const { return filters_; }
    void setFilters(const QList<std::shared_ptr<kv::Filter>> &filters) { filters_ = filters; }

    // The input picture run through every member in order; the input itself without members.
    kv::Picture outputImage() const override;

    // A copy whose members are copies of this filter's members (members without a copy are
    // left out).
    std::shared_ptr<kv::Filter> copy() const override;

private:
    QList<std::shared_ptr<kv::Filter>> filters_;
};
