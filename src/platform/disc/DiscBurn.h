// Burning a disc image file onto the disc of one drive, with progress, cancel and status.
#pragma once

#include "platform/disc/DiscDevice.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kv {

// A checked image file ready to be written: an ISO 9660 or UDF image of whole 2048-byte sectors.
struct DiscLayout {
    QString path;
    int64_t size = 0;
    QString volumeId; // the ISO 9660 volume id, when there is one
};

class DiscBurn {
public:
    enum class State { None, Preparing, Erasing, TrackWrite, SessionClose, Verifying, Done, Failed };

    struct Properties {
        bool synchronous = false; // writeLayout returns only when the burn has ended
        bool overwrite = false;   // data on a rewritable disc may be destroyed (the user agreed)
        bool verify = false;      // read the written data back and compare it with the image
    };

    struct Status {
        State state = State::None;
        double percentComplete = -1; // 0 ... 1 within the current state; -1 when unknown
        int64_t bytesWritten = 0;
        int64_t bytesTotal = 0;
        bool cancelled = false;
        QString error; // set in State::Failed

        // The status as a dictionary for logs: "State" ("none", "preparing", "erasing",
        // "trackWrite", "sessionClose", "verifying", "done", "failed"), "PercentComplete",
        // "BytesWritten", "BytesTotal", and "Error" and "Cancelled" when they apply.
        QVariantMap toVariantMap() const;
    };

    static std::shared_ptr<DiscBurn> burnForDevice(std::shared_ptr<DiscDevice> device);

    // Checks that the file is a disc image that can be written. Nothing when it is not, with the
    // reason in `error`.
    static std::optional<DiscLayout> layoutForImageFile(const QString &path, QString *error = nullptr);

    ~DiscBurn();
    DiscBurn(const DiscBurn &) = delete;
    DiscBurn &operator=(const DiscBurn &) = delete;

    const std::shared_ptr<DiscDevice> &device() const { return device_; }

    Properties properties() const;
    void setProperties(const Properties &properties);

    // Starts writing the layout. A burn object writes once. False when the burn cannot be started
    // (already used, cancelled before the start); otherwise true, and with synchronous behaviour
    // only after the burn has ended, successfully or not (see status()).
    bool writeLayout(const DiscLayout &layout);

    Status status() const;

    // Stops the burn as soon as the drive allows. Before writeLayout it keeps the burn from
    // starting. Safe from any thread.
    void abort();

    // Waits for an asynchronous burn to end.
    void wait();

private:
    explicit DiscBurn(std::shared_ptr<DiscDevice> device);
    void run(DiscLayout layout);
    void setState(State state, double percent = -1);
    void fail(const QString &error);

    std::shared_ptr<DiscDevice> device_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    Properties properties_;
    Status status_;
    bool started_ = false;
    bool running_ = false;
    std::atomic<bool> abortRequested_{false};
    std::thread thread_;
};

} // namespace kv
