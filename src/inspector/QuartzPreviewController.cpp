/*
 * Hovering a tile leads here: didEnterQuartzPreview stops the other previews, builds a renderer
 * for the tile's template and publishes it with setRenderer, and the tile's clock then asks for
 * frames through makeQuartzRendererImageOf. Each request becomes an operation on the frame queue,
 * which takes the renderer from the Shared slot and posts the picture back to the main thread.
 * Every request must be answered with a delivery, even an empty one, because a tile sends no
 * further request until then. The tab code keeps one scroll area per type and either switches
 * between them at once or slides them past each other.
 */
#include "inspector/QuartzPreviewController.h"

#include "inspector/QuartzBackView.h"

#include "conversion/OperationThreadQueue.h"
#include "inspector/TemplateGridLayout.h"
#include "platform/picture/RasterBoundary.h"
#include "platform/ui/NamedImage.h"
#include "timeline/model/TemplateDragPayload.h"
#include "timeline/render/RenderController.h"

#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

#include <mutex>

namespace {

// The tabs are created in this order. Slides compare the type numbers themselves, so the numbers
// must rise along the list for the direction to match it.
constexpr int kTabTypes[] = {0, 1, 3, 4};
const QColor kLightBackColor = QColor::fromRgbF(0.15f, 0.15f, 0.15f);
constexpr int kBackStripWidth = 5; // the darker strip along the left edge, with its lines

} // namespace

// The widgets are owned by their Qt parents, the tiles by the document and the document by the
// scroll area; the pointers here only refer to them.
struct QuartzPreviewController::Tab
{
    int type = 0;
    QScrollArea *scrollArea = nullptr;
    QWidget *document = nullptr;
    QList<QuartzPreviewView *> tiles;
};

// What the frame operations share with the browser: the one renderer and its generation, and the
// browser itself as the receiver of finished frames (cleared when the browser goes).
struct QuartzPreviewController::Shared
{
    // Guards the three fields below. Queued operations hold this struct through a shared_ptr, so
    // it can outlive the browser.
    std::mutex mutex;
    std::shared_ptr<QuorvinRenderer> renderer;
    // Grows with each setRenderer call, also when the slot is emptied, and is only compared for
    // equality.
    quint64 generation = 0;
    QObject *receiver = nullptr;
};

QuartzPreviewController::QuartzPreviewController(std::shared_ptr<const RenderController> renderController, QWidget *parent,
                                                 OperationThreadQueue *frameQueue)
    : QWidget(parent), oRenderController_(std::move(renderController)),
      frameQueue_(frameQueue ? frameQueue : OperationThreadQueue::share()), shared_(std::make_shared<Shared>())
{
    shared_->receiver = this;
    imgMotionImage_ = kv::ui::NamedImage::image(QStringLiteral("MotionImage.png"));
    imgTransitionImageA_ = kv::ui::NamedImage::image(QStringLiteral("TransitionImageA.png"));
    imgTransitionImageB_ = kv::ui::NamedImage::image(QStringLiteral("TransitionImageB.png"));

    vBackgroundView_ = new QuartzBackView(this);
    vQuartzSettingSubview_ = new QWidget(this);
    for (int type : kTabTypes) {
        auto tab = std::make_unique<Tab>();
        tab->type = type;
        tab->scrollArea = new QScrollArea(vQuartzSettingSubview_);
        tab->scrollArea->setFrameShape(QFrame::NoFrame);
        tab->scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tab->scrollArea->setWidgetResizable(false);
        tab->document = new QWidget;
        QPalette palette = tab->document->palette();
        palette.setColor(QPalette::Window, kLightBackColor);
        tab->document->setPalette(palette);
        tab->document->setAutoFillBackground(true);
        tab->scrollArea->setPalette(palette);
        tab->scrollArea->setWidget(tab->document);
        tab->scrollArea->hide();
        tabs_.push_back(std::move(tab));
    }
    // This first layout uses the subview's initial size. The real one follows from resizeEvent,
    // which Qt holds back for a hidden widget until it is about to be shown.
    for (auto &tab : tabs_)
        buildTab(*tab);
    resize(330, 420);
    showTypeAtOnce(0);
}

