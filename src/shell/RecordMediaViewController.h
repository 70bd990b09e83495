// The recordings browser: the content of one recordings folder of the data folder
// ("RecordAudio" or "RecordVideo") as a grid of titled thumbnails, listed in the order the file
// system gives. Items are dragged out as file names; the Delete key removes their files.
// Hidden files are skipped (a recorder's temporary files are not recordings), and video
// thumbnails are made off the main thread.
#pragma once

#include "shell/MediaGridModel.h"

#include <QListView>
#include <QPointer>
#include <QWidget>


class RecordMediaViewController : public QWidget
{
public:
    explicit RecordMediaViewController(QWidget *parent = nullptr);

    void setBIsVideoRecordDirecotry(bool video) { bIsVideoRecordDirecotry = video; }
    bool isVideoRecordDirecotry() const { return bIsVideoRecordDirecotry; }
    // Lists the folder again and reloads the grid (a folder that does not exist: empty grid).
    void updateRecordDirectoryPath(const QString &path);
    QString recordDirectoryPath() const { return strRecordDirectoryPath; }
    // Removes the files of the items at those rows (a file already gone is not an error),
    // then lists the folder again.
    void removeItemsAtIndexes(QList<int> rows);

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
    QPointer<MediaGridModel> model_;
    QPointer<QListView> grid_;
};
