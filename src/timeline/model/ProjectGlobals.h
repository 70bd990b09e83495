// Process-wide state that the shell publishes and the records, renderers and players read:
// the open project's folder, the temporary folder, the output frame size, the export and
// auto-crop switches and the template library. The shell sets them; anyone may read them from
// any thread (each value is read and written whole).
#pragma once

#include <QSizeF>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class RenderController;

// A value read and written whole under its own lock.
template <class T>
class ProcessValue
{
public:
    explicit ProcessValue(T initial = T()) : value_(std::move(initial)) {}
    T get() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }
    void set(T value)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = std::move(value);
    }
    operator T() const { return get(); }
    ProcessValue &operator=(T value)
    {
        set(std::move(value));
        return *this;
    }

private:
    mutable std::mutex mutex_;
    T value_;
};

// The open project's folder; the staging folder while a save runs.
extern ProcessValue<QString> g_ProjectPath;
// The application's temporary folder (imported media copies before their first save).
extern ProcessValue<QString> g_TempPath;
// The output frame size in pixels (1280 x 720 at start-up).
extern ProcessValue<QSizeF> g_exportSize;
// True while an export runs (slots then use the full-size pictures).
extern std::atomic<bool> g_isConverting;
// True when photos inside slideshows are cut to 4:3 (else padded).
extern std::atomic<bool> g_AutoCrop;
// The timeline zoom (1.0 at start-up; set by the zoom control and when a project opens).
extern ProcessValue<double> g_TimeLineRate;
// The template library, published once by the main window before any player exists.
extern ProcessValue<std::shared_ptr<RenderController>> g_renderController;
