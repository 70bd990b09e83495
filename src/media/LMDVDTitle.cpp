/*
 * Builds a title's runs from its cells and sums their lengths. While cells are merged, the open
 * run lives in start, count and vob; it is appended once a cell does not continue it or the list
 * ends.
 */
#include "media/LMDVDTitle.h"

#include <QDebug>

#include <limits>

QList<std::shared_ptr<LMDVDMedia>> LMDVDTitle::runsFromCells(const QList<LMDVDCell> &cells)
{
    constexpr int64_t kMaxSector = std::numeric_limits<int32_t>::max();
    QList<std::shared_ptr<LMDVDMedia>> runs;
    int64_t start = -1, count = 0;
    int32_t vob = 0;
    auto close = [&] {
        if (start >= 0 && count > 0)
            runs.append(std::make_shared<LMDVDMedia>(int32_t(start), int32_t(count), vob));
    };
    for (const LMDVDCell &cell : cells) {
        // A damaged table must not produce negative or overflowing spans.
        if (cell.last_sector < cell.first_sector || int64_t(cell.last_sector) >= kMaxSector) {
            qWarning("DVD: cell %u-%u of video object %d is not valid; skipped", cell.first_sector,
                     cell.last_sector, cell.vob_id);
            // The open run is kept, so a later cell can still extend it.
            continue;
        }
        const int64_t cellCount = int64_t(cell.last_sector) - cell.first_sector + 1;
        // Cells 0-99 and 100-149 of one video object give one run of 150 sectors; a following
        // 200-249 starts another. The last condition keeps the run's end within int32_t.
        if (start >= 0 && int64_t(cell.first_sector) == start + count && cell.vob_id == vob
            && start + count + cellCount <= kMaxSector) {
            count += cellCount;
            continue;
        }
        close();
        start = cell.first_sector;
        count = cellCount;
        vob = cell.vob_id;
    }
    close();
    return runs;
}

void LMDVDTitle::setPalette(const uint32_t *entries)
{
    // Null clears the palette; otherwise sixteen entries are read.
    for (size_t i = 0; i < _palette.size(); ++i)
        _palette[i] = entries ? entries[i] : 0;
}

QString LMDVDTitle::description() const
{
    return QStringLiteral("title:%1 count:%2").arg(_title).arg(sector_count());
}

int32_t LMDVDTitle::sector_count() const
{
    int64_t sum = 0;
    for (const auto &media : _medias)
        sum += media->sector_count();
    return int32_t(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
}
