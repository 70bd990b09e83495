#pragma once
// Where each photo of a slideshow lies on the composition's clock, by the slideshow
// timing rule: photo i takes ratio(i) x duration seconds, one after another from 0, where
// ratio(0) is the first ratio (also for a single photo), ratio(n-1) the last ratio for
// n > 1, and 1 otherwise. A photo is on screen from `lead` seconds before its span to
// `trail` seconds after it (cross-fades, stacks).

#include <QVariantMap>

#include <vector>

namespace kv {

class PhotoSequenceTiming {
public:
    PhotoSequenceTiming(int count, double duration, double firstRatio, double lastRatio,
                        double lead = 0, double trail = 0);

    int count() const { return count_; }
    double spanStart(int i) const;
    double spanLength(int i) const;
    double spanEnd(int i) const { return spanStart(i) + spanLength(i); }
    double totalDuration() const;

    // The photo whose span holds t; t at the very end answers the last photo, t before 0
    // the first, t past the end the last. -1 when there are no photos.
    int indexForTime(double t) const;

    // Whether photo i is on screen at some moment of [t0, t1].
    bool isVisibleBetween(int i, double t0, double t1) const;

    // Indices (ascending) of the photos on screen at some moment of [t0, t1].
    std::vector<int> visibleBetween(double t0, double t1) const;
    // Indices (ascending) of the photos on screen at some moment of [t, t + 1].
    std::vector<int> visibleForSecond(double t) const { return visibleBetween(t, t + 1); }

    // The "Indexs" output: {"0": i0, "1": i1, ...} for visibleForSecond(t).
    QVariantMap indexsOutput(double t) const;

private:
    int count_;
    double duration_, firstRatio_, lastRatio_, lead_, trail_;
    std::vector<double> starts_;
};

} // namespace kv
