/*
 * Opens a media file through FFmpeg's demultiplexer, answers questions about its streams and
 * splits them into media objects for pictures and sound. open() sets _formatContext only on
 * success, and the stream and metadata queries test that pointer, giving empty, false or zero
 * answers without it. Opening and closing the context both happen under lm_avcodec_lock().
 */
#include "media/LMMediaSource.h"

#include "media/LMCodecLock.h"
#include "media/LMFFCommon.h"
#include "media/LMFFMedia.h"
#include "media/LMFFMediaStream.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

// Lets the open callback below, a free function, read the source's openedUrl_.
struct LMMediaSourceAccess {
    static const QString &openedUrl(const LMMediaSource *source) { return source->openedUrl_; }
};

namespace {

QString errorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

// Only the user's file itself may be opened: a playlist or reference inside it cannot make the
// demultiplexer read other files or URLs.
int openOnlyTheSourceFile(AVFormatContext *context, AVIOContext **pb, const char *url, int flags,
                          AVDictionary **options)
{
    const auto *source = static_cast<const LMMediaSource *>(context->opaque);
    // The match is on the full string that open() stored, "file:" prefix included.
    if (!source || !url || QString::fromUtf8(url) != LMMediaSourceAccess::openedUrl(source)) {
        qWarning("Refused to open \"%s\" from inside a media file", url ? url : "");
        return AVERROR(EPERM);
    }
    // avio_open2 consumes the dictionary it is given, so it works on a copy and the caller's
    // options stay as they were.
    AVDictionary *local = nullptr;
    if (options && *options)
        av_dict_copy(&local, *options, 0);
    av_dict_set(&local, "protocol_whitelist", "file", 0);
    const int ret = avio_open2(pb, url, flags, &context->interrupt_callback, &local);
    av_dict_free(&local);
    return ret;
}

} // namespace

LMMediaSource::LMMediaSource() = default;

LMMediaSource::~LMMediaSource() { closeFormatContext(); }

void LMMediaSource::closeFormatContext()
{
    if (!_formatContext)
        return;
    LMCodecLockGuard guard(lm_avcodec_lock());
    // Also resets _formatContext to null, so a later open() starts afresh.
    avformat_close_input(&_formatContext);
}

std::shared_ptr<LMMediaSource> LMMediaSource::mediaWithPath(const QString &path)
{
    auto source = std::make_shared<LMMediaSource>();
    source->setFullpath(path);
    return source;
}

std::shared_ptr<LMMediaSource> LMMediaSource::makeEmpty() const { return std::make_shared<LMMediaSource>(); }

// Only the path is carried over; the copy has no open context of its own.
std::shared_ptr<LMMediaSource> LMMediaSource::copy() const
{
    auto other = makeEmpty();
    if (other)
        other->setFullpath(_fullpath);
    return other;
}

// Does nothing when already open. Failure is reported only by a warning, or silently for an empty
// path, and leaves _formatContext null.
void LMMediaSource::open()
{
    if (_formatContext)
        return;
    // Allocated here rather than by avformat_open_input, because the I/O fields and the callback
    // must be in place before opening starts.
    AVFormatContext *context = avformat_alloc_context();
    if (!context) {
        qWarning("Cannot allocate a demultiplexer for %s", qUtf8Printable(path()));
        return;
    }
    AVDictionary *options = nullptr;
    QByteArray url;
    if (AVIOContext *io = avio_context()) {
        context->pb = io;
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
        url = path().toUtf8();
    } else {
        const QString file = path();
        if (file.isEmpty()) {
            avformat_free_context(context);
            return;
        }
        // A pipe or device would block the demultiplexer or never end: regular files only.
        const QFileInfo info(file);
        // A missing file passes this test on purpose of the error text: avformat_open_input then
        // fails and its reason is logged.
        if (info.exists() && !info.isFile()) {
            qWarning("Cannot open media %s: not a regular file", qUtf8Printable(file));
            avformat_free_context(context);
            return;
        }
        // "file:" keeps a name with a colon from being taken for another protocol.
        url = QByteArrayLiteral("file:") + QFile::encodeName(file);
        // Must be stored before avformat_open_input, which calls openOnlyTheSourceFile during the
        // open. The context keeps a raw pointer to this source, so it must not outlive it; the
        // destructor closes it.
        openedUrl_ = QString::fromUtf8(url);
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        context->opaque = this;
        context->io_open = openOnlyTheSourceFile;
    }
    LMCodecLockGuard guard(lm_avcodec_lock());
    const int ret = avformat_open_input(&context, url.constData(), nullptr, &options);
    // Entries the demultiplexer did not use remain in the dictionary and are freed on success and
    // failure alike.
    av_dict_free(&options);
    if (ret < 0) {
        // FFmpeg has freed the context.
        qWarning("Cannot open media %s: %s", qUtf8Printable(path()), qUtf8Printable(errorText(ret)));
        return;
    }
    avformat_find_stream_info(context, nullptr); // a probe failure keeps what was found
    _formatContext = context;
}

QList<std::shared_ptr<LMFFMedia>> LMMediaSource::createMedias() { return createMediasWithStreams(std::nullopt); }

