// The recordings browser: the content of one recordings folder of the data folder
// ("RecordAudio" or "RecordVideo") as a grid of titled thumbnails, listed in the order the file
// system gives. Items are dragged out as file names; the Delete key removes their files after
// asking.
// Hidden files are skipped (a recorder's temporary files are not recordings), and video
// thumbnails are made off the main thread.
#pragma once

#include "shell/MediaGridModel.h"

#include <QListView>
#include <QPointer>
#include <QWidget>


// One file of the recordings folder as the grid shows it; its thumbnail (video only) is made
// by the grid's model off the main thread.
struct RecordBrowserItem {
    QString path;  // the file's full path
    QString title; // the file name without its extension
    bool bIsVideo = false;
    static RecordBrowserItem initWithPath(const QString &path);
};

class RecordMediaViewController : public QWidget
{
public:
    explicit RecordMediaViewController(QWidget *parent = nullptr);

    void setBIsVideoRecordDirecotry(bool video) { bIsVideoRecordDirecotry = video; }
    bool isVideoRecordDirecotry() const { return bIsVideoRecordDirecotry; }
    // Lists the folder again and reloads the grid (a folder that does not exist: empty grid).
    void updateRecordDirectoryPath(const QString &path);
    QString recordDirectoryPath() const { return strRecordDirectoryPath; }
    // One item per shown file, in grid order.
    const QList<RecordBrowserItem> &mtAryRecordBrowserItems() const { return items_; }
    // Removes the files of the items at those rows (a file already gone is not an error),
    // then lists the folder again.
    void removeItemsAtIndexes(QList<int> rows);
    // The Delete key: asks first, naming the recordings ("Cancel" is the default button), then
    // removes them. False when declined.
    bool askToRemoveItemsAtIndexes(const QList<int> &rows);

    // The readable, non-hidden entries of a folder in file-system order.
    static QStringList listRecordings(const QString &folder);

    MediaGridModel *model() const { return model_; }
    QListView *vRecordImageBrowserView() const { return grid_; }
    void setBackColorTextColor(const QColor &back, const QColor &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool bIsVideoRecordDirecotry = false;
    QString strRecordDirectoryPath;
    QList<RecordBrowserItem> items_;
    QPointer<MediaGridModel> model_;
    QPointer<QListView> grid_;
};
