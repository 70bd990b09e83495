// The media browser of the media source panel: the user's photos, videos and music, taken from
// the XDG Pictures, Videos and Music folders (and their subfolders), as a grid of thumbnails
// that can be dragged out as file names onto the timeline or to other programs. Listing and
// thumbnails run off the main thread; hidden files and folders are skipped, and so is the
// program's own data folder (its recordings and saved projects are not the user's library).
#pragma once

#include "shell/MediaGridModel.h"

#include <QButtonGroup>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>


class MediaBrowserViewController : public QWidget
{
public:
    using Kind = MediaGridModel::Kind;
    // At most this many files are listed per source.
    static constexpr int kMaxFiles = 2000;

    // `roots` are the Pictures, Videos and Music folders (empty: the XDG ones); files under
    // `excluded` are not listed.
    explicit MediaBrowserViewController(QWidget *parent = nullptr, std::array<QString, 3> roots = {},
                                        QString excluded = {});
    ~MediaBrowserViewController() override;

    // Shows the source of that kind and lists it again.
    void showKind(Kind kind);
    Kind shownKind() const { return kind_; }
    MediaGridModel *model() const { return model_; }
    QListView *gridView() const { return grid_; }
    // Waits for the listing and the thumbnails in flight (tests).
    void waitUntilListed();

    // The media files of a kind under a folder, by path, hidden entries and `excluded` skipped.
    static QStringList listMediaFiles(const QString &root, Kind kind, const QString &excluded, int limit);
    static bool hasExtensionOf(const QString &path, Kind kind);

private:
    void listingDone(quint64 generation, const QStringList &paths);

    std::array<QString, 3> roots_;
    QString excluded_;
    Kind kind_ = Kind::Photo;
    QPointer<MediaGridModel> model_;
    QPointer<QListView> grid_;
    QPointer<QLabel> emptyLabel_;
    QPointer<QButtonGroup> buttons_;
    quint64 generation_ = 0;
    QThreadPool listPool_;
};