// Returns separate picture and sound medias when both kinds are enabled, one media when only one
// kind is, and an empty list otherwise. The source must be owned by a shared_ptr, since
// shared_from_this() is used.
QList<std::shared_ptr<LMFFMedia>> LMMediaSource::createMediasWithStreams(const std::optional<QSet<int>> &streams)
{
    auto media = std::make_shared<LMFFMedia>();
    media->setSource(shared_from_this());
    media->setSelectStreams(streams);
    media->open();

    // Positions in the stream list serve as the selection numbers. With stream 0 video and 1 and 2
    // audio, the first media ends up with {0} and the second with {1, 2}.
    QSet<int> video, audio;
    const auto list = media->streams();
    for (int i = 0; i < list.size(); ++i) {
        if (!list[i]->enable())
            continue;
        if (list[i]->isVideo())
            video.insert(i);
        else if (list[i]->isAudio())
            audio.insert(i);
    }
    if (!video.isEmpty() && !audio.isEmpty()) {
        // Sound and pictures read the file through separate demultiplexers.
        auto other = media->copy();
        other->setSelectStreams(audio);
        other->open();
        media->setSelectStreams(video);
        // This media is already open, so its new selection needs an explicit update; the copy
        // received its selection before open().
        media->updateSelectStreams();
        // By now the first media is narrowed to video, so this fallback returns pictures without
        // sound.
        if (!other->hasAudio()) {
            qWarning("Cannot open the sound of %s a second time", qUtf8Printable(path()));
            return {media};
        }
        return {media, other};
    }
    if (!video.isEmpty() || !audio.isEmpty()) {
        media->setSelectStreams(video.isEmpty() ? audio : video);
        media->updateSelectStreams();
        return {media};
    }
    // A source that did not open returns here without the warning below, which is about an opened
    // file with no usable streams.
    if (!isOpen())
        return {};
    qWarning("No decodable audio or video in %s", qUtf8Printable(path()));
    return {};
}

// Looks for either of two marks: a container metadata entry, or a stream tagged 'drms'. False is
// also the answer while the source is not open.
bool LMMediaSource::isDRM() const
{
    if (!_formatContext)
        return false;
    const AVDictionaryEntry *entry = av_dict_get(_formatContext->metadata, "ASF_Protection_Type", nullptr, 0);
    if (entry && qstrcmp(entry->value, "DRM") == 0)
        return true;
    for (unsigned i = 0; i < _formatContext->nb_streams; ++i) {
        const AVCodecParameters *par = _formatContext->streams[i]->codecpar;
        if (par && par->codec_tag == MKTAG('d', 'r', 'm', 's'))
            return true;
    }
    return false;
}

QStringList LMMediaSource::codecs() const
{
    QStringList result;
    if (!_formatContext)
        return result;
    for (unsigned i = 0; i < _formatContext->nb_streams; ++i) {
        const AVCodecParameters *par = _formatContext->streams[i]->codecpar;
        const uint32_t tag = par ? par->codec_tag : 0;
        QString text;
        // Tags hold their first character in the lowest byte: 0x31637661 gives "avc1". A stream
        // without a tag still adds four null characters, so list positions match stream numbers.
        for (int b = 0; b < 4; ++b)
            text += QChar(char16_t((tag >> (8 * b)) & 0xff));
        result << text;
    }
    return result;
}

void LMMediaSource::logMedadata(const AVDictionary *metadata)
{
    qInfo("%d", metadata ? av_dict_count(metadata) : 0);
    const AVDictionaryEntry *entry = nullptr;
    // Passing the previous entry back makes av_dict_get continue after it; a null dictionary skips
    // the loop.
    while (metadata && (entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        qInfo("%s %s", entry->key, entry->value);
}

void LMMediaSource::logFormatContext(const AVFormatContext *context)
{
    if (!context)
        return;
    logMedadata(context->metadata);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        logMedadata(context->streams[i]->metadata);
        const uint32_t tag = context->streams[i]->codecpar ? context->streams[i]->codecpar->codec_tag : 0;
        // The fifth byte ends the string for the %4s below.
        const char text[5] = {char(tag & 0xff), char((tag >> 8) & 0xff), char((tag >> 16) & 0xff), char(tag >> 24), 0};
        qInfo("%4s", text);
    }
}

// Opens the source itself if needed, unlike the queries above.
void LMMediaSource::print_source_stream_info()
{
    open();
    if (!_formatContext)
        return;
    lm_ff_dump_av_dict(_formatContext->metadata);
    for (unsigned i = 0; i < _formatContext->nb_streams; ++i) {
        qInfo("stream:%d", int(i));
        lm_ff_dump_av_dict(_formatContext->streams[i]->metadata);
    }
}

// In AV_TIME_BASE units, that is microseconds. An unknown start is reported as 0, the same as a
// real start at zero.
int64_t LMMediaSource::start_time() const
{
    if (!_formatContext || _formatContext->start_time == AV_NOPTS_VALUE)
        return 0;
    return _formatContext->start_time;
}

// Drops only the last extension: "a.b.mp4" gives "a.b".
QString LMMediaSource::name() const { return QFileInfo(path()).completeBaseName(); }