QuartzPreviewController::~QuartzPreviewController()
{
    // The tiles are child widgets and are destroyed only after this destructor body, so they must
    // lose their pointer to the browser first.
    for (auto &tab : tabs_)
        for (QuartzPreviewView *tile : tab->tiles)
            tile->oDelegate = nullptr;
    // Under the lock an operation sees either a live receiver or none. Calls already posted to the
    // browser are discarded by Qt when the object is destroyed.
    std::lock_guard lock(shared_->mutex);
    shared_->receiver = nullptr;
    shared_->renderer.reset();
}

QuartzPreviewController::Tab *QuartzPreviewController::tabOfType(int type) const
{
    for (const auto &tab : tabs_)
        if (tab->type == type)
            return tab.get();
    return nullptr;
}

QList<QuartzPreviewView *> QuartzPreviewController::tilesOfType(int type) const
{
    const Tab *tab = tabOfType(type);
    return tab ? tab->tiles : QList<QuartzPreviewView *>();
}

QScrollArea *QuartzPreviewController::scrollAreaOfType(int type) const
{
    const Tab *tab = tabOfType(type);
    return tab ? tab->scrollArea : nullptr;
}

QWidget *QuartzPreviewController::tabViewOfType(int type) const
{
    return scrollAreaOfType(type);
}

// --- building and layout ----------------------------------------------------------------------

void QuartzPreviewController::buildTab(Tab &tab)
{
    // Without a library for this type the tab stays empty but can still be shown.
    const auto library = oRenderController_ ? oRenderController_->quartzControllerOfType(tab.type) : nullptr;
    if (!library)
        return;
    for (const auto &item : library->mtAryQuartzItems()) {
        auto *tile = new QuartzPreviewView(tab.document);
        tile->resize(QuartzPreviewView::viewSizeWithTitleOrNot(true));
        tile->oDelegate = this;
        tile->enumQuartzType = tab.type;
        tile->setThumbnail(item->imgThumbnailImage());
        // Must follow setThumbnail, as the drag image is painted from the thumbnail.
        tile->makeDraggedImageOfAlpha(0.5);
        tile->dTimeRatio = 1.0;
        if (tab.type == 0) {
            // Slideshows bring their own length and run their clock at double speed: one of 10
            // seconds plays through in about 5.
            tile->dBestDuration = item->dBestDuration();
            tile->dTimeRatio = 2.0;
        } else {
            tile->dBestDuration = tab.type == 4 ? 6.0 : 3.0;
        }
        tile->bCanPreview = true;
        // The full item name is kept because itemOfTile looks the template up by it; a shortened
        // title would find nothing.
        tile->setStrTitle(item->strQuartzName());
        tab.tiles.push_back(tile);
    }
    layoutTab(tab);
    // Comes after the layout so that the picture and title areas are computed from the final tile
    // size.
    for (QuartzPreviewView *tile : tab.tiles)
        tile->initInterfaceWithTitle(tile->strTitle());
}

void QuartzPreviewController::layoutTab(Tab &tab)
{
    // The pane is the tab's area (hidden tabs have no laid-out viewport); when the grid
    // overflows its height the vertical scroll bar takes its width off the right.
    QSize pane = vQuartzSettingSubview_->size();
    TemplateGridLayout layout = TemplateGridLayout::compute(int(tab.tiles.size()), QSizeF(pane));
    // The scroll bar's width can only be taken off once the height is known, hence a second pass.
    // In a pane 325 wide and 420 high, a document 500 high with a bar 15 wide is laid out again
    // for 310.
    if (layout.documentSize.height() > pane.height()) {
        pane.rwidth() -= tab.scrollArea->verticalScrollBar()->sizeHint().width();
        layout = TemplateGridLayout::compute(int(tab.tiles.size()), QSizeF(pane));
    }
    // Read before the document is resized, since resizing can change the bar's range and value.
    // Only a grid that stood at the top is put back there.
    const bool wasAtTop = tab.scrollArea->verticalScrollBar()->value() == 0;
    tab.document->resize(layout.documentSize.toSize());
    for (int i = 0; i < tab.tiles.size(); ++i) {
        const QRectF frame = TemplateGridLayout::toTopDown(layout.tiles[size_t(i)], layout.documentSize.height());
        tab.tiles[i]->setGeometry(frame.toRect());
    }
    if (wasAtTop)
        tab.scrollArea->verticalScrollBar()->setValue(0);
}

