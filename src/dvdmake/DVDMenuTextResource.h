// The picture source of a text item on a menu page. The library ships none; a client that
// wants text items supplies its own.
#pragma once

#include <QImage>

#include <memory>

class DVDMenuItem;

class DVDMenuTextResource {
public:
    virtual ~DVDMenuTextResource() = default;
    virtual QImage textSourceImage() = 0;
    virtual std::shared_ptr<DVDMenuTextResource> copy() const = 0;
    // Told the item that holds it (not owned).
    virtual void setMenuItem(DVDMenuItem *item) = 0;
};
