/*
 * Sits between the project store and the cards: the store's reports rebuild or mark the cards, and
 * the cards' requests go back to the store. A request to open or delete does not alter the list
 * directly; the change arrives as a new report. After a reload, mtAryViewControllers has the
 * store's order, so one index serves both. oCurrentViewController_ follows the chosen card, and
 * arrangeWithAnimation does the final placing for reloads and resizes alike.
 */
#include "shell/ProjectInfoSetViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertService.h"

#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

ProjectInfoSetViewController::ProjectInfoSetViewController(QWidget *parent) : QWidget(parent)
{
    sclProjectInfoViews = new QScrollArea(this);
    sclProjectInfoViews->setFrameShape(QFrame::NoFrame);
    sclProjectInfoViews->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sclProjectInfoViews->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The document must keep the size that arrangeWithAnimation gives it; a resizable one would be
    // sized by the scroll area.
    sclProjectInfoViews->setWidgetResizable(false);
    vInfoDocumentView = new QWidget;
    QPalette palette = vInfoDocumentView->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.15f, 0.15f, 0.15f));
    vInfoDocumentView->setPalette(palette);
    vInfoDocumentView->setAutoFillBackground(true);
    sclProjectInfoViews->setPalette(palette);
    sclProjectInfoViews->setWidget(vInfoDocumentView);
    newButton_ = new QPushButton(QStringLiteral("New"), this);
    openButton_ = new QPushButton(QStringLiteral("Open"), this);
    connect(newButton_, &QPushButton::clicked, this, [this] { newProject(); });
    connect(openButton_, &QPushButton::clicked, this, [this] { openProject(); });
    resize(320, 500 + kButtonBarHeight);
}

ProjectInfoSetViewController::~ProjectInfoSetViewController()
{
    // The store would otherwise keep a pointer to a destroyed list. It must still exist at this
    // point, or have been replaced through setProjectStore.
    if (store_)
        store_->setListener(nullptr);
}

void ProjectInfoSetViewController::setProjectStore(ProjectStore *store)
{
    if (store_)
        store_->setListener(nullptr);
    store_ = store;
    if (store_)
        store_->setListener(this);
}

// --- reload and layout ------------------------------------------------------------------------

void ProjectInfoSetViewController::reloadProjectInfosWithAnimation(bool animated)
{
    if (!store_)
        return;
    // A running move is completed first, so that kept cards start the next one from their proper
    // rows and no animation still drives a card that is dropped below.
    finishAnimation();
    const qint64 n = store_->numberOfProjectInfos();
    QList<ProjectInfoViewController *> cards;
    for (qint64 i = 0; i < n; ++i) {
        const auto record = store_->projectInfoOfIndex(i);
        ProjectInfoViewController *card = projectInfoViewControllerOfItem(record.get());
        if (!card) {
            // Makes arrangeWithAnimation scroll to the top once, where the new card comes in. A
            // reload without new cards keeps the scroll position.
            bIsFirstVisible = true;
            card = new ProjectInfoViewController(vInfoDocumentView);
            card->setDelegate(this);
            // A new card starts just above the top row and slides down into place.
            card->setGeometry(0, -kRowHeight, sclProjectInfoViews->viewport()->width(), kRowHeight);
            card->show();
        }
        cards.push_back(card);
    }
    // Cards whose records are gone leave the list.
    for (ProjectInfoViewController *old : mtAryViewControllers) {
        if (!cards.contains(old)) {
            // The choice is cleared before the card goes, so the pointer cannot outlive it.
            // Deletion is deferred because this reload can run inside a call that the card itself
            // made, as when its project is deleted.
            if (old == oCurrentViewController_)
                oCurrentViewController_ = nullptr;
            old->setDelegate(nullptr);
            old->hide();
            old->deleteLater();
        }
    }
    // The new list must be set before the loop below, since updateProjectInfoAtIndex finds its
    // card in mtAryViewControllers.
    mtAryViewControllers = cards;
    for (qint64 i = 0; i < n; ++i)
        updateProjectInfoAtIndex(i);

    ProjectInfoViewController *found = nullptr;
    for (ProjectInfoViewController *card : mtAryViewControllers)
        if (card->isChoosen()) {
            found = card;
            break;
        }
    // With no chosen card left, for example after its project was deleted, the open project's card
    // takes over. If there is none either, the choice stays null.
    if (!found)
        for (ProjectInfoViewController *card : mtAryViewControllers)
            if (card->isApplied()) {
                found = card;
                card->getChoosen();
                break;
            }
    if (!oCurrentViewController_)
        oCurrentViewController_ = found;
    // A single card has nothing to move past, so it is put in place at once.
    arrangeWithAnimation(animated && n >= 2);
}

