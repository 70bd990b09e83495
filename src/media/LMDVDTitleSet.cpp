/*
 * Works out which sectors each video object covers from the cell address table, and offers a
 * lookup by index and a text form of the set. The cells may come in any order, as each one only
 * widens the span of its video object.
 */
#include "media/LMDVDTitleSet.h"

#include <QDebug>

#include <algorithm>
#include <limits>

QList<std::shared_ptr<LMDVDMedia>> LMDVDTitleSet::mediasFromCellAddresses(int vobCount, const QList<LMDVDCell> &cells)
{
    constexpr int64_t kMaxSector = std::numeric_limits<int32_t>::max();
    QList<std::shared_ptr<LMDVDMedia>> medias;
    vobCount = std::max(vobCount, 0);
    medias.reserve(vobCount);
    // The highest start with count 0 marks an empty span, so the first valid cell always lowers
    // it. A video object without cells keeps these values.
    for (int i = 0; i < vobCount; ++i)
        medias.append(std::make_shared<LMDVDMedia>(int32_t(kMaxSector), 0, i + 1));
    for (const LMDVDCell &cell : cells) {
        // The numbers come from the disc: a cell naming a video object the set does not have,
        // or with reversed or oversized sectors, is ignored rather than trusted.
        if (cell.vob_id < 1 || cell.vob_id > vobCount || cell.last_sector < cell.first_sector
            || int64_t(cell.last_sector) >= kMaxSector) {
            qWarning("DVD: cell address %u-%u of video object %d is not valid; skipped", cell.first_sector,
                     cell.last_sector, cell.vob_id);
            continue;
        }
        LMDVDMedia &media = *medias[cell.vob_id - 1];
        // An empty span ends at 0, otherwise its placeholder start would win the maximum below.
        // Cells 500-599 and then 100-199 give start 100 and end 600, so count is 500, gap
        // included.
        const int64_t oldEnd = media.sector_count() == 0 ? 0 : int64_t(media.start_sector()) + media.sector_count();
        const int64_t start = std::min<int64_t>(media.start_sector(), cell.first_sector);
        const int64_t end = std::max<int64_t>(oldEnd, int64_t(cell.last_sector) + 1);
        media.setStart_sector(int32_t(start));
        media.setSector_count(int32_t(end - start));
    }
    return medias;
}

QString LMDVDTitleSet::description() const
{
    // One arg() call with all four strings keeps a percent sign in a value from being taken as a
    // placeholder.
    return QStringLiteral("format:%1 aspect_ratio:%2 audios:%3 subtitle:%4")
        .arg(_dvdFormat.isNull() ? QStringLiteral("(null)") : _dvdFormat,
             _display_aspect_ratio.isNull() ? QStringLiteral("(null)") : _display_aspect_ratio,
             QStringLiteral("(") + _audioLanguages.join(QStringLiteral(", ")) + QStringLiteral(")"),
             QStringLiteral("(") + _subtitleLanguages.join(QStringLiteral(", ")) + QStringLiteral(")"));
}

std::shared_ptr<LMDVDMedia> LMDVDTitleSet::mediaForVob(int index) const
{
    return index >= 0 && index < _medias.size() ? _medias[index] : nullptr;
}
