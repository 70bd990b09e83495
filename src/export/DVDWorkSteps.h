// The work objects of the DVD workflow's steps: a conversion, the three DVD tools, the disc
// burner and a block of work.
#pragma once

#include "export/DVDWorkStep.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class DVDBurn;
class DVDFSMake;
class DVDImageMake;
class DVDMenuMake;
class VCVideoConverter;

// Converts and waits: starts the converter when it is ready (a cancelled converter is not) and
// returns when its thread has ended. The conversion failed when the converter says so or no
// file is at its path then.
class DVDConvertWorkStep : public DVDWorkStep {
public:
    DVDConvertWorkStep(std::shared_ptr<VCVideoConverter> converter, QString what);
    void start() override;
    void cancel() override;
    double progress() const override;
    QString errorString() const override;

    const std::shared_ptr<VCVideoConverter> &converter() const { return converter_; }

private:
    std::shared_ptr<VCVideoConverter> converter_;
    QString what_;
    // The converter knows its length only once started; before that its progress means nothing.
    std::atomic<bool> started_{false};
    mutable std::mutex mutex_;
    QString error_;
};

// One of the DVD tool runners (DVDMenuMake, DVDFSMake, DVDImageMake).
template <class Tool>
class DVDToolWorkStep : public DVDWorkStep {
public:
    explicit DVDToolWorkStep(std::shared_ptr<Tool> tool) : tool_(std::move(tool)) {}
    void start() override { tool_->start(); }
    void cancel() override { tool_->cancel(); }
    double progress() const override { return tool_->progress(); }
    QString errorString() const override { return tool_->isFailed() ? tool_->errorString() : QString(); }
    const std::shared_ptr<Tool> &tool() const { return tool_; }

private:
    std::shared_ptr<Tool> tool_;
};

using DVDMenuMakeWorkStep = DVDToolWorkStep<DVDMenuMake>;
using DVDFSMakeWorkStep = DVDToolWorkStep<DVDFSMake>;
using DVDImageMakeWorkStep = DVDToolWorkStep<DVDImageMake>;

// The burner: it does not start by itself; cancel aborts a running burn (and keeps the next
// attempt from starting); progress is the burn's estimate.
class DVDBurnWorkStep : public DVDWorkStep {
public:
    explicit DVDBurnWorkStep(std::shared_ptr<DVDBurn> burner) : burner_(std::move(burner)) {}
    bool answersStart() const override { return false; }
    void cancel() override;
    double progress() const override;
    const std::shared_ptr<DVDBurn> &burner() const { return burner_; }

private:
    std::shared_ptr<DVDBurn> burner_;
};

// A block of work; cancel keeps it from running. The block returns an error text, empty when
// it succeeded.
class DVDBlockWorkStep : public DVDWorkStep {
public:
    using Block = std::function<QString()>;
    explicit DVDBlockWorkStep(Block block) : block_(std::move(block)) {}
    void start() override;
    void cancel() override { cancelled_ = true; }
    bool answersProgress() const override { return false; }
    QString errorString() const override;
    bool isCancelled() const { return cancelled_; }

private:
    Block block_;
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    QString error_;
};
