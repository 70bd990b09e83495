#include "platform/composition/PhotoSequenceTiming.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {
double sane(double v, double fallback) { return std::isfinite(v) && v >= 0 ? v : fallback; }
}

PhotoSequenceTiming::PhotoSequenceTiming(int count, double duration, double firstRatio, double lastRatio,
                                         double lead, double trail)
    : count_(std::max(0, count)), duration_(sane(duration, 0)), firstRatio_(sane(firstRatio, 1)),
      lastRatio_(sane(lastRatio, 1)), lead_(sane(lead, 0)), trail_(sane(trail, 0))
{
    starts_.reserve(size_t(count_) + 1);
    double t = 0;
    for (int i = 0; i < count_; ++i) {
        starts_.push_back(t);
        t += spanLength(i);
    }
    starts_.push_back(t);
}

double PhotoSequenceTiming::spanLength(int i) const
{
    if (i < 0 || i >= count_)
        return 0;
    if (i == 0)
        return firstRatio_ * duration_;
    if (i == count_ - 1)
        return lastRatio_ * duration_;
    return duration_;
}

double PhotoSequenceTiming::spanStart(int i) const
{
    return starts_[size_t(std::clamp(i, 0, count_))];
}

double PhotoSequenceTiming::totalDuration() const
{
    return starts_.back();
}

int PhotoSequenceTiming::indexForTime(double t) const
{
    if (count_ == 0)
        return -1;
    if (!(t >= 0))
        return 0;
    // The first span whose end lies after t; spans of zero length are skipped.
    const auto it = std::upper_bound(starts_.begin() + 1, starts_.end(), t);
    if (it == starts_.end())
        return count_ - 1;
    return int(it - starts_.begin()) - 1;
}

bool PhotoSequenceTiming::isVisibleBetween(int i, double t0, double t1) const
{
    if (i < 0 || i >= count_)
        return false;
    double from = spanStart(i) - lead_;
    double to = spanEnd(i) + trail_;
    // The first photo also covers all time before 0 and the last all time after the end,
    // the same way the photo lookup answers them.
    if (i == 0) from = -INFINITY;
    if (i == count_ - 1) to = INFINITY;
    return from <= t1 && t0 <= to;
}

std::vector<int> PhotoSequenceTiming::visibleBetween(double t0, double t1) const
{
    std::vector<int> out;
    if (!std::isfinite(t0) || !std::isfinite(t1))
        return out;
    // Spans are sorted, so only photos near [t0 - trail, t1 + lead] can qualify.
    const int first = std::max(0, indexForTime(t0 - trail_) - 1);
    for (int i = first; i < count_; ++i) {
        if (spanStart(i) - lead_ > t1 && i != 0)
            break;
        if (isVisibleBetween(i, t0, t1))
            out.push_back(i);
    }
    return out;
}

QVariantMap PhotoSequenceTiming::indexsOutput(double t) const
{
    QVariantMap out;
    const std::vector<int> v = visibleForSecond(t);
    for (size_t k = 0; k < v.size(); ++k)
        out.insert(QString::number(k), v[k]);
    return out;
}

} // namespace kv
