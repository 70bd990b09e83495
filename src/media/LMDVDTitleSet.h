// One title set of a DVD-video volume: its video format, languages, the sector span of each of
// its video objects and its titles (program chains with cells).
#pragma once

#include "media/LMDVDMedia.h"
#include "media/LMDVDTitle.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class LMDVDTitleSet {
public:
    // One media per video object (index = number - 1), each widened to cover the cells of the
    // cell address table that lie in it. Entries naming no video object of the set are left out.
    static QList<std::shared_ptr<LMDVDMedia>> mediasFromCellAddresses(int vobCount, const QList<LMDVDCell> &cells);

    QString description() const;
    // The media of the video object at the index (number - 1), none beyond the end.
    std::shared_ptr<LMDVDMedia> mediaForVob(int index) const;

    int32_t title_set() const { return _title_set; }
    void setTitle_set(int32_t number) { _title_set = number; }
    QString dvdFormat() const { return _dvdFormat; }
    void setDvdFormat(const QString &format) { _dvdFormat = format; }
    QString display_aspect_ratio() const { return _display_aspect_ratio; }
    void setDisplay_aspect_ratio(const QString &ratio) { _display_aspect_ratio = ratio; }
    QStringList audioLanguages() const { return _audioLanguages; }
    void setAudioLanguages(const QStringList &languages) { _audioLanguages = languages; }
    QStringList subtitleLanguages() const { return _subtitleLanguages; }
    void setSubtitleLanguages(const QStringList &languages) { _subtitleLanguages = languages; }
    QList<std::shared_ptr<LMDVDMedia>> medias() const { return _medias; }
    void setMedias(const QList<std::shared_ptr<LMDVDMedia>> &medias) { _medias = medias; }
    QList<std::shared_ptr<LMDVDTitle>> titles() const { return _titles; }
    void setTitles(const QList<std::shared_ptr<LMDVDTitle>> &titles) { _titles = titles; }

private:
    int32_t _title_set = 0;
    QString _dvdFormat;
    QString _display_aspect_ratio;
    QStringList _audioLanguages;
    QStringList _subtitleLanguages;
    QList<std::shared_ptr<LMDVDMedia>> _medias;
    QList<std::shared_ptr<LMDVDTitle>> _titles;
};