void ProjectInfoSetViewController::arrangeWithAnimation(bool animated)
{
    finishAnimation();
    const int n = int(mtAryViewControllers.size());
    const QSize view = sclProjectInfoViews->viewport()->size();
    // The document is at least as high as the viewport: in a view 500 high, 3 cards need 258 and
    // get 500, while 10 cards get 860 and scroll.
    const int W = view.width(), D = std::max(kRowHeight * n, view.height());
    vInfoDocumentView->resize(W, D);
    // Widgets are y-down: the top row (index 0) sits at y = 0.
    QParallelAnimationGroup *group = animated ? new QParallelAnimationGroup(this) : nullptr;
    for (int i = 0; i < n; ++i) {
        ProjectInfoViewController *card = mtAryViewControllers[i];
        const QRect end(0, i * kRowHeight, W, kRowHeight);
        if (group && card->geometry() != end) {
            auto *animation = new QPropertyAnimation(card, "geometry", group);
            animation->setDuration(kAnimationMilliseconds);
            animation->setStartValue(card->geometry());
            animation->setEndValue(end);
            group->addAnimation(animation);
        } else {
            card->setGeometry(end);
        }
    }
    if (group) {
        connect(group, &QAbstractAnimation::finished, this, [this, group] {
            // finishAnimation clears oViewsAnimation before it stops a group, so a group it has
            // dealt with no longer matches here and is not handled twice.
            if (oViewsAnimation == group) {
                oViewsAnimation = nullptr;
                group->deleteLater();
            }
        });
        // Set before start(), because a group with no card to move can finish inside that call,
        // and the handler must then recognise it.
        oViewsAnimation = group;
        group->start();
    }
    if (bIsFirstVisible) {
        bIsFirstVisible = false;
        sclProjectInfoViews->verticalScrollBar()->setValue(0);
    }
}

void ProjectInfoSetViewController::finishAnimation()
{
    if (!oViewsAnimation)
        return;
    QParallelAnimationGroup *group = oViewsAnimation;
    // Cleared first, so the finished handler ignores this group. The end frames are set by hand
    // because stop() leaves each card where the move had brought it.
    oViewsAnimation = nullptr;
    // Jump every card to its end frame.
    for (int i = 0; i < group->animationCount(); ++i)
        if (auto *animation = qobject_cast<QPropertyAnimation *>(group->animationAt(i)))
            if (animation->targetObject())
                animation->targetObject()->setProperty("geometry", animation->endValue());
    group->stop();
    group->deleteLater();
}

void ProjectInfoSetViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The scroll area is sized first, as arrangeWithAnimation reads its viewport. At a height of
    // 532 the list gets 500 and the buttons start at 504, 24 high. The lower limit of 0 covers a
    // window shorter than the button bar.
    sclProjectInfoViews->setGeometry(0, 0, width(), std::max(0, height() - kButtonBarHeight));
    const int buttonY = height() - kButtonBarHeight + 4;
    newButton_->setGeometry(8, buttonY, 70, kButtonBarHeight - 8);
    openButton_->setGeometry(86, buttonY, 70, kButtonBarHeight - 8);
    arrangeWithAnimation(false);
}

void ProjectInfoSetViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.13f, 0.13f, 0.13f));
}

// --- queries ----------------------------------------------------------------------------------

void ProjectInfoSetViewController::updateProjectInfoAtIndex(qint64 index)
{
    // The bound is the number of cards, not of records, so a report about a row that has no card
    // yet is ignored until the next reload.
    if (!store_ || index < 0 || index >= mtAryViewControllers.size())
        return;
    const auto record = store_->projectInfoOfIndex(index);
    ProjectInfoViewController *card = mtAryViewControllers[int(index)];
    card->updateInterfaceWith(record);
    card->updatePreviewImage(record ? record->imgPreviewImage : QImage());
}

ProjectInfoViewController *ProjectInfoSetViewController::projectInfoViewControllerOfItem(const ProjectInfoItem *record) const
{
    for (ProjectInfoViewController *card : mtAryViewControllers)
        if (card->isRelatedTo(record))
            return card;
    return nullptr;
}

