/*
 * Opens the volume, takes the number of title sets from IFO 0, then visits sets 1 up to that
 * number and logs the chains, the cell address table and the video object size of each. Tables
 * that are absent and sets that cannot be opened are passed over, so only a failed open gives
 * false. The reader is closed last, because the IFO and file handles are opened from it.
 */
#include "media/LMDVDIO.h"

#include "media/LMDVD.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

namespace {

// Each nibble is one decimal digit: 0x59 gives 5 * 10 + 9 = 59.
int fromBcd(uint8_t value) { return (value >> 4) * 10 + (value & 0xf); }

QString timeText(const dvd_time_t &time)
{
    // The upper two bits of frame_u carry the frame rate and are masked off: 0xd2 leaves 0x12,
    // which is frame 12.
    return QStringLiteral("%1:%2:%3.%4")
        .arg(fromBcd(time.hour), 2, 10, QLatin1Char('0'))
        .arg(fromBcd(time.minute), 2, 10, QLatin1Char('0'))
        .arg(fromBcd(time.second), 2, 10, QLatin1Char('0'))
        .arg(fromBcd(time.frame_u & 0x3f), 2, 10, QLatin1Char('0'));
}

} // namespace

bool LMDVDIO::test(const QString &path)
{
    LMDVD::initialize();
    const QByteArray native = QFile::encodeName(path);
    dvd_reader_t *dvd = QFile::exists(path) ? DVDOpen(native.constData()) : nullptr;
    if (!dvd) {
        qWarning("LMDVDIO: cannot open %s", native.constData());
        return false;
    }
    // A UDF volume identifier takes up to 32 bytes, plus the terminating zero.
    char volid[33] = {};
    if (DVDUDFVolumeInfo(dvd, volid, sizeof volid, nullptr, 0) == 0)
        qInfo("volume: %s", volid);
    int sets = 0;
    if (ifo_handle_t *manager = ifoOpen(dvd, 0)) {
        // DVD-video allows at most 99 title sets, so a damaged count cannot prolong the loop
        // below.
        sets = manager->vmgi_mat ? std::min<int>(manager->vmgi_mat->vmg_nr_of_title_sets, 99) : 0;
        ifoClose(manager);
    }
    qInfo("title sets: %d", sets);
    for (int n = 1; n <= sets; ++n) {
        ifo_handle_t *ifo = ifoOpen(dvd, n);
        if (!ifo) {
            qInfo("title set %d: unreadable", n);
            continue;
        }
        qInfo("title set %d", n);
        if (const pgcit_t *pgcit = ifo->vts_pgcit) {
            for (int i = 0; pgcit->pgci_srp && i < pgcit->nr_of_pgci_srp; ++i) {
                const pgc_t *pgc = pgcit->pgci_srp[i].pgc;
                if (!pgc)
                    continue;
                qInfo("  pgc %d: %d cells, %s", i, pgc->nr_of_cells, qUtf8Printable(timeText(pgc->playback_time)));
                for (int c = 0; pgc->cell_playback && c < pgc->nr_of_cells; ++c) {
                    const cell_playback_t &cell = pgc->cell_playback[c];
                    qInfo("    cell %d: vob %d sectors %u-%u %s", c + 1,
                          pgc->cell_position ? pgc->cell_position[c].vob_id_nr : 0, cell.first_sector,
                          cell.last_sector, qUtf8Printable(timeText(cell.playback_time)));
                }
            }
        }
        if (const c_adt_t *adt = ifo->vts_c_adt) {
            // last_byte is the offset of the table's last byte; 8 header bytes come first, then
            // entries of 12. With 31 this gives (31 - 7) / 12 = 2 entries.
            const int64_t entries = adt->cell_adr_table && adt->last_byte >= 7 ? (int64_t(adt->last_byte) - 7) / 12 : 0;
            qInfo("  cell addresses: %d video objects", adt->nr_of_vobs);
            for (int64_t i = 0; i < entries; ++i) {
                const cell_adr_t &entry = adt->cell_adr_table[i];
                qInfo("    vob %d cell %d: %u-%u", entry.vob_id, entry.cell_id, entry.start_sector, entry.last_sector);
            }
        }
        ifoClose(ifo);
        if (dvd_file_t *file = DVDOpenFile(dvd, n, DVD_READ_TITLE_VOBS)) {
            qInfo("  title video objects: %ld sectors", long(DVDFileSize(file)));
            DVDCloseFile(file);
        }
    }
    DVDClose(dvd);
    return true;
}
