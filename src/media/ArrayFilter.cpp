/*
 * Chains picture filters behind the interface of a single one. After initialize has registered the
 * name, the class can be created by name like other filters; each new one starts without members
 * and gets its list through setFilters.
 */
#include "media/ArrayFilter.h"

#include <mutex>

ArrayFilter::ArrayFilter() : kv::Filter(QStringLiteral("ArrayFilter")) {}

void ArrayFilter::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QVariantMap attributes{
            {kv::kAttributeFilterDisplayName, QStringLiteral("Array Filter")},
            {kv::kAttributeFilterCategories,
             QStringList{QStringLiteral("CICategoryColorAdjustment"), QStringLiteral("CICategoryVideo"),
                         QStringLiteral("CICategoryStillImage"), QStringLiteral("CICategoryInterlaced"),
                         QStringLiteral("CICategoryNonSquarePixels")}}};
        kv::Filter::registerFilterName(
            QStringLiteral("ArrayFilter"),
            [](const QString &name) { return std::shared_ptr<kv::Filter>(ArrayFilter::filterWithName(name)); },
            attributes);
    });
}

std::shared_ptr<ArrayFilter> ArrayFilter::filterWithName(const QString &)
{
    return std::make_shared<ArrayFilter>();
}

kv::Picture ArrayFilter::outputImage() const
{
    kv::Picture current = inputImage();
    for (const auto &filter : filters_) {
        if (!filter)
            continue;
        // Although this method is const, it overwrites the input picture of every member, and
        // those members are shared with whoever else holds them.
        filter->setInputImage(current);
        current = filter->outputImage();
    }
    return current;
}

std::shared_ptr<kv::Filter> ArrayFilter::copy() const
{
    // The copy constructor carries over the base state but shares the members, so the list is
    // replaced below. Otherwise evaluating the copy would change the original's members.
    auto result = std::make_shared<ArrayFilter>(*this);
    QList<std::shared_ptr<kv::Filter>> members;
    for (const auto &filter : filters_) {
        if (auto c = filter ? filter->copy() : nullptr)
            members.append(c);
    }
    result->filters_ = members;
    return result;
}
