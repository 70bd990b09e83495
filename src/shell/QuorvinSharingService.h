// The sharing service of the KorvaneWebShare library, which the photo-sharing window loads at
// run time. The library exports `createQuorvinSharingService`, which makes a new service; the
// window sets the text and the photo, then sends them to a service, and reads no result.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>

class QuorvinSharingService {
public:
    // Service codes.
    enum : int32_t { Facebook = 0, Twitter = 1, Mail = 2 };

    virtual ~QuorvinSharingService() = default;
    virtual void setSharingText(const QString &text) = 0;
    virtual void setSharingImage(const QImage &image) = 0;
    // Mail: opens the mail program with the photo attached; Facebook and Twitter: saves the
    // photo, shows it in the file manager and opens the service's page.
    virtual void sendSharingItemsOfType(int32_t type) = 0;
};

// The library's entry point.
using QuorvinSharingServiceFactory = QuorvinSharingService *(*)();
inline constexpr const char kQuorvinSharingServiceFactory[] = "createQuorvinSharingService";
