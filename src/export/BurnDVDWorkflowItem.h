// One step of the DVD workflow: a work object with its share of the progress bar, and an
// optional action run before the work (the burn step's burn).
#pragma once

#include "export/DVDWorkStep.h"

#include <memory>

class BurnDVDWorkflowItem {
public:
    static std::shared_ptr<BurnDVDWorkflowItem> itemWithWork(std::shared_ptr<DVDWorkStep> work, double weight);
    static std::shared_ptr<BurnDVDWorkflowItem> itemWithWorkWeightCancel(std::shared_ptr<DVDWorkStep> work,
                                                                         double weight, bool cancel);

    // Runs the action (when there is one), then the work, when they answer start.
    void start();
    // Cancels the action and the work, unless the step cannot be cancelled. The work is
    // cancelled too when there is an action, so that a running burn stops.
    void cancel();
    // The work's progress limited to 0 ... 1, times the weight (0 when it reports none).
    double progress() const;
    // The first failure of the action or the work, empty when none failed.
    QString errorString() const;

    bool canCanel() const { return canCanel_; }
    void setCanCanel(bool value) { canCanel_ = value; }
    const std::shared_ptr<DVDWorkStep> &work() const { return work_; }
    double weight() const { return weight_; }
    void setWeight(double weight) { weight_ = weight; }
    const std::shared_ptr<DVDWorkStep> &action() const { return action_; }
    void setAction(std::shared_ptr<DVDWorkStep> action) { action_ = std::move(action); }

private:
    bool canCanel_ = true;
    std::shared_ptr<DVDWorkStep> work_;
    double weight_ = 0;
    std::shared_ptr<DVDWorkStep> action_;
};
