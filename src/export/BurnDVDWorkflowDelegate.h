// What the DVD workflow asks of its owner.
#pragma once

class BurnDVDWorkflow;
class QWidget;

class BurnDVDWorkflowDelegate {
public:
    virtual ~BurnDVDWorkflowDelegate() = default;
    // Sent once, on the workflow's thread, after the last step has run.
    virtual void burnWorkflowFinished(BurnDVDWorkflow *workflow) = 0;
    // The window that carries the burn-failure sheet; asked on the main thread.
    virtual QWidget *window() = 0;
};
