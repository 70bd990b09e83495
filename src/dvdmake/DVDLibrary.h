// A DVD project: the titles in play order, the menu template page and the pages made from it,
// the TV standard, the aspect, the video bit rate and the play options. Lays titles out over
// menu pages, links the pages' buttons and writes the dvdauthor project text.
#pragma once

#include "dvdmake/DVDMenu.h"
#include "dvdmake/DVDTitleSource.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <utility>

class QProcess;

class DVDLibrary : public kv::Coding {
public:
    DVDLibrary() = default;
    ~DVDLibrary() override;
    DVDLibrary(const DVDLibrary &) = delete;
    DVDLibrary &operator=(const DVDLibrary &) = delete;

    static QStringList allCoderKeys();

    // Keyed archiving by the keys above. The template page, the pages, their items and
    // resources go with the project; titles and a page's text sources must be archivable
    // objects (kv::Coding, registered), or encoding fails. Decoding links every page back to the
    // project. A damaged archive (a key missing, a value of the wrong type or class) is refused.
    QString className() const override { return QStringLiteral("DVDLibrary"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;
    // The project as a keyed archive (its root object); empty with `error` set on failure.
    QByteArray archivedData(QString *error = nullptr);
    // Written atomically; false with `error` set on failure.
    bool writeToFile(const QString &path, QString *error = nullptr);
    // A project read back from such an archive; null with `error` set when it is damaged.
    static std::shared_ptr<DVDLibrary> libraryWithData(const QByteArray &data, QString *error = nullptr);
    static std::shared_ptr<DVDLibrary> libraryWithContentsOfFile(const QString &path, QString *error = nullptr);

    std::shared_ptr<DVDMenu> currentMenu() const { return currentMenu_; }
    void setCurrentMenu(const std::shared_ptr<DVDMenu> &menu) { currentMenu_ = menu; }
    const QList<std::shared_ptr<DVDMenu>> &menus() const { return menus_; }
    // Sets the pages and makes this project their owner.
    void setMenus(const QList<std::shared_ptr<DVDMenu>> &menus);
    const DVDTitleList &titles() const { return titles_; }
    void setTitles(const DVDTitleList &titles) { titles_ = titles; }

    int64_t aspectType() const { return aspectType_; }
    void setAspectType(int64_t aspectType) { aspectType_ = aspectType; }
    int64_t format() const { return format_; }
    void setFormat(int64_t format) { format_ = format; }
    int64_t dvdBitrate() const { return dvdBitrate_; }
    void setDvdBitrate(int64_t bitrate) { dvdBitrate_ = bitrate; }
    bool playFirstTitle() const { return playFirstTitle_; }
    void setPlayFirstTitle(bool v) { playFirstTitle_ = v; }
    bool playTitleSequence() const { return playTitleSequence_; }
    void setPlayTitleSequence(bool v) { playTitleSequence_ = v; }
    bool menuLoop() const { return menuLoop_; }
    void setMenuLoop(bool v) { menuLoop_ = v; }
    bool loopVideo() const { return loopVideo_; }
    void setLoopVideo(bool v) { loopVideo_ = v; }
    QVariantMap customDataStorage() const { return customDataStorage_; }
    void setCustomDataStorage(const QVariantMap &storage) { customDataStorage_ = storage; }

    bool isNoMenu() const { return !currentMenu_; }

    // Lays the titles out over menu pages (existing pages first, then copies of the template),
    // links each page's previous, next and play buttons and sends every title its page size.
    void updateDVDMenu();

    // 720 x 576 for PAL (format 1), else 720 x 480.
    QSizeF dvdVideoSize() const;
    // One frame's duration as numerator and denominator: 1/25 for PAL, else 1001/30000.
    std::pair<double, double> dvdVideoTimebase() const;

    // The dvdauthor project text ("author.xml"): titles "title<k>.dvd", pages "menu<i>.dvd".
    QString authorContent() const;
    QString actionForTitle(const std::shared_ptr<DVDTitleSource> &title) const;
    std::shared_ptr<DVDTitleSource> jumpForTitle(const std::shared_ptr<DVDTitleSource> &title) const;
    QString actionForButton(const std::shared_ptr<DVDMenuItem> &item) const;
    // Page and title numbers on the disc (position + 1), 0 when not part of the project.
    int64_t menuNumber(const DVDMenu *menu) const;
    int64_t titleNumber(const DVDTitleSource *title) const;

    // An unlaunched process for dvdauthor or spumux: the program by absolute path (beside the
    // executable, else on the system path), the arguments as given, the working folder, and an
    // environment holding only VIDEO_FORMAT ("PAL" or "NTSC").
    std::unique_ptr<QProcess> task(const QString &tool, const QString &current, const QStringList &arguments) const;
    // Where a tool is found; empty when it is nowhere.
    static QString toolPath(const QString &tool);

    // A copy of the storage with the key set (an invalid value removes it).
    void setObject(const QVariant &object, const QString &key);
    QVariant objectForKey(const QString &key) const { return customDataStorage_.value(key); }

private:

    std::shared_ptr<DVDMenu> currentMenu_;
    QList<std::shared_ptr<DVDMenu>> menus_;
    DVDTitleList titles_;
    int64_t aspectType_ = 0;
    int64_t format_ = 0;
    int64_t dvdBitrate_ = 0;
    bool playFirstTitle_ = false;
    bool playTitleSequence_ = false;
    bool menuLoop_ = false;
    bool loopVideo_ = false;
    QVariantMap customDataStorage_;
};
