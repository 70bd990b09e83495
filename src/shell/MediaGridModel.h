// The model of a grid of media files (the media browser and the recordings browser): one item
// per file with its title (the name without extension) and a thumbnail made off the main
// thread. Until its thumbnail is ready an item shows a drawn icon of its kind. Dragging items
// out gives their full paths as file names (file URLs), in grid order.
#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <QThreadPool>

class MediaGridModel : public QAbstractListModel
{
public:
    enum class Kind { Photo, Video, Audio };
    static constexpr int kThumbnailSize = 96;
    static constexpr int PathRole = Qt::UserRole + 1;

    explicit MediaGridModel(QObject *parent = nullptr);
    ~MediaGridModel() override;

    // Replaces the items; thumbnails of the new items are made in the background.
    void setPaths(const QStringList &paths, Kind kind);
    const QStringList &paths() const { return paths_; }
    Kind kind() const { return kind_; }
    // Waits until every thumbnail job has finished (tests, shutdown).
    void waitForThumbnails();
    bool hasThumbnail(const QString &path) const { return thumbnails_.contains(path); }

    // The picture of a file for the grid, made on the calling thread: a photo scaled down while
    // it is read, the first frame of a clip, nothing for audio. Null when it cannot be read.
    static QImage makeThumbnail(const QString &path, Kind kind);
    static QImage kindIcon(Kind kind);
    static QString titleOfPath(const QString &path);
    // The file name extensions (lower case) of a kind: what the browser lists and the import
    // dialogs offer.
    static const QStringList &extensionsOf(Kind kind);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }

private:
    void thumbnailReady(quint64 generation, const QString &path, const QImage &image);

    QStringList paths_;
    Kind kind_ = Kind::Photo;
    QHash<QString, QImage> thumbnails_;
    quint64 generation_ = 0;
    QThreadPool pool_;
};

class QListView;
class QWidget;

// A grid of the model's items: icons with titles, several may be chosen and dragged out.
QListView *makeMediaGridView(MediaGridModel *model, QWidget *parent);
