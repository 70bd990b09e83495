// A long job of the DVD workflow: it runs to its end on the calling thread, can be cancelled
// from another thread (before it starts, it then does not run) and reports its progress from
// 0 to 1. A step that ran and failed says why.
#pragma once

#include <QString>

class DVDWorkStep {
public:
    virtual ~DVDWorkStep() = default;

    // Whether the step does work of its own when started (the burner does not: its burn is run
    // by the workflow's action).
    virtual bool answersStart() const { return true; }
    virtual void start() {}
    virtual void cancel() = 0;
    // Whether the step reports progress; one that does not counts as 0.
    virtual bool answersProgress() const { return true; }
    virtual double progress() const { return 0; }

    // Why the step failed, empty when it did not (a cancelled step has not failed).
    virtual QString errorString() const { return {}; }
};
