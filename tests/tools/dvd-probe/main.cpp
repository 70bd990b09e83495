// What libdvdread finds on a DVD-video volume (a VIDEO_TS folder's parent, an ISO image or a
// burnt image), as one JSON line, for the user-road tests: `dvd-probe <volume>` prints
// {"opened", "volumeId", "titles", "firstTitleSeconds", "menuVideo", "titleFormat",
//  "titleAspect", "menuFormat", "menuAspect"}, formats as "PAL"/"NTSC", aspects as "4:3"/"16:9".
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <cstdarg>
#include <cstdio>

namespace {

// libdvdread's messages go to standard error, so standard output holds only the JSON line.
void logToStderr(void *, dvd_logger_level_t, const char *format, va_list args)
{
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

const dvd_logger_cb kLogger{logToStderr};

int fromBcd(uint8_t value)
{
    return (value >> 4) * 10 + (value & 0x0f);
}

double seconds(const dvd_time_t &time)
{
    // The two top bits of the frame byte give the rate: 1 for 25 fps, 3 for 29.97.
    const double rate = (time.frame_u >> 6) == 1 ? 25.0 : 30000.0 / 1001.0;
    return fromBcd(time.hour) * 3600.0 + fromBcd(time.minute) * 60.0 + fromBcd(time.second) +
           fromBcd(time.frame_u & 0x3f) / rate;
}

bool hasMenuVideo(dvd_reader_t *reader, int titleSet)
{
    dvd_file_t *menu = DVDOpenFile(reader, titleSet, DVD_READ_MENU_VOBS);
    const bool found = menu && DVDFileSize(menu) > 0;
    if (menu)
        DVDCloseFile(menu);
    return found;
}

void putVideo(QJsonObject &out, const char *prefix, const video_attr_t &video)
{
    out.insert(QStringLiteral("%1Format").arg(prefix), video.video_format == 1 ? "PAL" : "NTSC");
    out.insert(QStringLiteral("%1Aspect").arg(prefix), video.display_aspect_ratio == 3 ? "16:9" : "4:3");
}

void readTitle(dvd_reader_t *reader, const title_info_t &first, QJsonObject &out)
{
    if (hasMenuVideo(reader, first.title_set_nr))
        out.insert("menuVideo", true);
    ifo_handle_t *vts = ifoOpen(reader, first.title_set_nr);
    if (!vts)
        return;
    if (vts->vtsi_mat) {
        putVideo(out, "title", vts->vtsi_mat->vts_video_attr);
        if (hasMenuVideo(reader, first.title_set_nr))
            putVideo(out, "menu", vts->vtsi_mat->vtsm_video_attr);
    }
    if (vts->vts_ptt_srpt && vts->vts_pgcit && first.vts_ttn >= 1 && first.vts_ttn <= vts->vts_ptt_srpt->nr_of_srpts) {
        const int pgcn = vts->vts_ptt_srpt->title[first.vts_ttn - 1].ptt[0].pgcn;
        if (pgcn >= 1 && pgcn <= vts->vts_pgcit->nr_of_pgci_srp && vts->vts_pgcit->pgci_srp[pgcn - 1].pgc)
            out.insert("firstTitleSeconds", seconds(vts->vts_pgcit->pgci_srp[pgcn - 1].pgc->playback_time));
    }
    ifoClose(vts);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dvd-probe <volume>\n");
        return 2;
    }
    QJsonObject out{{"opened", false}, {"titles", 0}, {"menuVideo", false}};
    dvd_reader_t *reader = DVDOpen2(nullptr, &kLogger, argv[1]);
    if (reader) {
        out.insert("opened", true);
        char volumeId[33] = {};
        unsigned char setId[128] = {};
        if (DVDUDFVolumeInfo(reader, volumeId, sizeof volumeId, setId, sizeof setId) == 0)
            out.insert("volumeId", QString::fromLatin1(volumeId));
        if (hasMenuVideo(reader, 0)) {
            out.insert("menuVideo", true);
        }
        if (ifo_handle_t *vmg = ifoOpen(reader, 0)) {
            if (vmg->vmgi_mat && hasMenuVideo(reader, 0))
                putVideo(out, "menu", vmg->vmgi_mat->vmgm_video_attr);
            if (vmg->tt_srpt && vmg->tt_srpt->nr_of_srpts > 0) {
                out.insert("titles", vmg->tt_srpt->nr_of_srpts);
                readTitle(reader, vmg->tt_srpt->title[0], out);
            }
            ifoClose(vmg);
        }
        DVDClose(reader);
    }
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return out.value("opened").toBool() ? 0 : 1;
}
