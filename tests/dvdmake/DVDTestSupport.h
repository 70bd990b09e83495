// Shared pieces of the DVD library tests: a title object, page builders and golden files.
#pragma once

#include "dvdmake/DVDLibrary.h"
#include "dvdmake/DVDLibraryResourceCoder.h"
#include "dvdmake/DVDMenu.h"
#include "dvdmake/DVDMenuItem.h"
#include "dvdmake/DVDTitleSource.h"
#include "support/MediaFixtures.h"

#include <QColor>
#include <QFile>
#include <QPainter>

#include <memory>

namespace dvdtest {

// A title that paints one colour and remembers the sizes it was sent.
class FakeTitle : public DVDTitleSource {
public:
    explicit FakeTitle(bool video = true, QColor color = Qt::red) : video_(video), color_(color) {}
    bool useVideoFrame() const override { return video_; }
    void fillImageAtTime(int64_t time, QPainter *context) override
    {
        lastTime = time;
        context->fillRect(QRect(QPoint(), context->device() ? QSize(context->device()->width(), context->device()->height()) : QSize()),
                          color_);
    }
    void setVideoSize(QSizeF size) override { sizes.append(size); }

    QList<QSizeF> sizes;
    int64_t lastTime = -1;

private:
    bool video_;
    QColor color_;
};

inline std::shared_ptr<DVDMenuItem> titleFrame(QRectF frame)
{
    auto item = std::make_shared<DVDMenuItem>();
    item->setType(DVDMenuItemTypeTitleFrame);
    item->setFrame(frame);
    return item;
}

inline std::shared_ptr<DVDMenuItem> button(int64_t buttonType, QRectF frame)
{
    auto item = std::make_shared<DVDMenuItem>();
    item->setType(DVDMenuItemTypeButton);
    item->setFrame(frame);
    item->setButtonResource(std::make_shared<DVDLibraryButtonResource>(buttonType, QStringLiteral("Button/x.png")));
    return item;
}

// A template page with `frames` title frames in a row and the three buttons after them.
inline std::shared_ptr<DVDMenu> templatePage(int frames, QSizeF size = QSizeF(854, 480))
{
    auto page = std::make_shared<DVDMenu>();
    page->setMenuSize(size);
    page->setDuration(15);
    page->setCategory(QStringLiteral("Test"));
    page->setName(QStringLiteral("Row"));
    QList<std::shared_ptr<DVDMenuItem>> items;
    for (int k = 0; k < frames; ++k)
        items.append(titleFrame(QRectF(100 + 220 * k, 100, 200, 150)));
    items.append(button(DVDButtonTypePrevious, QRectF(250, 40, 80, 50)));
    items.append(button(DVDButtonTypeNext, QRectF(450, 40, 80, 50)));
    items.append(button(DVDButtonTypePlay, QRectF(350, 40, 80, 50)));
    page->setItems(items);
    return page;
}

inline DVDTitleList makeTitles(int count)
{
    DVDTitleList titles;
    for (int k = 0; k < count; ++k)
        titles.append(std::make_shared<FakeTitle>());
    return titles;
}

inline QString goldenPath(const QString &name)
{
    return kvtest::sourceDir() + QStringLiteral("/tests/dvdmake/golden/") + name;
}

// The golden text; with KORVANE_UPDATE_GOLDEN set, the actual text is written there first.
inline QString golden(const QString &name, const QString &actual)
{
    QFile file(goldenPath(name));
    if (qEnvironmentVariableIsSet("KORVANE_UPDATE_GOLDEN") && file.open(QIODevice::WriteOnly)) {
        file.write(actual.toUtf8());
        file.close();
    }
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing golden %1>").arg(name);
    return QString::fromUtf8(file.readAll());
}

} // namespace dvdtest
