/*
 * Holds a flat list of file paths and serves their titles, pictures and drag data to a list view.
 * Replacing the list starts one background job per photo or video; each job makes a QImage and
 * posts it to the main thread, where it is stored by path and its row is repainted. The path list,
 * the thumbnail table and the generation number are changed only on the main thread, so they need
 * no lock. Jobs work on captured copies and use the object itself only to post to it.
 */
#include "shell/MediaGridModel.h"

#include "platform/picture/RasterBoundary.h"
#include "timeline/model/VideoDecoding.h"

#include <QFileInfo>
#include <QImageReader>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <algorithm>

MediaGridModel::MediaGridModel(QObject *parent) : QAbstractListModel(parent)
{
    // The pool belongs to this model, so clearing it or waiting for it touches no other work in
    // the program.
    pool_.setMaxThreadCount(2);
}

MediaGridModel::~MediaGridModel()
{
    // Jobs post their results to this object; none may still run when it goes.
    pool_.clear();
    pool_.waitForDone();
}

void MediaGridModel::setPaths(const QStringList &paths, Kind kind)
{
    // Drops jobs that have not begun. One already running finishes, but its result carries the old
    // generation and is ignored.
    pool_.clear();
    beginResetModel();
    paths_ = paths;
    kind_ = kind;
    thumbnails_.clear();
    const quint64 generation = ++generation_;
    endResetModel();
    // Audio files get no jobs, so their rows keep the drawn icon.
    if (kind == Kind::Audio)
        return;
    for (const QString &path : paths) {
        pool_.start([this, generation, path, kind] {
            const QImage image = makeThumbnail(path, kind);
            QMetaObject::invokeMethod(this, [this, generation, path, image] { thumbnailReady(generation, path, image); },
                                      Qt::QueuedConnection);
        });
    }
}

void MediaGridModel::waitForThumbnails()
{
    // Waits for the jobs only. Their results are still queued events, so hasThumbnail turns true
    // after the event loop has run.
    pool_.waitForDone();
}

void MediaGridModel::thumbnailReady(quint64 generation, const QString &path, const QImage &image)
{
    if (generation != generation_ || image.isNull())
        return; // a result of an earlier listing, or a file without a picture
    thumbnails_.insert(path, image);
    // Looked up by path because the job does not carry a row number.
    const int row = int(paths_.indexOf(path));
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row), {Qt::DecorationRole});
}

QImage MediaGridModel::makeThumbnail(const QString &path, Kind kind)
{
    QImage image;
    if (kind == Kind::Photo) {
        QImageReader reader(path);
        // Turns the photo upright according to the orientation stored in the file.
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        // Decoding straight to a reduced size saves memory and time, and twice the final size
        // leaves detail for the smooth scaling below. A 4000 x 3000 photo is read at 192 x 144 and
        // ends as 96 x 72. The box is square, so a quarter turn applied afterwards still fits it.
        // If the size is not known beforehand, the file is read in full.
        if (full.isValid() && (full.width() > kThumbnailSize * 2 || full.height() > kThumbnailSize * 2))
            reader.setScaledSize(full.scaled(kThumbnailSize * 2, kThumbnailSize * 2, Qt::KeepAspectRatio));
        image = reader.read();
    } else if (kind == Kind::Video) {
        VideoDecoding decoder;
        decoder.loadMovieFromPath(path);
        if (decoder.hasMovie()) {
            const kv::Picture frame = decoder.getPreviewImageForTime(0);
            const QRectF extent = frame.isNull() ? QRectF() : frame.extent();
            // The extent must be checked before it is cast to int and turned into pixels: an empty
            // one has nothing to draw, and an endless or huge one would ask for an enormous image.
            if (!extent.isEmpty() && extent.width() < 100000 && extent.height() < 100000)
                image = kv::qimageFromPicture(frame, kv::PixelRect{int(extent.x()), int(extent.y()), int(extent.width()),
                                                                   int(extent.height())});
        }
    }
    if (image.isNull())
        return {};
    // Fits the longer side to 96 and keeps the proportion. Smaller pictures are enlarged: 48 x 24
    // becomes 96 x 48.
    return image.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage MediaGridModel::kindIcon(Kind kind)
{
    // Has the full thumbnail size, with a transparent margin around the plate. The coordinates
    // below are fixed for 96 x 96 and do not follow a change of kThumbnailSize.
    QImage icon(kThumbnailSize, kThumbnailSize, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(70, 70, 70));
    painter.setPen(QColor(110, 110, 110));
    painter.drawRoundedRect(QRectF(8, 14, 80, 68), 8, 8);
    painter.setBrush(QColor(200, 200, 200));
    painter.setPen(Qt::NoPen);
    if (kind == Kind::Audio) {
        // A note: two heads joined by a beam.
        painter.drawEllipse(QPointF(38, 64), 8, 6);
        painter.drawEllipse(QPointF(62, 58), 8, 6);
        painter.drawRect(QRectF(44, 30, 3, 34));
        painter.drawRect(QRectF(68, 24, 3, 34));
        // The second note sits 6 pixels higher than the first, so the beam slopes from y 30 to y
        // 24 to meet the tops of both stems.
        QPainterPath beam;
        beam.addPolygon(QPolygonF({QPointF(44, 30), QPointF(71, 24), QPointF(71, 32), QPointF(44, 38)}));
        painter.drawPath(beam);
    } else if (kind == Kind::Video) {
        painter.drawPolygon(QPolygonF({QPointF(38, 30), QPointF(66, 48), QPointF(38, 66)}));
    } else {
        painter.drawPolygon(QPolygonF({QPointF(18, 74), QPointF(40, 44), QPointF(56, 62), QPointF(66, 52), QPointF(80, 74)}));
        painter.drawEllipse(QPointF(68, 32), 6, 6);
    }
    return icon;
}

const QStringList &MediaGridModel::extensionsOf(Kind kind)
{
    // Entries must be lower case and without a dot, since the browser compares them with a
    // lower-cased suffix.
    static const QStringList photos{"jpg", "jpeg", "jpe", "png", "heic", "heif", "hif", "avif",
                                    "bmp", "gif", "tif", "tiff", "webp"};
    static const QStringList videos{"mov", "mp4", "m4v", "avi", "mkv", "mpg", "mpeg", "wmv", "webm", "3gp", "mts", "dv"};
    static const QStringList audio{"mp3", "m4a", "aac", "wav", "aif", "aiff", "flac", "ogg", "opus", "wma"};
    switch (kind) {
    case Kind::Photo:
        return photos;
    case Kind::Video:
        return videos;
    default:
        return audio;
    }
}

QString MediaGridModel::titleOfPath(const QString &path)
{
    // Removes only the last extension: trip.day1.jpg is shown as trip.day1.
    return QFileInfo(path).completeBaseName();
}

int MediaGridModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(paths_.size());
}