void QuartzPreviewController::superDisplayViewDidResize()
{
    for (auto &tab : tabs_)
        layoutTab(*tab);
}

void QuartzPreviewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    vBackgroundView_->setGeometry(rect());
    const QRect area(kBackStripWidth, 0, std::max(0, width() - kBackStripWidth), height());
    vQuartzSettingSubview_->setGeometry(area);
    // A slide still running would go on setting geometries computed for the old pane size, so it
    // is ended before the areas get the new one.
    finishSlide();
    for (auto &tab : tabs_)
        tab->scrollArea->setGeometry(QRect(QPoint(0, 0), area.size()));
    superDisplayViewDidResize();
}

// --- tabs -------------------------------------------------------------------------------------

void QuartzPreviewController::showTypeAtOnce(int type)
{
    Tab *next = tabOfType(type);
    if (!next)
        return;
    for (auto &tab : tabs_)
        tab->scrollArea->setVisible(tab.get() == next);
    enumQuartzType_ = type;
    // A slide may have left this area beside the pane or part of the way in, so its frame is set
    // again.
    next->scrollArea->setGeometry(QRect(QPoint(0, 0), vQuartzSettingSubview_->size()));
}

bool QuartzPreviewController::isSliding() const
{
    return oViewsAnimation_ != nullptr;
}

void QuartzPreviewController::finishSlide()
{
    if (!oViewsAnimation_)
        return;
    QParallelAnimationGroup *group = oViewsAnimation_;
    // Cleared before stop(), so that isSliding() is already false and the finished handler no
    // longer recognises the group.
    oViewsAnimation_ = nullptr;
    group->stop();
    // Deletion is deferred because this can run inside the group's own finished signal.
    group->deleteLater();
    // showType stored the target type when the slide began, so this lands on the target and hides
    // the other tabs.
    showTypeAtOnce(enumQuartzType_);
}

void QuartzPreviewController::showType(int type, bool animated)
{
    Tab *next = tabOfType(type);
    Tab *shown = tabOfType(enumQuartzType_);
    if (!next || next == shown)
        return;
    if (!animated || !shown) {
        finishSlide();
        showTypeAtOnce(type);
        return;
    }
    if (oViewsAnimation_) { // a slide still running stops where it is
        oViewsAnimation_->stop();
        oViewsAnimation_->deleteLater();
        oViewsAnimation_ = nullptr;
    }
    const QSize size = vQuartzSettingSubview_->size();
    const QRect whole(QPoint(0, 0), size), left(QPoint(-size.width(), 0), size), right(QPoint(size.width(), 0), size);
    // Going to a later type the content slides to the left, to an earlier one to the right.
    const bool forward = enumQuartzType_ <= type;
    // The incoming area was hidden, and both must be visible during the slide; showTypeAtOnce
    // hides the old one at the end.
    next->scrollArea->show();
    auto *group = new QParallelAnimationGroup(this);
    const auto slide = [&](QWidget *view, const QRect &from, const QRect &to) {
        view->setGeometry(from);
        auto *animation = new QPropertyAnimation(view, "geometry", group);
        animation->setDuration(kSlideMilliseconds);
        animation->setStartValue(from);
        animation->setEndValue(to);
        group->addAnimation(animation);
    };
    // With a pane 325 wide, going from type 1 to type 3 moves the shown area from x 0 to -325 and
    // the next one from 325 to 0. Going back swaps the signs.
    slide(shown->scrollArea, whole, forward ? left : right);
    slide(next->scrollArea, forward ? right : left, whole);
    connect(group, &QAbstractAnimation::finished, this, [this, group] {
        // A group that a later slide has replaced is ignored here.
        if (oViewsAnimation_ == group)
            finishSlide();
    });
    oViewsAnimation_ = group;
    group->start();
    // Names the target from the start of the slide: a second showType call to it does nothing, and
    // finishSlide relies on it.
    enumQuartzType_ = type;
}

