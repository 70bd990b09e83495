/*
 * Turns byte reads into sector reads of a title set's video objects. read() maps the read offset
 * to a sector of the source, readBlock() maps that through the run, or the title's list of runs,
 * to a sector of the file, and openReader() opens the file at first need. createMedias() opens one
 * media per run, splitting a source that has no run of its own. The volume and title set must be
 * set before the file can be opened, and the libdvdread calls here hold the volume's read lock.
 */
#include "media/LMDVDSource.h"

#include "media/LMFFMedia.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

#include <dvdread/dvd_reader.h>

LMDVDSource::LMDVDSource() = default;

LMDVDSource::~LMDVDSource()
{
    // The demultiplexer reads through the file handle: close it first.
    closeFormatContext();
    // Other sources may be using the same volume reader, so closing takes the lock as well. _dvd
    // is released only after this body, so this source still holds the volume while its file is
    // closed.
    if (_reader && _dvd) {
        std::lock_guard<std::mutex> lock(_dvd->readLock());
        DVDCloseFile(_reader);
    }
    _reader = nullptr;
}

std::shared_ptr<LMMediaSource> LMDVDSource::copy() const
{
    auto other = std::make_shared<LMDVDSource>();
    other->setFullpath(fullpath());
    other->setDvd(_dvd);
    other->setTitle_set(_title_set);
    other->setTitle(_title);
    other->setMedia(_media);
    return other;
}

bool LMDVDSource::openReader()
{
    if (_reader)
        return true;
    // A missing volume or title set does not count as an attempt, so the source can still open
    // once they are set. A failed DVDOpenFile does count and is not repeated at every read.
    if (readerTried_ || !_dvd || !_dvd->dvd_reader() || !_title_set)
        return false;
    readerTried_ = true;
    std::lock_guard<std::mutex> lock(_dvd->readLock());
    _reader = DVDOpenFile(_dvd->dvd_reader(), _title_set->title_set(), DVD_READ_TITLE_VOBS);
    if (!_reader) {
        qWarning("Cannot open the video objects of title set %d of %s", _title_set->title_set(),
                 qUtf8Printable(_dvd->path()));
        return false;
    }
    const ssize_t size = DVDFileSize(_reader);
    // An error or an empty file gives 0 blocks, which makes readBlock() return 0. The cap keeps
    // sector numbers within the int that DVDReadBlocks takes.
    _blocks = size > 0 ? uint32_t(std::min<ssize_t>(size, INT32_MAX)) : 0;
    return true;
}

AVIOContext *LMDVDSource::avio_context()
{
    // Without a file handle the context still stands and reads end at once, so the
    // demultiplexer fails cleanly instead of opening the volume's path as a media file.
    openReader();
    return LMCustomSource::avio_context();
}

QString LMDVDSource::name() const
{
    return QStringLiteral("%1_%2_%3")
        .arg(_dvd ? _dvd->volume() : QString())
        .arg(_title_set ? _title_set->title_set() : 0)
        .arg(_title ? _title->title() + 1 : 0);
}

QString LMDVDSource::path() const { return _dvd ? _dvd->path() : fullpath(); }

QList<uint32_t> LMDVDSource::palette() const { return _title ? _title->paletteList() : QList<uint32_t>(); }

std::optional<QStringList> LMDVDSource::audioNames() const
{
    if (!_title_set)
        return std::nullopt;
    return _title_set->audioLanguages();
}

std::optional<QStringList> LMDVDSource::subtitleNames() const
{
    if (!_title_set)
        return std::nullopt;
    return _title_set->subtitleLanguages();
}

int32_t LMDVDSource::sector_count() const
{
    if (_media)
        return _media->sector_count();
    return _title ? _title->sector_count() : 0;
}

QList<std::shared_ptr<LMDVDSource>> LMDVDSource::dvdMediaSources() const
{
    QList<std::shared_ptr<LMDVDSource>> sources;
    if (!_title)
        return sources;
    for (const auto &run : _title->medias()) {
        // copy() creates an LMDVDSource, which the static cast relies on.
        auto source = std::static_pointer_cast<LMDVDSource>(copy());
        source->setMedia(run);
        sources.append(source);
    }
    return sources;
}