QVariant MediaGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= paths_.size())
        return {};
    const QString &path = paths_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return titleOfPath(path);
    case Qt::AccessibleTextRole: // screen readers read the whole file name
        return QFileInfo(path).fileName();
    case Qt::ToolTipRole:
    case PathRole:
        return path;
    case Qt::DecorationRole: {
        const auto found = thumbnails_.constFind(path);
        if (found != thumbnails_.constEnd())
            return *found;
        // Drawn once, on first need, and shared by all models. The order must follow Kind, whose
        // value is the index.
        static const QImage icons[3] = {kindIcon(Kind::Photo), kindIcon(Kind::Video), kindIcon(Kind::Audio)};
        return icons[int(kind_)];
    }
    default:
        return {};
    }
}

Qt::ItemFlags MediaGridModel::flags(const QModelIndex &index) const
{
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
}

QStringList MediaGridModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData *MediaGridModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    for (const QModelIndex &index : indexes)
        if (index.isValid() && index.row() < paths_.size())
            rows << index.row();
    // A selection arrives in no set order and may repeat a row, so rows 5, 2, 5 become 2, 5 and
    // the files leave in grid order, once each.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<QUrl> urls;
    for (int row : rows)
        urls << QUrl::fromLocalFile(paths_[row]);
    // The caller takes ownership, as Qt expects of mimeData.
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
}

QListView *makeMediaGridView(MediaGridModel *model, QWidget *parent)
{
    auto *view = new QListView(parent);
    view->setViewMode(QListView::IconMode);
    view->setResizeMode(QListView::Adjust);
    view->setMovement(QListView::Static);
    view->setIconSize(QSize(MediaGridModel::kThumbnailSize, MediaGridModel::kThumbnailSize));
    // Each cell is 112 x 124: 8 pixels on either side of the picture, and 28 in height for the
    // title.
    view->setGridSize(QSize(MediaGridModel::kThumbnailSize + 16, MediaGridModel::kThumbnailSize + 28));
    // Lets the view measure one item and reuse its size, which keeps the layout of long lists
    // quick.
    view->setUniformItemSizes(true);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideMiddle);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Must come after setMovement, because choosing Static movement switches dragging off.
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragOnly);
    view->setModel(model);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, QColor::fromRgbF(0.16, 0.16, 0.16));
    palette.setColor(QPalette::Text, Qt::white);
    view->setPalette(palette);
    view->setFrameShape(QFrame::NoFrame);
    return view;
}
