/*
 * Fills a grid from one recordings folder and deletes the recordings picked in it.
 * updateRecordDirectoryPath stores the folder, and a removal ends by listing that same path again,
 * so the grid follows the disk and not a guess about what was deleted. The video flag is read only
 * during a listing, so it must be set before the folder. A key press goes through the event filter
 * to the question, and from there to the removal.
 */
#include "shell/RecordMediaViewController.h"

#include "platform/ui/AlertService.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListView>
#include <QVBoxLayout>

#include <algorithm>

RecordMediaViewController::RecordMediaViewController(QWidget *parent) : QWidget(parent)
{
    model_ = new MediaGridModel(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = makeMediaGridView(model_, this);
    grid_->setAccessibleName(QStringLiteral("Recordings"));
    // The focused grid gets the key presses, so they are caught here before the list view handles
    // them.
    grid_->installEventFilter(this);
    layout->addWidget(grid_);
}

void RecordMediaViewController::setBackColorTextColor(const QColor &back, const QColor &text)
{
    QPalette palette = grid_->palette();
    palette.setColor(QPalette::Base, back);
    palette.setColor(QPalette::Text, text);
    grid_->setPalette(palette);
}

QStringList RecordMediaViewController::listRecordings(const QString &folder)
{
    QStringList paths;
    const QFileInfo info(folder);
    // A missing folder gives an empty list without a log line; only a folder that exists but
    // cannot be read is logged.
    if (!info.exists() || !info.isDir())
        return paths;
    QDir dir(folder);
    if (!dir.isReadable()) {
        qWarning().noquote() << QStringLiteral("\nError In: %1\nRecord Enumerate SubDirectories\n%2")
                                    .arg(QStringLiteral("updateRecordDirectoryPath"), QStringLiteral("folder not readable"));
        return paths;
    }
    // Without QDir::Hidden in the filter, hidden entries are left out. Folders are listed as well,
    // so a recording may be a whole folder.
    const QStringList names = dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).isReadable())
            paths << path;
    }
    return paths;
}

RecordBrowserItem RecordBrowserItem::initWithPath(const QString &path)
{
    return RecordBrowserItem{path, MediaGridModel::titleOfPath(path), false};
}

void RecordMediaViewController::updateRecordDirectoryPath(const QString &path)
{
    strRecordDirectoryPath = path;
    // The items and the model are filled from this one list, which keeps their rows in step.
    const QStringList paths = listRecordings(path);
    items_.clear();
    for (const QString &file : paths) {
        RecordBrowserItem item = RecordBrowserItem::initWithPath(file);
        item.bIsVideo = bIsVideoRecordDirecotry;
        items_ << item;
    }
    model_->setPaths(paths, bIsVideoRecordDirecotry ? MediaGridModel::Kind::Video : MediaGridModel::Kind::Audio);
}

void RecordMediaViewController::removeItemsAtIndexes(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    // This copy keeps row numbers valid while files disappear. For rows 3, 1, 1 the order is 1, 1,
    // 3: the second 1 finds its file gone and is skipped, and 3 still names the same file.
    const QStringList paths = model_->paths();
    for (int row : rows) {
        if (row < 0 || row >= paths.size())
            continue;
        const QString &path = paths[row];
        if (!QFileInfo::exists(path))
            continue;
        const bool removed = QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
        // A failed removal does not stop the others; what is left shows up again in the new
        // listing.
        if (!removed)
            qWarning().noquote() << QStringLiteral("cannot remove %1").arg(path);
    }
    updateRecordDirectoryPath(strRecordDirectoryPath);
}

// Also false, with no question asked, when no row is in range. True means the user agreed, even if
// a file could not be removed.
bool RecordMediaViewController::askToRemoveItemsAtIndexes(const QList<int> &rows)
{
    QStringList names;
    bool folders = false;
    for (int row : rows)
        if (row >= 0 && row < model_->paths().size()) {
            names << QFileInfo(model_->paths()[row]).fileName();
            folders = folders || QFileInfo(model_->paths()[row]).isDir();
        }
    if (names.isEmpty())
        return false;
    kv::AlertRequest ask;
    ask.messageText = names.size() == 1 ? QStringLiteral("Delete the recording \"%1\"?").arg(names.first())
                                        : QStringLiteral("Delete %1 recordings?").arg(names.size());
    // Several names go one per line above the warning; a single name is already in the question.
    ask.informativeText = (names.size() > 1 ? names.join(QLatin1Char('\n')) + QStringLiteral("\n\n") : QString()) +
                          (folders ? QStringLiteral("The files and folders, with everything in them, are removed from the "
                                                    "recordings folder. This cannot be undone.")
                                   : QStringLiteral("The files are removed from the recordings folder. This cannot be "
                                                    "undone."));
    ask.defaultButton = QStringLiteral("Cancel");
    ask.alternateButton = QStringLiteral("Delete");
    // Any answer other than the Delete button counts as a refusal.
    if (kv::AlertService::current()->runModal(ask, window()) != kv::AlertAlternateReturn)
        return false;
    removeItemsAtIndexes(rows);
    return true;
}

bool RecordMediaViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            QList<int> rows;
            for (const QModelIndex &index : grid_->selectionModel()->selectedIndexes())
                rows << index.row();
            if (!rows.isEmpty())
                askToRemoveItemsAtIndexes(rows);
            // Both keys are consumed even with nothing selected, so the grid never acts on them.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
