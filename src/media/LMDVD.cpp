#include "media/LMDVD.h"

#include "media/LMDVDSource.h"
#include "media/LibMedia.h"
#include "platform/foundation/AppPaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

namespace {

// A volume has at most 99 title sets; a larger count in the manager's file is damage.
constexpr int kMaxTitleSets = 99;
// The title set's information table holds 8 audio and 32 subpicture attribute records.
constexpr int kMaxAudioStreams = 8;
constexpr int kMaxSubpictureStreams = 32;

// libdvdcss reads its environment when a disc is opened: set it before main() runs, while
// the process still has one thread, so that no getenv() elsewhere races with setenv().
struct DvdcssEnvironmentAtLoad {
    DvdcssEnvironmentAtLoad() { LMDVD::initialize(); }
} dvdcssEnvironmentAtLoad;

void logFromDvdread(void *, dvd_logger_level_t level, const char *format, va_list args)
{
    if (level > DVD_LOGGER_LEVEL_WARN || !format)
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    qWarning("libdvdread: %s", text);
}

const dvd_logger_cb kLogger = {logFromDvdread};

QString languageOf(uint16_t code)
{
    if (code == 0xFFFF)
        code = 0;
    QByteArray letters;
    for (const char c : {char(code >> 8), char(code & 0xff)}) {
        if (c)
            letters.append(c);
    }
    return LibMedia::displayStringForLanguage(QString::fromLatin1(letters));
}

QString volumeName(dvd_reader_t *dvd, const QString &path)
{
    char volid[33] = {};
    if (DVDUDFVolumeInfo(dvd, volid, sizeof volid, nullptr, 0) == 0) {
        const QString name = QString::fromLatin1(volid).trimmed();
        if (!name.isEmpty())
            return name;
    }
    QString folder = QDir::cleanPath(path);
    QFileInfo info(folder);
    if (info.isDir() && info.fileName().compare(QLatin1String("video_ts"), Qt::CaseInsensitive) == 0)
        info = QFileInfo(info.absolutePath());
    if (info.isDir())
        return info.fileName().isEmpty() ? info.absoluteFilePath() : info.fileName();
    return info.completeBaseName();
}

std::shared_ptr<LMDVDTitle> titleFromProgramChain(int index, const pgc_t *pgc, int vobCount)
{
    if (!pgc || !pgc->cell_playback || pgc->nr_of_cells == 0)
        return nullptr;
    QList<LMDVDCell> cells;
    for (int c = 0; c < pgc->nr_of_cells; ++c) {
        const cell_playback_t &playback = pgc->cell_playback[c];
        const int vob = pgc->cell_position ? pgc->cell_position[c].vob_id_nr : 0;
        if (vob < 1 || vob > vobCount) {
            qWarning("DVD: cell %d of program chain %d names video object %d of %d; skipped", c + 1, index,
                     vob, vobCount);
            continue;
        }
        cells.append({playback.first_sector, playback.last_sector, vob});
    }
    auto title = std::make_shared<LMDVDTitle>();
    title->setTitle(index);
    uint32_t palette[16];
    std::memcpy(palette, reinterpret_cast<const char *>(pgc) + offsetof(pgc_t, palette), sizeof palette);
    title->setPalette(palette);
    title->setMedias(LMDVDTitle::runsFromCells(cells));
    if (title->medias().isEmpty())
        return nullptr;
    return title;
}

std::shared_ptr<LMDVDTitleSet> titleSetFromInformation(int number, const ifo_handle_t *ifo)
{
    if (!ifo->vtsi_mat || !ifo->vts_pgcit || !ifo->vts_c_adt)
        return nullptr;
    const vtsi_mat_t &mat = *ifo->vtsi_mat;
    auto set = std::make_shared<LMDVDTitleSet>();
    set->setTitle_set(number);

    switch (mat.vts_video_attr.video_format) {
    case 0: set->setDvdFormat(QStringLiteral("ntsc")); break;
    case 1: set->setDvdFormat(QStringLiteral("pal")); break;
    default: break;
    }
    switch (mat.vts_video_attr.display_aspect_ratio) {
    case 0: set->setDisplay_aspect_ratio(QStringLiteral("4:3")); break;
    case 3: set->setDisplay_aspect_ratio(QStringLiteral("16:9")); break;
    default: break;
    }

    QStringList audios, subtitles;
    const int audioCount = std::min<int>(mat.nr_of_vts_audio_streams, kMaxAudioStreams);
    for (int i = 0; i < audioCount; ++i)
        audios << languageOf(mat.vts_audio_attr[i].lang_code);
    const int subtitleCount = std::min<int>(mat.nr_of_vts_subp_streams, kMaxSubpictureStreams);
    for (int i = 0; i < subtitleCount; ++i)
        subtitles << languageOf(mat.vts_subp_attr[i].lang_code);
    set->setAudioLanguages(audios);
    set->setSubtitleLanguages(subtitles);

    const c_adt_t &adt = *ifo->vts_c_adt;
    const int vobCount = adt.nr_of_vobs;
    QList<LMDVDCell> addresses;
    const int64_t entries = adt.cell_adr_table && adt.last_byte >= 7 ? (int64_t(adt.last_byte) - 7) / 12 : 0;
    for (int64_t i = 0; i < entries; ++i) {
        const cell_adr_t &entry = adt.cell_adr_table[i];
        addresses.append({entry.start_sector, entry.last_sector, entry.vob_id});
    }
    set->setMedias(LMDVDTitleSet::mediasFromCellAddresses(vobCount, addresses));

    QList<std::shared_ptr<LMDVDTitle>> titles;
    const pgcit_t &pgcit = *ifo->vts_pgcit;
    for (int i = 0; pgcit.pgci_srp && i < pgcit.nr_of_pgci_srp; ++i) {
        if (auto title = titleFromProgramChain(i, pgcit.pgci_srp[i].pgc, vobCount))
            titles.append(title);
    }
    set->setTitles(titles);
    return set;
}

} // namespace