bool ProjectInfoSetViewController::isAnyProjectInfoChoosen() const
{
    return std::any_of(mtAryViewControllers.begin(), mtAryViewControllers.end(),
                       [](const ProjectInfoViewController *card) { return card->isChoosen(); });
}

void ProjectInfoSetViewController::chooseAppliedProjection()
{
    // Without an open project in the list, the present choice is left alone.
    for (ProjectInfoViewController *card : mtAryViewControllers)
        if (card->isApplied()) {
            if (oCurrentViewController_ && oCurrentViewController_ != card)
                oCurrentViewController_->loseChoosen();
            oCurrentViewController_ = card;
            card->getChoosen();
            return;
        }
}

void ProjectInfoSetViewController::appliedProjectChanged(const ProjectInfoItem *item)
{
    for (ProjectInfoViewController *card : mtAryViewControllers) {
        // A null item means no project is open, and every card then loses its mark.
        if (item && card->isRelatedTo(item))
            card->getApplied();
        else
            card->loseApplied();
    }
    // As a reload does: with no card chosen, the open project's card becomes the chosen one.
    if (!oCurrentViewController_)
        chooseAppliedProjection();
}

// --- actions ----------------------------------------------------------------------------------

void ProjectInfoSetViewController::newProject()
{
    kv::NotificationCenter::defaultCenter().postNotification(kNotificationNewProject, this);
}

void ProjectInfoSetViewController::openProject()
{
    // The button does nothing without a chosen card or when its project is already open; otherwise
    // it takes the same path as a card's own request.
    if (oCurrentViewController_ && !oCurrentViewController_->isApplied())
        openPorjectInfoFrom(oCurrentViewController_);
}

// --- the cards' requests ------------------------------------------------------------------------

void ProjectInfoSetViewController::chooseProjectInfoFrom(ProjectInfoViewController *card)
{
    // The old card gives up its mark before the new one gets it, so at most one card is chosen.
    // Choosing the same card again changes nothing.
    if (card == oCurrentViewController_)
        return;
    if (oCurrentViewController_)
        oCurrentViewController_->loseChoosen();
    oCurrentViewController_ = card;
    card->getChoosen();
}

void ProjectInfoSetViewController::openPorjectInfoFrom(ProjectInfoViewController *card)
{
    chooseProjectInfoFrom(card);
    // The card is only chosen here; its open mark is set when appliedProjectChanged is called.
    if (store_ && card->projectInfo())
        store_->willOpenProjectItem(card->projectInfo());
}

void ProjectInfoSetViewController::becomeDeletableFrom(ProjectInfoViewController *card)
{
    // Leaves at most one card in the deletable state, the one that asked.
    for (ProjectInfoViewController *other : mtAryViewControllers)
        if (other != card)
            other->loseDeletable();
}

void ProjectInfoSetViewController::deleteProjectInfoFrom(ProjectInfoViewController *card)
{
    for (ProjectInfoViewController *other : mtAryViewControllers)
        other->loseDeletable();
    if (!store_ || !card->projectInfo())
        return;
    // The store asks first; when it removes the project it reloads the list, which drops the card.
    const auto record = card->projectInfo();
    // The card may have left the list when this returns, so it is not used afterwards.
    store_->willDeleteProjectItem(record);
}

bool ProjectInfoSetViewController::shouldSetProjectNameFrom(const QString &name, ProjectInfoViewController *)
{
    if (!store_)
        return false;
    QString why;
    // Only the name is judged here and nothing is stored; didUpdateProjectName does the renaming
    // and does not repeat this test itself. Without a store every name is refused, with no alert.
    if (ProjectStore::shouldSetProjectName(name, &why))
        return true;
    kv::AlertRequest alert;
    alert.messageText = QStringLiteral("The project cannot be renamed to \"%1\".").arg(name.left(80));
    alert.informativeText = why;
    kv::AlertService::current()->runModal(alert, window());
    return false;
}

void ProjectInfoSetViewController::didUpdateProjectName(const QString &name, ProjectInfoViewController *card)
{
    if (!store_ || !card->projectInfo())
        return;
    // lastError() is read straight after the failed call, before another request to the store
    // could replace it.
    if (!store_->didUpdateProjectName(card->projectInfo(), name)) {
        kv::AlertRequest alert;
        alert.messageText = QStringLiteral("The new name could not be saved.");
        alert.informativeText = store_->lastError();
        kv::AlertService::current()->runModal(alert, window());
    }
    card->updateInterfaceWith(card->projectInfo()); // the name the record really has
}
