/*
 * Ties a work object and an optional action to a share of the job's progress. Start, cancel and
 * the error text go to the action first and then to the work; progress comes from the work alone.
 */
#include "export/BurnDVDWorkflowItem.h"

#include <algorithm>

std::shared_ptr<BurnDVDWorkflowItem> BurnDVDWorkflowItem::itemWithWork(std::shared_ptr<DVDWorkStep> work, double weight)
{
    return itemWithWorkWeightCancel(std::move(work), weight, true);
}

std::shared_ptr<BurnDVDWorkflowItem> BurnDVDWorkflowItem::itemWithWorkWeightCancel(std::shared_ptr<DVDWorkStep> work,
                                                                                   double weight, bool cancel)
{
    auto item = std::make_shared<BurnDVDWorkflowItem>();
    item->work_ = std::move(work);
    item->weight_ = weight;
    item->canCanel_ = cancel;
    return item;
}

void BurnDVDWorkflowItem::start()
{
    if (action_ && action_->answersStart())
        action_->start();
    // The action's result is not looked at here: the work starts either way, and a failure shows
    // through errorString().
    if (work_ && work_->answersStart())
        work_->start();
}

void BurnDVDWorkflowItem::cancel()
{
    if (!canCanel_)
        return;
    if (action_)
        action_->cancel();
    if (work_)
        work_->cancel();
}

double BurnDVDWorkflowItem::progress() const
{
    if (!work_ || !work_->answersProgress())
        return 0;
    // With weight 0.3, a work that reports 1.2 still counts as 0.3, so a step cannot exceed its
    // share.
    return std::clamp(work_->progress(), 0.0, 1.0) * weight_;
}

QString BurnDVDWorkflowItem::errorString() const
{
    if (action_) {
        const QString error = action_->errorString();
        if (!error.isEmpty())
            return error;
    }
    return work_ ? work_->errorString() : QString();
}
