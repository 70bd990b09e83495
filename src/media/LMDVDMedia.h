// A span of sectors of a title set's title video objects: one video object's extent, or one run
// of cells of a title. Sectors are 2048 bytes.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class LMDVDMedia {
public:
    LMDVDMedia() = default;
    LMDVDMedia(int32_t start, int32_t count, int32_t vob) : _start_sector(start), _sector_count(count), _vob_id(vob) {}

    // The overlap of this span with [start, start + count), without a video object number;
    // none when they do not overlap.
    std::shared_ptr<LMDVDMedia> subMediaAt(int32_t start, int32_t count) const;
    QString description() const;

    int32_t start_sector() const { return _start_sector; }
    void setStart_sector(int32_t sector) { _start_sector = sector; }
    int32_t sector_count() const { return _sector_count; }
    void setSector_count(int32_t count) { _sector_count = count; }
    int32_t vob_id() const { return _vob_id; }
    void setVob_id(int32_t vob) { _vob_id = vob; }

private:
    int32_t _start_sector = 0;
    int32_t _sector_count = 0;
    int32_t _vob_id = 0;
};
