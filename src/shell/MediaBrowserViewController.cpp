/*
 * Lists the media files of one folder tree at a time on a worker thread and hands them to a
 * thumbnail grid. Choosing a source raises a generation number and queues a listing; the result is
 * posted back to the main thread, which accepts it only if no newer choice was made. The model
 * then starts its own thumbnail jobs, so a source fills in two stages: paths first, pictures
 * later.
 */
#include "shell/MediaBrowserViewController.h"

#include "shell/EmptyPaneLabel.h"
#include "shell/HudCells.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

QString defaultRoot(int kind)
{
    // Indexed by the Kind value, so the order must stay photo, video, audio, as in the enum.
    static const QStandardPaths::StandardLocation locations[3] = {
        QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation, QStandardPaths::MusicLocation};
    return QStandardPaths::writableLocation(locations[kind]);
}

} // namespace

bool MediaBrowserViewController::hasExtensionOf(const QString &path, Kind kind)
{
    return MediaGridModel::extensionsOf(kind).contains(QFileInfo(path).suffix().toLower());
}

QStringList MediaBrowserViewController::listMediaFiles(const QString &root, Kind kind, const QString &excluded, int limit)
{
    QStringList paths;
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return paths;
    // The closing slash limits the match to whole folder names: excluding /a/data skips
    // /a/data/x.jpg but keeps /a/data2/x.jpg.
    const QString excludedPrefix = excluded.isEmpty() ? QString() : QDir::cleanPath(excluded) + QLatin1Char('/');
    // Without QDir::Hidden the iterator skips hidden files and does not enter hidden folders.
    QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // The limit counts accepted files and applies before sorting, so in a larger tree the files
    // met first are kept, not the first by name.
    while (it.hasNext() && paths.size() < limit) {
        const QString path = it.next();
        if (!excludedPrefix.isEmpty() && path.startsWith(excludedPrefix))
            continue;
        if (hasExtensionOf(path, kind))
            paths << path;
    }
    paths.sort(Qt::CaseInsensitive);
    return paths;
}

MediaBrowserViewController::MediaBrowserViewController(QWidget *parent, std::array<QString, 3> roots, QString excluded)
    : QWidget(parent), roots_(std::move(roots)), excluded_(std::move(excluded))
{
    for (int i = 0; i < 3; ++i)
        if (roots_[i].isEmpty())
            roots_[i] = defaultRoot(i);
    // One thread makes listings run one after another in the order they were asked for.
    listPool_.setMaxThreadCount(1);
    model_ = new MediaGridModel(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->setSpacing(6);
    auto *bar = new QHBoxLayout;
    buttons_ = new QButtonGroup(this);
    const char *titles[3] = {"Photos", "Videos", "Music"};
    for (int i = 0; i < 3; ++i) {
        auto *button = new HudButton(QString::fromLatin1(titles[i]), this);
        button->setCheckable(true);
        button->setFixedHeight(22);
        // The button id is the Kind value, which the click handler casts back.
        buttons_->addButton(button, i);
        bar->addWidget(button);
    }
    layout->addLayout(bar);
    grid_ = makeMediaGridView(model_, this);
    grid_->setAccessibleName(QStringLiteral("Media files"));
    layout->addWidget(grid_, 1);
    emptyLabel_ = emptyPaneLabel(QString(), this);
    layout->addWidget(emptyLabel_);
    emptyLabel_->hide();
    connect(buttons_, &QButtonGroup::idClicked, this, [this](int id) { showKind(Kind(id)); });
}

MediaBrowserViewController::~MediaBrowserViewController()
{
    // The job posts to this object, so queued listings are dropped and a running one is awaited
    // before the members go.
    listPool_.clear();
    listPool_.waitForDone();
}

void MediaBrowserViewController::showKind(Kind kind)
{
    kind_ = kind;
    if (auto *button = buttons_->button(int(kind)))
        button->setChecked(true);
    const quint64 generation = ++generation_;
    const QString root = roots_[int(kind)], excluded = excluded_;
    listPool_.start([this, generation, root, kind, excluded] {
        const QStringList paths = listMediaFiles(root, kind, excluded, kMaxFiles);
        QMetaObject::invokeMethod(this, [this, generation, paths] { listingDone(generation, paths); }, Qt::QueuedConnection);
    });
}

void MediaBrowserViewController::listingDone(quint64 generation, const QStringList &paths)
{
    // Clicking Photos, then Music gives generations 1 and 2; the late photo list carries 1 and is
    // dropped. A match also means kind_ is still the kind that was listed.
    if (generation != generation_)
        return;
    model_->setPaths(paths, kind_);
    const char *names[3] = {"photos", "videos", "music"};
    emptyLabel_->setText(QStringLiteral("No %1 in %2").arg(QString::fromLatin1(names[int(kind_)]), roots_[int(kind_)]));
    emptyLabel_->setVisible(paths.isEmpty());
}

void MediaBrowserViewController::waitUntilListed()
{
    // The order matters: the first event pass runs listingDone, which starts the thumbnail jobs,
    // and the second delivers their pictures.
    listPool_.waitForDone();
    QCoreApplication::processEvents();
    model_->waitForThumbnails();
    QCoreApplication::processEvents();
}
