// A media source over one title of a DVD-video volume, or over one run of its cells: its bytes
// are the title's sectors read straight from the title set's title video objects through
// libdvdread. Each source opens its own file handle; all sources of a volume share the
// volume's reader and hold its read lock while reading.
#pragma once

#include "media/LMCustomSource.h"
#include "media/LMDVD.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

struct dvd_file_s;

class LMDVDSource : public LMCustomSource {
public:
    static constexpr int kSectorSize = 2048;

    LMDVDSource();
    ~LMDVDSource() override;

    // Same volume, title set, title and run; the copy opens its own file handle.
    std::shared_ptr<LMMediaSource> copy() const override;
    // The input context (1 MiB buffer), made on first use together with the file handle.
    AVIOContext *avio_context() override;
    int buffer_size() const override { return 1048576; }
    bool isDVD() const override { return true; }
    int64_t filesize() const override { return int64_t(sector_count()) * kSectorSize; }
    // "<volume>_<title set>_<title index + 1>".
    QString name() const override;
    QString path() const override;
    QList<uint32_t> palette() const override;
    std::optional<QStringList> audioNames() const override;
    std::optional<QStringList> subtitleNames() const override;
    // One media per cell run (video, audio and subpictures together), placed one after the
    // other; runs of 0.1 s or less and runs without pictures or sound are left out.
    QList<std::shared_ptr<LMFFMedia>> createMedias() override;
    // Delivers bytes from read_offset on; 0 at the end, for a negative offset or on a read error.
    int read(uint8_t *buffer, int size) override;

    // The run's sector count, or without a run the title's.
    int32_t sector_count() const;
    // One copy of this source per cell run of its title, each with its run set.
    QList<std::shared_ptr<LMDVDSource>> dvdMediaSources() const;
    // Reads `count` sectors from `sector` (relative to the source) into buffer; returns the
    // sectors read, 0 past the end or on an error. A read never crosses the end of a run.
    int readBlock(int32_t sector, int32_t count, uint8_t *buffer);

    uint32_t blocks() const { return _blocks; }
    std::shared_ptr<LMDVD> dvd() const { return _dvd; }
    void setDvd(const std::shared_ptr<LMDVD> &dvd) { _dvd = dvd; }
    std::shared_ptr<LMDVDTitleSet> title_set() const { return _title_set; }
    void setTitle_set(const std::shared_ptr<LMDVDTitleSet> &set) { _title_set = set; }
    std::shared_ptr<LMDVDTitle> title() const { return _title; }
    void setTitle(const std::shared_ptr<LMDVDTitle> &title) { _title = title; }
    std::shared_ptr<LMDVDMedia> media() const { return _media; }
    void setMedia(const std::shared_ptr<LMDVDMedia> &media) { _media = media; }

protected:
    std::shared_ptr<LMMediaSource> makeEmpty() const override { return std::make_shared<LMDVDSource>(); }

private:
    // Opens the title set's title video objects once; false when they cannot be opened.
    bool openReader();

    uint32_t _blocks = 0;
    std::shared_ptr<LMDVD> _dvd;
    std::shared_ptr<LMDVDTitleSet> _title_set;
    std::shared_ptr<LMDVDTitle> _title;
    std::shared_ptr<LMDVDMedia> _media;
    dvd_file_s *_reader = nullptr;
    bool readerTried_ = false;
};