QList<std::shared_ptr<LMFFMedia>> LMDVDSource::createMedias()
{
    constexpr int64_t kShortestRun = 100000; // a tenth of a second
    QList<std::shared_ptr<LMDVDSource>> sources;
    // shared_from_this() needs this source to be owned by a shared_ptr already.
    if (_media)
        sources.append(std::static_pointer_cast<LMDVDSource>(shared_from_this()));
    else
        sources = dvdMediaSources();

    QList<std::shared_ptr<LMFFMedia>> medias;
    int64_t position = 0;
    for (const auto &source : std::as_const(sources)) {
        auto media = std::make_shared<LMFFMedia>();
        media->setSource(source);
        media->open();
        if ((!media->hasVideo() && !media->hasAudio()) || media->duration() <= kShortestRun)
            continue;
        // Skipped runs do not advance the position: runs of 60 s, 0.05 s and 30 s put the first at
        // 0 and the third at 60000000.
        media->setMovie_position(position);
        position += media->duration();
        medias.append(media);
    }
    return medias;
}

int LMDVDSource::readBlock(int32_t sector, int32_t count, uint8_t *buffer)
{
    if (!buffer || sector < 0 || count < 1 || !openReader())
        return 0;
    count = int32_t(std::min<int64_t>(count, int64_t(sector_count()) - sector));
    if (count < 1)
        return 0;

    // The sector within the title video objects: inside the source's run, or for a whole
    // title inside the run that holds it, in playback order.
    int64_t absolute = -1;
    if (_media) {
        absolute = int64_t(_media->start_sector()) + sector;
    } else if (_title) {
        // Example with runs of 100 and 50 sectors: sector 90 with count 40 lies in the first run
        // at inside = 90, and count drops to 10. The next run may start elsewhere in the file, so
        // it needs a read of its own.
        int64_t skipped = 0;
        for (const auto &run : _title->medias()) {
            if (sector < skipped + run->sector_count()) {
                const int64_t inside = sector - skipped;
                absolute = run->start_sector() + inside;
                count = int32_t(std::min<int64_t>(count, run->sector_count() - inside));
                break;
            }
            skipped += run->sector_count();
        }
    }
    // Runs come from the disc's tables: never read outside the file they name.
    if (absolute < 0 || absolute >= int64_t(_blocks))
        return 0;
    count = int32_t(std::min<int64_t>(count, int64_t(_blocks) - absolute));

    // Taken only now, after openReader() has released it: std::mutex cannot be locked twice by one
    // thread.
    std::lock_guard<std::mutex> lock(_dvd->readLock());
    const ssize_t read = DVDReadBlocks(_reader, int(absolute), size_t(count), buffer);
    return read > 0 ? int(std::min<ssize_t>(read, count)) : 0;
}

int LMDVDSource::read(uint8_t *buffer, int size)
{
    const int64_t total = filesize();
    const int64_t offset = read_offset();
    if (!buffer || size <= 0 || offset < 0 || offset >= total || !openReader())
        return 0;
    const int64_t wanted = std::min<int64_t>(total - offset, size);
    const int32_t sector = int32_t(offset / kSectorSize);
    const int inside = int(offset % kSectorSize);

    // A start inside a sector, or a request below one sector, goes through a one-sector buffer.
    // Offset 5000 is sector 2 at byte 904, so at most 1144 bytes are returned, and a read
    // continuing from there starts on a boundary.
    if (inside != 0 || wanted < kSectorSize) {
        uint8_t block[kSectorSize];
        if (readBlock(sector, 1, block) != 1)
            return 0;
        const int bytes = int(std::min<int64_t>(wanted, kSectorSize - inside));
        std::memcpy(buffer, block + inside, size_t(bytes));
        return bytes;
    }
    // Whole sectors go straight into the caller's buffer, rounded down so they fit: 5000 bytes
    // wanted gives 2 sectors, 4096 bytes.
    return readBlock(sector, int32_t(wanted / kSectorSize), buffer) * kSectorSize;
}
