// The real main window over the timeline editor's own tracks, in process, for the tests of what
// a user's projects go through: a data folder and a temporary folder of the test's own, the
// shipped template library, an alert service that records what the user was told and answers
// from a script, and a way to read every byte of a folder.
#pragma once

#include "platform/ui/AlertService.h"
#include "shell/AppStartup.h"
#include "shell/MainWndController.h"
#include "shell/MainWndEditorTracks.h"
#include "shell/ProjectStore.h"
#include "support/MediaFixtures.h"
#include "timeline/PlayControlTestSupport.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/render/RenderController.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace realwindow {

// Records every alert and answers with the button of the next scripted title ("Cancel", "Try
// Again", …); with no script left, the default button.
class ScriptedAlerts : public kv::AlertService
{
public:
    ScriptedAlerts() { kv::AlertService::setCurrent(this); }
    ~ScriptedAlerts() override { kv::AlertService::setCurrent(nullptr); }
    int runModal(const kv::AlertRequest &alert, QWidget *) override
    {
        told << alert;
        if (answers.empty())
            return kv::AlertDefaultReturn;
        const QString title = answers.front();
        answers.pop_front();
        for (int code : {kv::AlertDefaultReturn, kv::AlertAlternateReturn, kv::AlertOtherReturn})
            if (alert.buttonTitle(code) == title)
                return code;
        ADD_FAILURE() << "no button \"" << title.toStdString() << "\" in: " << alert.messageText.toStdString();
        return kv::AlertDefaultReturn;
    }
    // All that was told, message and details, one alert a line.
    QString text() const
    {
        QStringList lines;
        for (const kv::AlertRequest &alert : told)
            lines << alert.messageText + " | " + alert.informativeText;
        return lines.join("\n");
    }
    QList<kv::AlertRequest> told;
    std::deque<QString> answers;
};

// Every file under a folder by its path relative to it, with its bytes.
inline QMap<QString, QByteArray> filesUnder(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

inline bool waitFor(const std::function<bool()> &condition, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms)
        QTest::qWait(5);
    return condition();
}

// A data folder, the temporary folder the imports copy into, and windows made on it.
class RealWindowFixture
{
public:
    RealWindowFixture()
    {
        AppStartup::resetProcessState();
        savedTemp_ = g_TempPath.get();
        QDir().mkpath(temp_.path());
        g_TempPath = temp_.path();
        library_ = RenderController::withResourcePath(play_test::templatesDir());
    }
    ~RealWindowFixture()
    {
        g_TempPath = savedTemp_;
        AppStartup::resetProcessState();
    }

    QString dataFolder() const { return data_.path(); }
    QString projectsFolder() const { return QDir(data_.path()).filePath("ProjectInfo"); }
    const kvtest::FixtureDir &media() const { return media_; }

    // A window as the program makes it, its projects listed; its store's clock moves 10 s a
    // call, so projects made one after the other get folders of their own.
    std::unique_ptr<MainWndController> open()
    {
        MainWndController::Options options;
        options.dataFolder = data_.path();
        options.mediaRoots = {data_.filePath("none"), data_.filePath("none"), data_.filePath("none")};
        options.renderController = library_;
        options.projectClock = [this] { return QDateTime(QDate(2026, 3, 1), QTime(10, 0)).addSecs(10 * ++tick_); };
        auto window = MainWndController::withEditorTracks(options);
        window->awakeFromNib();
        QTest::qWait(100); // what the window tells once it shows
        return window;
    }
    static PhotoLineViewController &photos(MainWndController &window) { return window.editorTracks()->photo->controller(); }
    static TextLineViewController &texts(MainWndController &window) { return window.editorTracks()->text->controller(); }
    // The listed record of the project named `name`.
    static ProjectStore::ItemPtr project(MainWndController &window, const QString &name)
    {
        ProjectStore &store = *window.projectStore();
        for (qint64 i = 0; i < store.numberOfProjectInfos(); ++i)
            if (store.projectInfoOfIndex(i)->strProjectName == name)
                return store.projectInfoOfIndex(i);
        return nullptr;
    }
    // Imports the files into the photo track and waits for the import's end.
    static void importPhotos(MainWndController &window, const QStringList &paths)
    {
        photos(window).loadTemplateFromPaths(paths, -1);
        photos(window).waitForImports();
        QTest::qWait(50);
    }

private:
    QTemporaryDir data_;
    QTemporaryDir temp_;
    kvtest::FixtureDir media_;
    QString savedTemp_;
    std::shared_ptr<RenderController> library_;
    int tick_ = 0;
};

} // namespace realwindow
