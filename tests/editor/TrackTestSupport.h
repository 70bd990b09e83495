// What the track tests share: an owner with a linear time axis that goes on past the photo
// track's end (50 px per second at zoom 1), counters of what the tracks report, and short
// audio files made with ffmpeg.
#pragma once

#include "editor/EditorTrackDelegate.h"
#include "support/MediaFixtures.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/model/TemplateDragPayload.h"

#include <QApplication>
#include <QMimeData>

#include <algorithm>
#include <QDir>

namespace tracktest {

class FakeOwner : public EditorTrackDelegate {
public:
    float pixelsPerSecond = 50;
    float rate = 1;
    float photoLength = 600; // px
    float playhead = 0;
    bool editing = false;
    int changes = 0;
    int sizeCalls = 0;
    int lastKind = 0;
    int kindReports = 0;

    float scale() const { return pixelsPerSecond * rate; }
    float getTimeForScalePixel(float x) override { return std::max(0.0f, x / scale()); }
    float getScalePixelForTime(float t) override { return t * scale(); }
    float getCurrentPointx() override { return playhead; }
    float allSlideshowLength() override { return photoLength; }
    void flushTimeLineBackViewSize() override { ++sizeCalls; }
    void chooseItemType(int type) override
    {
        lastKind = type;
        ++kindReports;
    }
    bool isEditing() override { return editing; }
    void changeTheProject() override { ++changes; }
};

// Points the temporary and project folders at private folders for the test's life.
class TrackFolders {
public:
    TrackFolders()
    {
        QDir(dir.path()).mkpath(QStringLiteral("tmp"));
        QDir(dir.path()).mkpath(QStringLiteral("project"));
        g_TempPath = dir.file(QStringLiteral("tmp"));
        g_ProjectPath = dir.file(QStringLiteral("project"));
    }
    ~TrackFolders()
    {
        g_TempPath = QString();
        g_ProjectPath = QString();
    }
    QString tone(const QString &name, double seconds) { return kvtest::makeTone(dir, name, seconds); }

    kvtest::FixtureDir dir;
};

// A template library that knows every name of every type.
inline TemplateDragPayload::Lookup fakeLibrary()
{
    return [](int type, const QString &name) -> std::optional<TemplateDicInfo> {
        return TemplateDicInfo{{TemplateKeys::QuartzType, quartzTypeString(type)}, {TemplateKeys::QuartzName, name}};
    };
}

// A drag of a template from the template browser (owned by the caller).
inline QMimeData *templateDrag(int type, const QString &name)
{
    TemplateDragPayload payload;
    payload.enumQuartzType = type;
    payload.strQuartzName = name;
    payload.strSenderId = TemplateDragPayload::thisProcessId();
    return payload.toMimeData();
}

} // namespace tracktest