void LMDVD::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qputenv("DVDCSS_CACHE", QFile::encodeName(dvdcssCacheFolder()));
        qputenv("DVDCSS_VERBOSE", "0");
    });
}

QString LMDVD::dvdcssCacheFolder()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QLatin1Char('/') + QLatin1String(kv::kBundleIdentifier) + QStringLiteral("/dvdcss");
}

LMDVD::LMDVD() : _internal(std::make_shared<LMDVDInternal>()) {}

LMDVD::~LMDVD()
{
    if (dvd_reader_t *dvd = _internal->dvd()) {
        std::lock_guard<std::mutex> lock(_internal->readLock());
        DVDClose(dvd);
        _internal->setDvd(nullptr);
    }
}

std::shared_ptr<LMDVD> LMDVD::open(const QString &path)
{
    initialize();
    // libdvdread leaks a little on a path that is not there: answer that case here.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        qWarning("Cannot open the DVD volume %s: not found", qUtf8Printable(path));
        return nullptr;
    }
    // libdvdcss keeps keys of encrypted discs there; it may not create the parents itself.
    QDir().mkpath(dvdcssCacheFolder());

    const QByteArray native = QFile::encodeName(path);
    dvd_reader_t *reader = DVDOpen2(nullptr, &kLogger, native.constData());
    if (!reader) {
        qWarning("Cannot open the DVD volume %s", qUtf8Printable(path));
        return nullptr;
    }
    auto dvd = std::make_shared<LMDVD>();
    dvd->_internal->setDvd(reader);
    dvd->setPath(path);
    std::lock_guard<std::mutex> lock(dvd->readLock());
    dvd->setVolume(volumeName(reader, path));

    ifo_handle_t *manager = ifoOpen(reader, 0);
    if (!manager)
        return dvd;
    int count = 0;
    if (manager->vmgi_mat) {
        count = manager->vmgi_mat->vmg_nr_of_title_sets;
        dvd->setRegion(int32_t((manager->vmgi_mat->vmg_category >> 16) & 0xff));
    }
    ifoClose(manager);
    qInfo("title_sets %d Region 0x%02x", count, unsigned(~dvd->region()) & 0xffu);
    if (count > kMaxTitleSets) {
        qWarning("DVD %s: %d title sets is more than a volume can hold; reading %d", qUtf8Printable(path), count,
                 kMaxTitleSets);
        count = kMaxTitleSets;
    }

    QList<std::shared_ptr<LMDVDTitleSet>> sets;
    for (int n = 1; n <= count; ++n) {
        ifo_handle_t *ifo = ifoOpen(reader, n);
        if (!ifo)
            continue;
        if (auto set = titleSetFromInformation(n, ifo))
            sets.append(set);
        ifoClose(ifo);
    }
    dvd->setTitle_sets(sets);
    return dvd;
}

QList<std::shared_ptr<LMDVDSource>> LMDVD::titleSources()
{
    QList<std::shared_ptr<LMDVDSource>> sources;
    const auto self = shared_from_this();
    for (const auto &set : std::as_const(_title_sets)) {
        for (const auto &title : set->titles()) {
            auto source = std::make_shared<LMDVDSource>();
            source->setDvd(self);
            source->setTitle_set(set);
            source->setTitle(title);
            if (title->medias().size() < dvdTitleSplitVobCount())
                sources.append(source);
            else
                sources.append(source->dvdMediaSources());
        }
    }
    return sources;
}
