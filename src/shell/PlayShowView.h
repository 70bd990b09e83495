// The preview of the main window: black, with the timeline's current frame stretched over the
// whole view. The owner keeps the view at the output size's proportions, so the frame is not
// distorted. Setting a frame does not redraw; the owner asks for the redraw right after.
#pragma once

#include "platform/picture/Picture.h"

#include <QWidget>

#include <mutex>

class PlayShowView : public QWidget {
public:
    explicit PlayShowView(QWidget *parent = nullptr);

    // The frame to show (the null picture: none). Safe from any thread.
    void setImageShow(const kv::Picture &picture);
    kv::Picture imageShow() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    mutable std::mutex mutex_;
    kv::Picture imageShow_;
};