// --- previews ---------------------------------------------------------------------------------

std::shared_ptr<QuartzItem> QuartzPreviewController::itemOfTile(const QuartzPreviewView *tile) const
{
    if (!tile || !oRenderController_)
        return nullptr;
    // The type comes from the tile, not from the shown tab, so a picker's tile is resolved the
    // same way.
    const auto library = oRenderController_->quartzControllerOfType(tile->enumQuartzType);
    return library ? library->getQuartzItemByName(tile->strTitle()) : nullptr;
}

QVariantMap QuartzPreviewController::previewInputs(int type, const QVariantMap &information)
{
    QVariantMap inputs;
    switch (type) {
    case 0: {
        QVariantList images;
        // A missing count reads as 0 and gives an empty list; a large one is cut at 64 pictures.
        const qlonglong count = information.value(TemplateKeys::BestCount).toLongLong();
        for (qlonglong i = 0; i < count && i < 64; ++i) {
            // A sample picture that cannot be found is left out.
            const QImage image = kv::ui::NamedImage::image(QStringLiteral("Preview%1.jpg").arg(i));
            if (!image.isNull())
                images << QVariantMap{{QStringLiteral("Image"), image}};
        }
        inputs.insert(QStringLiteral("Images"), images);
        break;
    }
    case 1: {
        if (!imgMotionImage_.isNull())
            inputs.insert(QStringLiteral("Image"), imgMotionImage_);
        const QVariantMap arguments = information.value(TemplateKeys::DefaultArguments).toMap();
        // Only keys the template's defaults contain are passed on; the others are left unset
        // rather than set to an empty value.
        for (const QString &key : {TemplateKeys::FromInfo, TemplateKeys::ToInfo, TemplateKeys::MaskInfo})
            if (arguments.contains(key))
                inputs.insert(key, arguments.value(key));
        break;
    }
    case 3:
        if (!imgTransitionImageA_.isNull())
            inputs.insert(QStringLiteral("ImageA"), imgTransitionImageA_);
        if (!imgTransitionImageB_.isNull())
            inputs.insert(QStringLiteral("ImageB"), imgTransitionImageB_);
        break;
    default:
        break;
    }
    inputs.insert(QStringLiteral("Time"), 0.0);
    return inputs;
}

void QuartzPreviewController::setRenderer(std::shared_ptr<QuorvinRenderer> renderer)
{
    // Declared before the lock and therefore destroyed after it: if this was the last reference,
    // the old renderer is torn down without holding the mutex the frame thread needs.
    std::shared_ptr<QuorvinRenderer> old;
    std::lock_guard lock(shared_->mutex);
    old = std::move(shared_->renderer);
    shared_->renderer = std::move(renderer);
    ++shared_->generation;
}

bool QuartzPreviewController::hasCurrentRenderer() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->renderer != nullptr;
}

void QuartzPreviewController::didEnterQuartzPreview(QuartzPreviewView *tile)
{
    // One renderer for all: every other preview stops (in any tab, and a picker's tile).
    for (auto &tab : tabs_)
        for (QuartzPreviewView *other : tab->tiles)
            if (other != tile)
                other->stopPreviewing();
    if (rendererOwner_ && rendererOwner_ != tile)
        rendererOwner_->stopPreviewing();
    rendererOwner_ = tile;
    // Stays null when the template is not found or no renderer can be made. The tile then still
    // starts its clock, and its requests are answered without a picture.
    std::shared_ptr<QuorvinRenderer> renderer;
    if (const auto item = itemOfTile(tile)) {
        RenderInfoDic info = item->dicInformation();
        info.insert(TemplateKeys::QuartzType, quartzTypeString(tile->enumQuartzType));
        info.insert(TemplateKeys::QuartzName, item->strQuartzName());
        // The size without title is used because frames fill only the picture part: 100 x 75, not
        // 100 x 105.
        const QSize frame = QuartzPreviewView::viewSizeWithTitleOrNot(false);
        info.insert(TemplateKeys::RenderingWidth, double(frame.width()));
        info.insert(TemplateKeys::RenderingHeight, double(frame.height()));
        renderer = oRenderController_->renderWithInformation(info);
        // The inputs are set before the renderer is published to the frame thread.
        if (renderer) {
            const QVariantMap inputs = previewInputs(tile->enumQuartzType, item->dicInformation());
            for (auto it = inputs.begin(); it != inputs.end(); ++it)
                renderer->setValueForInputKey(it.value(), it.key());
        }
    }
    // Published before the tile's clock starts, so that its first request already carries the new
    // generation.
    setRenderer(std::move(renderer));
    tile->startPreviewing();
}

