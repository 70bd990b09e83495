// The geometry of a picture's pan and zoom: the framing at the start and at the end of the
// movement and the quarter-turn applied before it. Each status holds the frame centre of its
// own end of the movement and the frame size of the other end (the motion editor, the motion
// renderer, stored projects and motion templates all follow this pairing).
#pragma once

#include "platform/foundation/KeyedArchive.h"
#include "timeline/model/RecordSupport.h"

#include <QVariantMap>

#include <memory>
#include <mutex>

// One framing: centre offset in half picture widths / heights (y up) and the frame size
// relative to the largest frame of the output's proportion inside the picture.
struct _MotionStatus_ {
    double dXRatio = 0;
    double dYRatio = 0;
    double dZoomRatio = 1;

    friend bool operator==(const _MotionStatus_ &a, const _MotionStatus_ &b)
    {
        return a.dXRatio == b.dXRatio && a.dYRatio == b.dYRatio && a.dZoomRatio == b.dZoomRatio;
    }
};

// Both framings and the rotation step, read together.
struct MotionFraming {
    _MotionStatus_ sMotionStatusStart;
    _MotionStatus_ sMotionStatusEnd;
    qint32 enumRotationDegree = 0;

    friend bool operator==(const MotionFraming &, const MotionFraming &) = default;
};

class MotionStatusItem : public kv::Coding
{
public:
    MotionStatusItem(); // init: standardize
    static std::shared_ptr<MotionStatusItem> create() { return std::make_shared<MotionStatusItem>(); }

    QString className() const override { return QStringLiteral("MotionStatusItem"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    // Start status from the first dictionary's "X", "Y", "Zoom", end status from the second's.
    // A missing position reads as 0; a missing, zero or negative zoom as 1 (the whole frame).
    void updateWithStartInfo(const QVariantMap &startInfo, const QVariantMap &endInfo);
    // Both statuses {0, 0, 1}, rotation step 0.
    void standardize();
    void makeMotionUpToDown();
    void makeMotionDownToUp();

    MotionFraming snapshot() const;

    _MotionStatus_ sMotionStatusStart() const;
    void setSMotionStatusStart(const _MotionStatus_ &status);
    _MotionStatus_ sMotionStatusEnd() const;
    void setSMotionStatusEnd(const _MotionStatus_ &status);
    KV_RECORD_PROPERTY(qint32, enumRotationDegree, setEnumRotationDegree, enumRotationDegree_)

    // A zoom a renderer can divide by: zero, negative or non-finite ratios become 1.
    static double usableZoom(double zoom);

private:
    mutable std::mutex m_;
    _MotionStatus_ sMotionStatusStart_;
    _MotionStatus_ sMotionStatusEnd_;
    qint32 enumRotationDegree_ = 0;
};
