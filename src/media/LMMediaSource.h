// One demultiplexable input: a file given by its path. Owns FFmpeg's demultiplexer context,
// opens and probes it on demand and splits its streams into medias (one for the pictures, one
// for the sound).
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

struct AVFormatContext;
struct AVIOContext;
struct AVDictionary;
class LMFFMedia;

class LMMediaSource : public std::enable_shared_from_this<LMMediaSource> {
public:
    LMMediaSource();
    virtual ~LMMediaSource();
    LMMediaSource(const LMMediaSource &) = delete;
    LMMediaSource &operator=(const LMMediaSource &) = delete;

    // A new, unopened source for a path.
    static std::shared_ptr<LMMediaSource> mediaWithPath(const QString &path);

    // A new, unopened source of the same class over the same input (never sharing a demuxer).
    virtual std::shared_ptr<LMMediaSource> copy() const;

    // Medias over the selected container streams (all when none is given): video media first,
    // then audio media; empty when nothing decodable is found.
    QList<std::shared_ptr<LMFFMedia>> createMediasWithStreams(const std::optional<QSet<int>> &streams);
    virtual QList<std::shared_ptr<LMFFMedia>> createMedias();

    virtual bool isDVD() const { return false; }
    virtual bool isSubtitle() const { return false; }
    // Sixteen subtitle palette entries (Y, Cr, Cb), or empty for none.
    virtual QList<uint32_t> palette() const { return {}; }
    // The custom input context, or null when FFmpeg reads the path itself.
    virtual AVIOContext *avio_context() { return nullptr; }

    bool isOpen() const { return _formatContext != nullptr; }
    bool isDRM() const;
    QStringList codecs() const;
    static void logMedadata(const AVDictionary *metadata);
    static void logFormatContext(const AVFormatContext *context);
    // Opens and probes the input; ask isOpen() for the result.
    void open();
    void print_source_stream_info();
    int64_t start_time() const;

    virtual QString name() const;
    virtual QString path() const { return _fullpath; }
    virtual int64_t filesize() const { return 0; }
    virtual std::optional<QStringList> audioNames() const { return std::nullopt; }
    virtual std::optional<QStringList> subtitleNames() const { return std::nullopt; }

    AVFormatContext *formatContext() const { return _formatContext; }
    void setFormatContext(AVFormatContext *context) { _formatContext = context; }
    QString fullpath() const { return _fullpath; }
    void setFullpath(const QString &path) { _fullpath = path; }

protected:
    // Makes an unopened source of the receiver's class; copy() and mediaWithPath() use it.
    virtual std::shared_ptr<LMMediaSource> makeEmpty() const;
    // Closes the demultiplexer context; subclasses owning its input call it before freeing that.
    void closeFormatContext();

private:
    AVFormatContext *_formatContext = nullptr;
    QString _fullpath;
    QString openedUrl_;

    friend struct LMMediaSourceAccess;
};
