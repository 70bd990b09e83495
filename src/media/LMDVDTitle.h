// One program chain of a title set: its subpicture palette and its cells merged into runs of
// consecutive sectors of one video object, in playback order.
#pragma once

#include "media/LMDVDMedia.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

// One cell as the information file gives it: first and last sector (inclusive) and the number
// of the video object it lies in.
struct LMDVDCell {
    uint32_t first_sector = 0;
    uint32_t last_sector = 0;
    int32_t vob_id = 0;
};

class LMDVDTitle {
public:
    LMDVDTitle() { _palette.fill(0); }

    // Merges cells in playback order: a cell starting exactly where the current run ends, in the
    // same video object, extends it; any other starts a new run. Cells whose sectors are
    // reversed or lie beyond what a sector number of the engine can hold are left out (logged).
    static QList<std::shared_ptr<LMDVDMedia>> runsFromCells(const QList<LMDVDCell> &cells);

    // The sixteen entries: Y in bits 16-23, Cr in 8-15, Cb in 0-7.
    const uint32_t *palette() const { return _palette.data(); }
    void setPalette(const uint32_t *entries);
    QList<uint32_t> paletteList() const { return QList<uint32_t>(_palette.begin(), _palette.end()); }
    QString description() const;
    // The sum of the runs' sector counts.
    int32_t sector_count() const;

    int32_t title() const { return _title; }
    void setTitle(int32_t title) { _title = title; }
    QList<std::shared_ptr<LMDVDMedia>> medias() const { return _medias; }
    void setMedias(const QList<std::shared_ptr<LMDVDMedia>> &medias) { _medias = medias; }

private:
    std::array<uint32_t, 16> _palette;
    int32_t _title = 0;
    QList<std::shared_ptr<LMDVDMedia>> _medias;
};