void QuartzPreviewController::didExitQuartzPreview(QuartzPreviewView *tile)
{
    tile->stopPreviewing();
    // If another tile was entered before this exit arrives, the slot already holds that tile's
    // renderer and must be left alone.
    if (rendererOwner_ == tile) {
        rendererOwner_ = nullptr;
        setRenderer(nullptr);
    }
}

void QuartzPreviewController::makeQuartzRendererImageOf(QuartzPreviewView *tile, const FrameRequest &request)
{
    // The renderer belongs to the tile entered last; no other tile gets its frames.
    if (tile != rendererOwner_) {
        // Refused at once, but still answered: without a delivery the tile would wait for this
        // frame and ask for no other.
        tile->deliverPreviewFrame(request.generation, QImage());
        return;
    }
    quint64 rendererGeneration;
    {
        std::lock_guard lock(shared_->mutex);
        // Taken on the main thread at request time. If the renderer changes while the operation
        // waits in the queue, the numbers differ and nothing is rendered.
        rendererGeneration = shared_->generation;
    }
    // The tile can be destroyed while the operation is queued; the pointer is followed only in the
    // call posted back to the main thread.
    QPointer<QuartzPreviewView> target(tile);
    // Captures the shared slot instead of the browser, which may be gone by the time this runs.
    frameQueue_->addOperation([shared = shared_, target, request, rendererGeneration] {
        std::shared_ptr<QuorvinRenderer> renderer;
        {
            // The lock covers only the copying of the pointer. Rendering happens outside it, so
            // the main thread can swap renderers meanwhile, and the copy keeps this one alive
            // until the frame is done.
            std::lock_guard lock(shared->mutex);
            if (shared->generation == rendererGeneration)
                renderer = shared->renderer;
        }
        QImage frame;
        if (renderer) {
            const kv::Picture picture = renderer->snapshotAtInputTime(request.time);
            if (!picture.isNull()) {
                const QSize size = renderer->pixelSize();
                frame = kv::qimageFromPicture(picture, kv::PixelRect{0, 0, size.width(), size.height()});
            }
        }
        // Held across the test and the posting, so that the destructor cannot clear the receiver
        // in between.
        std::lock_guard lock(shared->mutex);
        if (!shared->receiver)
            return;
        // A request whose renderer was replaced is still delivered, with 0 in place of its
        // generation, because the delivery is what frees the tile for its next request.
        const bool current = renderer != nullptr;
        QMetaObject::invokeMethod(
            shared->receiver,
            [target, request, frame, current] {
                // Only a frame of the renderer the request was made under reaches the tile.
                if (target)
                    target->deliverPreviewFrame(current ? request.generation : 0, frame);
            },
            Qt::QueuedConnection);
    });
}

QByteArray QuartzPreviewController::getQuartzInformationOf(QuartzPreviewView *tile)
{
    const auto item = itemOfTile(tile);
    if (!item)
        return {};
    TemplateDicInfo info = item->dicInformation();
    info.insert(TemplateKeys::QuartzType, quartzTypeString(tile->enumQuartzType));
    info.insert(TemplateKeys::QuartzName, item->strQuartzName());
    const auto payload = TemplateDragPayload::fromTemplateInfo(info);
    // Without a payload the result is empty, and the tile then starts a drag that carries no
    // template data.
    return payload ? payload->encode() : QByteArray();
}

void QuartzPreviewController::previewsEnableOrNot(bool enable)
{
    for (auto &tab : tabs_)
        for (QuartzPreviewView *tile : tab->tiles) {
            // Runs for enabling too. The renderer slot is not touched here; it changes with the
            // next enter or exit.
            tile->stopPreviewing();
            tile->bCanPreview = enable;
        }
}
