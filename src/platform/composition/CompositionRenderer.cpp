#include "platform/composition/CompositionRenderer.h"

#include "platform/composition/CompositionRaster.h"
#include "platform/composition/PhotoSequenceTiming.h"
#include "platform/composition/TitleLayout.h"
#include "platform/picture/RasterBoundary.h"
#include "platform/picture/TextRaster.h"

#include <QDebug>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <set>

namespace kv {

namespace {

const int kMaxSide = 16384;
const qint64 kMaxPixels = qint64(1) << 27;
const qint64 kCacheBudget = qint64(384) << 20; // bytes of downscaled copies kept
const int kUnusedFramesKept = 8;
const double kCacheGrow = 1.15;  // a copy made for an animating size is this much larger
const double kCacheSlack = 1.25; // a cached copy serves sizes down to 1 / kCacheSlack of it
const double kCacheDrift = 1.3;  // sizes closer than this to a cached one are taken as animating
const qint64 kSpareBytes = qint64(64) << 20; // pixels of dropped copies kept for new ones
const size_t kSpareKept = 4;

using Type = CompositionInput::Type;

// Every one of the n pixels has alpha 255 (no early exit: the loop stays branch-free and vector).
bool allOpaque(const uint32_t *p, size_t n)
{
    uint32_t all = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) all &= p[i];
    return (all >> 24) == 255;
}

// Renders the picture's (0, 0, width, height) into buf, every pixel written, and learns whether
// all of them are opaque band by band, while each band's rows are still in the cache.
bool renderMeasuringOpacity(const Picture &pic, CompositionRasterBuffer &buf)
{
    std::atomic<bool> seeThrough{false};
    const bool ok = pic.render(PixelRect{0, 0, buf.width, buf.height}, reinterpret_cast<uchar *>(buf.pixels.data()),
                               qsizetype(buf.width) * 4, [&](int first, int count) {
                                   if (!seeThrough.load(std::memory_order_relaxed)
                                       && !allOpaque(buf.row(first), size_t(count) * size_t(buf.width)))
                                       seeThrough.store(true, std::memory_order_relaxed);
                               });
    buf.opaque = ok && !seeThrough.load();
    return ok;
}

struct InputState {
    bool set = false;
    double number = 0;
    QString string;
    std::array<double, 4> color{{1, 1, 1, 1}};
    Picture picture;
    std::vector<Picture> list;
    QVariantMap dict;
};

struct PictureEntry {
    Picture source;
    int width = 0, height = 0;
    CompositionRasterBuffer buffer;
    quint64 lastUse = 0;
    bool derived = false; // made from another copy, not from the picture itself
};

// A colour or gradient layer drawn alone, kept while it is drawn the same way frame after frame.
struct LayerEntry {
    const CompositionLayer *layer = nullptr;
    RasterDraw draw;
    RasterBox box;
    int width = 0, height = 0;
    bool drawn = false;                // pixels below hold the draw (else only seen once)
    CompositionRasterBuffer pixels;    // the layer alone inside box
    quint64 lastUse = 0;
};

bool sameMask(const RasterMask &a, const RasterMask &b)
{
    return a.shape == b.shape && a.mode == b.mode && a.frameSpace == b.frameSpace && a.invert == b.invert
           && a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.radius == b.radius && a.cx == b.cx
           && a.cy == b.cy && a.rx == b.rx && a.ry == b.ry && a.points == b.points && a.dirX == b.dirX
           && a.dirY == b.dirY && a.progress == b.progress && a.feather == b.feather;
}

bool sameWarp(const RasterWarp &a, const RasterWarp &b)
{
    return a.kind == b.kind && a.dirX == b.dirX && a.dirY == b.dirY && a.line == b.line && a.sMin == b.sMin
           && a.radius == b.radius && a.backWhite == b.backWhite && a.shade == b.shade && a.strips == b.strips
           && a.vertical == b.vertical && a.foldAngle == b.foldAngle && a.offset == b.offset
           && a.stripLength == b.stripLength && a.camera == b.camera && a.centre == b.centre;
}

// Two draws of content that needs no picture give the same pixels.
bool sameDraw(const RasterDraw &a, const RasterDraw &b)
{
    if (a.content != b.content || a.inverse.m != b.inverse.m || a.boxW != b.boxW || a.boxH != b.boxH
        || a.cx0 != b.cx0 || a.cy0 != b.cy0 || a.cx1 != b.cx1 || a.cy1 != b.cy1 || a.solid != b.solid
        || a.gx0 != b.gx0 || a.gy0 != b.gy0 || a.gx1 != b.gx1 || a.gy1 != b.gy1 || a.stopPos != b.stopPos
        || a.stopColor != b.stopColor || a.borderWidth != b.borderWidth || a.borderColor != b.borderColor
        || a.opacity != b.opacity || a.tintOnly != b.tintOnly || a.tint != b.tint || a.extraSoftness != b.extraSoftness
        || a.shiftX != b.shiftX || a.shiftY != b.shiftY || a.frameHeight != b.frameHeight
        || a.hideUnderLayer != b.hideUnderLayer || !sameWarp(a.warp, b.warp) || a.masks.size() != b.masks.size())
        return false;
    for (size_t i = 0; i < a.masks.size(); ++i)
        if (!sameMask(a.masks[i], b.masks[i])) return false;
    return true;
}

QString textKey(const QString &text, const QFont &font, int align, int wrapWidth)
{
    return QStringLiteral("%1\x1f%2\x1f%3\x1f%4").arg(text, font.toString()).arg(align).arg(wrapWidth);
}

struct TextEntry {
    QString key;
    CompositionRasterBuffer buffer; // white text, premultiplied (coloured when outlined)
    quint64 lastUse = 0;
};

// A title's fitted font and line width for one text, font, size and frame.
struct TitleEntry {
    QString key;
    QFont font;
    int wrapWidth = 0;
    quint64 lastUse = 0;
};

Picture pictureFromVariant(const QVariant &v, bool *ok)
{
    *ok = true;
    if (!v.isValid() || v.isNull())
        return Picture();
    if (v.canConvert<Picture>() && v.metaType() == QMetaType::fromType<Picture>())
        return v.value<Picture>();
    if (v.metaType() == QMetaType::fromType<QImage>())
        return pictureFromQImage(v.value<QImage>());
    *ok = false;
    return Picture();
}

bool numberFromVariant(const QVariant &v, double *out)
{
    switch (v.metaType().id()) {
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Bool:
        *out = v.toDouble();
        return std::isfinite(*out);
    default:
        return false;
    }
}

std::array<double, 4> colorOf(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return {{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()}};
}

double ev(const CompositionScalar &s, const double *env) { return s.evaluate(env); }

uint32_t colorOfVec(const CompositionVec4 &c, const double *env)
{
    return premultipliedColor(ev(c[0], env), ev(c[1], env), ev(c[2], env), ev(c[3], env));
}

// Neither turned, scaled, warped nor cornered at this moment: only moved.
bool isMoveOnly(const CompositionLayer &l, const double *env)
{
    return !l.hasCorners && l.warp.kind == CompositionWarp::Kind::None && l.rotate.evaluate(env) == 0
           && l.rotateX.evaluate(env) == 0 && l.rotateY.evaluate(env) == 0 && l.scale[0].evaluate(env) == 1
           && l.scale[1].evaluate(env) == 1;
}

bool isIdentityTransform(const CompositionLayer &l)
{
    auto is = [](const CompositionScalar &s, double v) { return s.isConstant() && s.constant() == v; };
    return is(l.translate[0], 0) && is(l.translate[1], 0) && is(l.scale[0], 1) && is(l.scale[1], 1)
           && is(l.rotate, 0) && is(l.rotateX, 0) && is(l.rotateY, 0) && !l.hasCorners;
}

} // namespace

struct CompositionRenderer::Impl {
    const Composition &c;
    mutable std::mutex inputMutex;
    std::vector<InputState> inputs;

    std::mutex renderMutex;
    mutable std::mutex outputMutex;
    // Pixels of the last frames handed out as pictures; one no picture holds any more is drawn
    // into again (a frame-sized allocation costs more than refilling it).
    std::mutex framesMutex;
    std::vector<std::shared_ptr<std::vector<uint32_t>>> frames;
    QVariantMap indexs;

    // The last frame of a composition that does not change with time, kept with the inputs
    // and size it was drawn for: a title standing still is drawn once, not at every frame.
    struct StillFrame {
        QSize size;
        std::vector<InputState> inputs;
        Picture picture;
    };
    std::mutex stillMutex;
    StillFrame still;

    // Under renderMutex:
    // Lists: entries stay where they are while a frame holds pointers to them.
    std::list<PictureEntry> pictureCache;
    std::list<TextEntry> textCache;
    std::list<TitleEntry> titleCache;
    std::list<LayerEntry> layerCache;
    std::map<QString, Picture> filePictures;
    std::vector<std::unique_ptr<CompositionRasterBuffer>> pool;
    // Pixels of picture copies let go, drawn into again by later copies: a picture that changes
    // from frame to frame, or the first copies of a renderer taking another's place
    // (takeMemoryOf), would otherwise fault in and zero fresh frame-sized memory for each copy.
    // Oldest first; at most kSpareKept of them and kSpareBytes in all.
    std::vector<std::vector<uint32_t>> spare;
    quint64 frame = 0;
    int offscreenDepth = 0;
    bool warnedDepth = false;
    static constexpr int kMaxOffscreenDepth = 4;

    explicit Impl(const Composition &comp) : c(comp), inputs(comp.inputs().size()) {}

    // One frame being drawn.
    struct Frame {
        int W = 0, H = 0;
        std::vector<double> env;
        const std::vector<InputState> *inputs = nullptr;
        Picture photo;
        RasterBox clip; // pixels the layers being drawn may touch (a group's box in its buffer)
        // Photos of a sequence: where the later ones certainly cover the picture (drawing skips
        // it), or, while planning, where each one would (nothing is drawn).
        const std::vector<RasterOccluder> *occluders = nullptr;
        std::vector<RasterOccluder> *collect = nullptr;
    };

    std::unique_ptr<CompositionRasterBuffer> acquire(int w, int h)
    {
        for (auto it = pool.begin(); it != pool.end(); ++it) {
            if ((*it)->width == w && (*it)->height == h) {
                auto b = std::move(*it);
                pool.erase(it);
                return b;
            }
        }
        return std::make_unique<CompositionRasterBuffer>(w, h);
    }
    void release(std::unique_ptr<CompositionRasterBuffer> b, const RasterBox &dirty)
    {
        clearBox(*b, dirty); // pool buffers are kept transparent
        pool.push_back(std::move(b));
        if (pool.size() > 4) pool.erase(pool.begin());
    }

    // A w x h buffer whose pixels hold anything (memory of an earlier copy when one fits): the
    // caller writes every one. A spare block much larger than asked is left for a copy its size.
    CompositionRasterBuffer takeSpare(int w, int h)
    {
        const size_t n = size_t(w) * size_t(h);
        auto best = spare.end();
        for (auto it = spare.begin(); it != spare.end(); ++it)
            if (it->capacity() >= n && it->capacity() <= n + n / 4 && (best == spare.end() || it->capacity() < best->capacity()))
                best = it;
        CompositionRasterBuffer b;
        b.width = w;
        b.height = h;
        if (best != spare.end()) {
            b.pixels = std::move(*best);
            spare.erase(best);
        }
        b.pixels.resize(n);
        return b;
    }
    void keepSpare(std::vector<uint32_t> &&pixels)
    {
        auto bytes = [](const std::vector<uint32_t> &v) { return qint64(v.capacity()) * 4; };
        if (pixels.empty() || bytes(pixels) > kSpareBytes)
            return;
        spare.push_back(std::move(pixels));
        qint64 total = 0;
        for (const auto &v : spare) total += bytes(v);
        while (spare.size() > kSpareKept || total > kSpareBytes) {
            total -= bytes(spare.front());
            spare.erase(spare.begin());
        }
    }

    void fillEnvironment(Frame &f, const std::vector<InputState> &in)
    {
        f.env.assign(size_t(c.symbols().count()), 0.0);
        double *env = f.env.data();
        env[c.widthSlot()] = f.W;
        env[c.heightSlot()] = f.H;
        env[c.aspectSlot()] = double(f.W) / f.H;
        for (size_t i = 0; i < c.inputs().size(); ++i) {
            const CompositionInput &d = c.inputs()[i];
            const InputState &s = in[i];
            switch (d.type) {
            case Type::Number: case Type::Integer: case Type::Boolean:
                env[d.slot] = s.set ? s.number : d.defaultValue.toDouble();
                break;
            case Type::Color: {
                const auto rgba = s.set ? s.color : colorOf(d.defaultValue.value<QColor>());
                for (size_t k = 0; k < 4; ++k) env[d.colorSlots[k]] = rgba[k];
                break;
            }
            case Type::ImageList:
                env[d.slot] = double(s.list.size());
                break;
            case Type::Dictionary: {
                const QVariantMap defaults = d.defaultValue.toMap();
                for (qsizetype k = 0; k < d.fields.size(); ++k) {
                    double v = defaults.value(d.fields[k]).toDouble();
                    if (s.set && s.dict.contains(d.fields[k])) {
                        double given;
                        if (numberFromVariant(s.dict.value(d.fields[k]), &given)) v = given;
                    }
                    env[d.fieldSlots[size_t(k)]] = v;
                }
                break;
            }
            case Type::String: case Type::Image:
                break;
            }
        }
        for (const Composition::Variable &v : c.variables())
            env[v.slot] = v.value.evaluate(env);
    }

    QString stringOf(const CompositionString &s, const Frame &f) const
    {
        if (s.input < 0)
            return s.constant;
        const InputState &st = (*f.inputs)[size_t(s.input)];
        return st.set ? st.string : c.inputs()[size_t(s.input)].defaultValue.toString();
    }

    PhotoSequenceTiming timingOf(const CompositionLayer &l, const Frame &f) const
    {
        const double *env = f.env.data();
        int n = 0;
        if (l.hasCount) {
            n = int(std::clamp(ev(l.count, env), 0.0, 1e6));
        } else {
            const size_t listSize = l.imagesInput >= 0 ? (*f.inputs)[size_t(l.imagesInput)].list.size() : 0;
            if (listSize > 0 || l.countInput < 0) n = int(listSize);
            else n = int(std::clamp(env[c.inputs()[size_t(l.countInput)].slot], 0.0, 1e6));
        }
        return PhotoSequenceTiming(n, ev(l.duration, env), ev(l.firstRatio, env), ev(l.lastRatio, env),
                                   ev(l.lead, env), ev(l.trail, env));
    }

    void collectIndexs(const std::vector<CompositionLayer> &layers, const Frame &f, std::set<int> &out) const
    {
        for (const CompositionLayer &l : layers) {
            if (l.type == CompositionLayer::Type::PhotoSequence) {
                const PhotoSequenceTiming t = timingOf(l, f);
                for (int i : t.visibleForSecond(f.env[size_t(c.timeSlot())])) out.insert(i);
            } else if (l.type == CompositionLayer::Type::Group) {
                collectIndexs(l.children, f, out);
            }
        }
    }

    QVariantMap indexsOf(const Frame &f) const
    {
        std::set<int> all;
        collectIndexs(c.layers(), f, all);
        QVariantMap out;
        int k = 0;
        for (int i : all) out.insert(QString::number(k++), i);
        return out;
    }

    // --- picture cache ------------------------------------------------------------------

    const CompositionRasterBuffer *pictureAt(const Picture &pic, int tw, int th)
    {
        tw = std::clamp(tw, 1, 8192);
        th = std::clamp(th, 1, 8192);
        // An exact copy is best (drawn at its own size it is copied, not resampled). A picture
        // whose drawn size animates would miss every frame, so a copy a little larger than
        // asked serves too; it is sampled down by at most kCacheSlack.
        PictureEntry *near = nullptr;
        bool seen = false;
        for (PictureEntry &e : pictureCache) {
            if (!e.source.isSameAs(pic))
                continue;
            // A copy of a nearby size (not a step of the scale's rounding) means drifting.
            seen = seen || (e.width < tw * kCacheDrift && e.width * kCacheDrift > tw);
            if (e.width == tw && e.height == th) {
                e.lastUse = frame;
                return &e.buffer;
            }
            if (e.width >= tw && e.height >= th && e.width <= tw * kCacheSlack && e.height <= th * kCacheSlack
                && (!near || e.width < near->width))
                near = &e;
        }
        if (near) {
            near->lastUse = frame;
            return &near->buffer;
        }
        const QRectF ext = pic.extent();
        if (seen && !pic.isInfinite() && !ext.isEmpty()) {
            // A nearby size of this picture is cached already: its size is animating. Make the
            // new copy larger by kCacheGrow (at most the picture's own size), so the next frames
            // find it.
            const double g = std::min({kCacheGrow, std::ceil(ext.width()) / tw, std::ceil(ext.height()) / th});
            if (g > 1) {
                tw = std::max(tw, int(std::floor(tw * g)));
                th = std::max(th, int(std::floor(th * g)));
            }
        }
        PictureEntry e;
        e.source = pic;
        e.width = tw;
        e.height = th;
        e.lastUse = frame;
        // An animating size: made from the smallest copy at least as large that was made from
        // the picture itself (sampled down as the picture would be), not by drawing the whole
        // picture again every few frames.
        const PictureEntry *from = nullptr;
        if (seen && !pic.isInfinite()) {
            for (const PictureEntry &o : pictureCache)
                if (o.source.isSameAs(pic) && !o.derived && o.width >= tw && o.height >= th && (!from || o.width < from->width))
                    from = &o;
        }
        if (from) {
            e.buffer = resampledSpare(from->buffer, tw, th);
            e.derived = true;
        } else if (pic.isInfinite() || ext.isEmpty()) {
            if (!pic.isInfinite())
                return nullptr;
            e.buffer = takeSpare(tw, th);
            if (!renderMeasuringOpacity(pic, e.buffer))
                std::fill(e.buffer.pixels.begin(), e.buffer.pixels.end(), 0u);
        } else if (!renderCopy(pic, ext, e.buffer, tw, th)) {
            return nullptr;
        }
        pictureCache.push_back(std::move(e));
        return &pictureCache.back().buffer;
    }

    // pic (finite, extent ext) drawn into out at tw x th: rendered at no more than twice the
    // target (the picture layer samples that well), then shrunk with box reductions. Pixels
    // come from the spare list.
    bool renderCopy(const Picture &pic, const QRectF &ext, CompositionRasterBuffer &out, int tw, int th)
    {
        const int iw = std::max(1, std::min(int(std::ceil(ext.width())), 2 * tw));
        const int ih = std::max(1, std::min(int(std::ceil(ext.height())), 2 * th));
        const Picture placed = pic.translated(-ext.x(), -ext.y()).scaled(iw / ext.width(), ih / ext.height());
        CompositionRasterBuffer inter = takeSpare(iw, ih);
        if (!renderMeasuringOpacity(placed, inter)) {
            keepSpare(std::move(inter.pixels));
            return false;
        }
        if (iw == tw && ih == th) {
            out = std::move(inter);
            return true;
        }
        out = resampledSpare(inter, tw, th);
        keepSpare(std::move(inter.pixels));
        return true;
    }

    // src at tw x th, in memory from the spare list. Averages of opaque pixels are opaque, so
    // only a copy of a see-through source is measured.
    CompositionRasterBuffer resampledSpare(const CompositionRasterBuffer &src, int tw, int th)
    {
        CompositionRasterBuffer out = takeSpare(tw, th);
        resampleInto(src, out);
        out.opaque = src.opaque || allOpaque(out.pixels.data(), out.pixels.size());
        return out;
    }

    void trimCaches()
    {
        auto stale = [&](quint64 last) { return frame - last > quint64(kUnusedFramesKept); };
        for (auto it = pictureCache.begin(); it != pictureCache.end();) {
            if (!stale(it->lastUse)) {
                ++it;
                continue;
            }
            keepSpare(std::move(it->buffer.pixels));
            it = pictureCache.erase(it);
        }
        textCache.remove_if([&](const TextEntry &e) { return stale(e.lastUse); });
        titleCache.remove_if([&](const TitleEntry &e) { return stale(e.lastUse); });
        layerCache.remove_if([&](const LayerEntry &e) { return stale(e.lastUse); });
        qint64 bytes = 0;
        for (const PictureEntry &e : pictureCache) bytes += qint64(e.buffer.pixels.size()) * 4;
        while (bytes > kCacheBudget && pictureCache.size() > 1) {
            auto oldest = std::min_element(pictureCache.begin(), pictureCache.end(),
                                           [](const PictureEntry &a, const PictureEntry &b) { return a.lastUse < b.lastUse; });
            if (oldest->lastUse == frame) break; // everything left is in use this frame
            bytes -= qint64(oldest->buffer.pixels.size()) * 4;
            keepSpare(std::move(oldest->buffer.pixels));
            pictureCache.erase(oldest);
        }
    }

    Picture filePicture(const QString &path)
    {
        auto it = filePictures.find(path);
        if (it != filePictures.end())
            return it->second;
        // The size the header declares bounds the decode (Qt's allocation limit is process-wide
        // and belongs to the photo loader, so it is not changed here).
        QImageReader reader(path);
        const QSize declared = reader.size();
        const bool tooLarge = declared.isValid() && qint64(declared.width()) * declared.height() * 4 > (qint64(256) << 20);
        QImage img = tooLarge ? QImage() : reader.read();
        if (img.isNull())
            qWarning() << "composition picture" << path << "cannot be read:" << reader.errorString();
        Picture p = img.isNull() ? Picture() : pictureFromQImage(img);
        filePictures.emplace(path, p);
        return p;
    }

    // The text in white (alpha = coverage), lines wrapped at wrapWidth pixels when positive.
    const CompositionRasterBuffer *textRaster(const QString &text, const QFont &font, int align, int wrapWidth,
                                              double *w, double *h)
    {
        const QString key = textKey(text, font, align, wrapWidth);
        if (TextEntry *e = findText(key, w, h))
            return &e->buffer;
        TextStyle style;
        style.font = font;
        style.color = Color::white();
        style.alignment = align < 0 ? Qt::AlignLeft : (align > 0 ? Qt::AlignRight : Qt::AlignHCenter);
        style.wrap = wrapWidth > 0;
        style.wrapWidth = wrapWidth;
        const QSizeF size = measureText(text, style);
        const int iw = int(std::ceil(size.width())), ih = int(std::ceil(size.height()));
        if (iw <= 0 || ih <= 0 || iw > 16384 || ih > 16384)
            return nullptr;
        CompositionRasterBuffer buffer(iw, ih);
        const Picture p = textPicture(text, style, QSizeF(iw, ih));
        if (!p.render(PixelRect{0, 0, iw, ih}, reinterpret_cast<uchar *>(buffer.pixels.data()), qsizetype(iw) * 4))
            return nullptr;
        return addText(key, std::move(buffer), w, h);
    }

    // The white text of `glyphs` coloured `fill` over an outline of `radius` pixels coloured
    // `outline`, `pad` pixels larger on every side.
    const CompositionRasterBuffer *outlinedRaster(const QString &glyphKey, const CompositionRasterBuffer &glyphs,
                                                  double radius, uint32_t fill, uint32_t outline, double *w, double *h)
    {
        const QString key = QStringLiteral("%1\x1e%2\x1e%3\x1e%4").arg(glyphKey).arg(radius, 0, 'f', 2).arg(fill).arg(outline);
        if (TextEntry *e = findText(key, w, h))
            return &e->buffer;
        return addText(key, outlinedText(glyphs, radius, fill, outline), w, h);
    }

    TextEntry *findText(const QString &key, double *w, double *h)
    {
        for (TextEntry &e : textCache) {
            if (e.key == key) {
                e.lastUse = frame;
                *w = e.buffer.width;
                *h = e.buffer.height;
                return &e;
            }
        }
        return nullptr;
    }

    const CompositionRasterBuffer *addText(const QString &key, CompositionRasterBuffer buffer, double *w, double *h)
    {
        TextEntry e;
        e.key = key;
        e.lastUse = frame;
        e.buffer = std::move(buffer);
        *w = e.buffer.width;
        *h = e.buffer.height;
        textCache.push_back(std::move(e));
        return &textCache.back().buffer;
    }

    // The font and line width a title is drawn with: its size fitted to the title area.
    const TitleEntry &titleFont(const QString &text, const QFont &font, double points, int align, bool wrap,
                                const Frame &f)
    {
        const QString key = QStringLiteral("%1\x1f%2\x1f%3\x1f%4\x1f%5x%6\x1f%7")
                                .arg(text, font.toString())
                                .arg(points, 0, 'g', 10)
                                .arg(align)
                                .arg(f.W)
                                .arg(f.H)
                                .arg(wrap ? 1 : 0);
        for (TitleEntry &e : titleCache) {
            if (e.key == key) {
                e.lastUse = frame;
                return e;
            }
        }
        const Qt::Alignment alignment = align < 0 ? Qt::AlignLeft : (align > 0 ? Qt::AlignRight : Qt::AlignHCenter);
        const TitleLayout laid = layoutTitle(text, font, points, QSizeF(f.W, f.H), 0.5, 0.5,
                                             wrap ? TitleFit::Wrap : TitleFit::Shrink, alignment);
        titleCache.push_back(TitleEntry{key, laid.font, laid.wrapWidth, frame});
        return titleCache.back();
    }

    // --- layers --------------------------------------------------------------------------

    // Local (box pixels, y up, origin at the box's bottom left) to frame pixels.
    bool layerTransform(const CompositionLayer &l, const Frame &f, double bx, double by, double bw, double bh,
                        Homography *out) const
    {
        const double *env = f.env.data();
        if (l.hasCorners) {
            std::array<double, 8> q;
            for (size_t i = 0; i < 4; ++i) {
                q[2 * i] = ev(l.corners[i][0], env) * f.W;
                q[2 * i + 1] = ev(l.corners[i][1], env) * f.H;
            }
            Homography sq;
            if (!Homography::squareToQuad(q, &sq) || bw <= 0 || bh <= 0)
                return false;
            *out = sq * Homography::scaling(1 / bw, 1 / bh);
            return true;
        }
        const double ax = ev(l.anchor[0], env) * bw, ay = ev(l.anchor[1], env) * bh;
        const double tx = bx + ax + ev(l.translate[0], env) * f.W;
        const double ty = by + ay + ev(l.translate[1], env) * f.H;
        Homography m = Homography::translation(tx, ty);
        const double rx = ev(l.rotateX, env) * M_PI / 180, ry = ev(l.rotateY, env) * M_PI / 180;
        if (rx != 0 || ry != 0) {
            const double d = std::max(1.0, ev(l.perspective, env) * f.H);
            const double ca = std::cos(rx), sa = std::sin(rx), cb = std::cos(ry), sb = std::sin(ry);
            Homography p;
            // Positive angles turn the right (rotateY) and the top (rotateX) edge away from the
            // viewer; the camera sits d in front of the anchor.
            p.m = {cb, -sb * sa, 0, 0, ca, 0, sb / d, cb * sa / d, 1};
            m = m * p;
        }
        const double rot = ev(l.rotate, env);
        if (rot != 0)
            m = m * Homography::rotation(rot * M_PI / 180);
        const double sx = ev(l.scale[0], env), sy = ev(l.scale[1], env);
        if (sx == 0 || sy == 0)
            return false;
        m = m * Homography::scaling(sx, sy) * Homography::translation(-ax, -ay);
        *out = m;
        return true;
    }

    static double drawScale(const Homography &fwd, double bw, double bh)
    {
        double p[4][2];
        const double c[4][2] = {{0, 0}, {bw, 0}, {bw, bh}, {0, bh}};
        for (int i = 0; i < 4; ++i)
            if (!fwd.map(c[i][0], c[i][1], &p[i][0], &p[i][1])) return 1;
        auto len = [&](int a, int b) { return std::hypot(p[a][0] - p[b][0], p[a][1] - p[b][1]); };
        double s = 0;
        if (bw > 0) s = std::max({s, len(0, 1) / bw, len(3, 2) / bw});
        if (bh > 0) s = std::max({s, len(0, 3) / bh, len(1, 2) / bh});
        return s > 0 ? s : 1;
    }

    void setMasks(const CompositionLayer &l, const Frame &f, double bw, double bh, RasterDraw &d) const
    {
        const double *env = f.env.data();
        for (const CompositionMask &m : l.masks) {
            RasterMask r;
            r.shape = RasterMask::Shape(int(m.shape));
            r.mode = RasterMask::Mode(int(m.mode));
            r.frameSpace = m.frameSpace;
            r.invert = m.invert;
            const double sw = m.frameSpace ? f.W : bw, sh = m.frameSpace ? f.H : bh;
            const double rx0 = ev(m.rect[0], env) * sw, ry0 = ev(m.rect[1], env) * sh;
            r.x0 = rx0;
            r.y0 = ry0;
            r.x1 = rx0 + ev(m.rect[2], env) * sw;
            r.y1 = ry0 + ev(m.rect[3], env) * sh;
            if (m.shape == CompositionMask::Shape::LinearWipe || m.shape == CompositionMask::Shape::RadialWipe
                || m.shape == CompositionMask::Shape::AngularWipe) {
                r.x0 = 0; r.y0 = 0; r.x1 = sw; r.y1 = sh;
            }
            r.radius = ev(m.radius, env) * f.H;
            r.cx = ev(m.center[0], env) * sw;
            r.cy = ev(m.center[1], env) * sh;
            if (m.circle) {
                r.rx = r.ry = ev(m.radii[0], env) * sh;
            } else {
                r.rx = ev(m.radii[0], env) * sw;
                r.ry = ev(m.radii[1], env) * sh;
            }
            for (const CompositionVec2 &p : m.points) {
                r.points.push_back(ev(p[0], env) * sw);
                r.points.push_back(ev(p[1], env) * sh);
            }
            const double a = ev(m.angle, env) * M_PI / 180;
            r.dirX = std::cos(a);
            r.dirY = std::sin(a);
            r.progress = ev(m.progress, env);
            r.feather = std::max(0.0, ev(m.feather, env) * f.H);
            d.masks.push_back(std::move(r));
        }
    }

    void setWarp(const CompositionLayer &l, const Frame &f, double bw, double bh, RasterDraw &d) const
    {
        const double *env = f.env.data();
        const CompositionWarp &w = l.warp;
        RasterWarp &r = d.warp;
        r.kind = RasterWarp::Kind(int(w.kind));
        r.shade = std::clamp(ev(w.shade, env), 0.0, 1.0);
        const double progress = std::clamp(ev(w.progress, env), 0.0, 1.0);
        if (w.kind == CompositionWarp::Kind::Curl) {
            const double a = ev(w.angle, env) * M_PI / 180;
            r.dirX = std::cos(a);
            r.dirY = std::sin(a);
            r.radius = std::max(1.0, ev(w.radius, env) * f.H);
            r.backWhite = std::clamp(ev(w.backOpacity, env), 0.0, 1.0);
            double lo = INFINITY, hi = -INFINITY;
            for (double x : {0.0, bw})
                for (double y : {0.0, bh}) {
                    const double s = x * r.dirX + y * r.dirY;
                    lo = std::min(lo, s);
                    hi = std::max(hi, s);
                }
            r.sMin = lo;
            // From no page wound (0) to the roll having left the page (1).
            r.line = lo + progress * (hi - lo + r.radius * 1.02);
        } else if (w.kind == CompositionWarp::Kind::Fold) {
            r.strips = w.strips;
            r.vertical = w.vertical;
            r.foldAngle = std::min(progress, 0.9999) * M_PI / 2;
            const double length = w.vertical ? bh : bw;
            r.stripLength = length / w.strips;
            const double folded = length * std::cos(r.foldAngle);
            r.offset = std::clamp(ev(w.anchor, env), 0.0, 1.0) * (length - folded);
            r.camera = 2.0 * f.H;
            r.centre = (w.vertical ? bw : bh) / 2;
        }
    }

    // Fills what every drawn layer's draw has in common.
    bool prepare(const CompositionLayer &l, const Frame &f, double bx, double by, double bw, double bh,
                 RasterDraw &d, Homography *fwdOut) const
    {
        const double *env = f.env.data();
        Homography fwd;
        if (bw <= 0 || bh <= 0 || !layerTransform(l, f, bx, by, bw, bh, &fwd) || !fwd.inverted(&d.inverse))
            return false;
        *fwdOut = fwd;
        d.boxW = bw;
        d.boxH = bh;
        d.cx0 = 0; d.cy0 = 0; d.cx1 = bw; d.cy1 = bh;
        d.frameHeight = f.H;
        d.opacity = std::clamp(ev(l.opacity, env), 0.0, 1.0);
        setMasks(l, f, bw, bh, d);
        if (l.warp.kind != CompositionWarp::Kind::None)
            setWarp(l, f, bw, bh, d);
        if (l.hasBorder) {
            d.borderWidth = std::max(0.0, ev(l.borderWidth, env) * f.H);
            d.borderColor = colorOfVec(l.borderColor, env);
        }
        return true;
    }

    void drawWithEffects(CompositionRasterBuffer &dst, const CompositionLayer &l, const Frame &f, RasterDraw &d,
                         bool alphaShaped)
    {
        const double *env = f.env.data();
        if (d.opacity <= 0)
            return;
        const double maxSigma = 2.0 * std::max(f.W, f.H); // beyond this a blur changes nothing more
        const double blur = std::clamp(ev(l.blur, env) * f.H, 0.0, maxSigma);
        if (f.collect) {
            RasterOccluder o;
            if (blur <= 0.3 && occluderOf(d, &o)) f.collect->push_back(o);
            return;
        }
        const RasterBox frameBox = f.clip;
        if (l.hasShadow) {
            const double sa = ev(l.shadowColor[3], env);
            if (sa > 0) {
                RasterDraw s = d;
                s.tintOnly = true;
                s.borderWidth = 0;
                s.tint = colorOfVec(l.shadowColor, env);
                s.shiftX = ev(l.shadowOffset[0], env) * f.H;
                s.shiftY = ev(l.shadowOffset[1], env) * f.H;
                // What the opaque layer covers of its own shadow need not be drawn.
                const bool opaqueContent = (d.content == RasterDraw::Content::Bitmap && d.bitmap && d.bitmap->opaque && !d.tintOnly)
                                           || (d.content == RasterDraw::Content::Solid && (d.solid >> 24) == 255);
                s.hideUnderLayer = opaqueContent && d.opacity >= 1
                                   && (d.borderWidth <= 0 || (d.borderColor >> 24) == 255)
                                   && (d.warp.kind == RasterWarp::Kind::None || d.warp.kind == RasterWarp::Kind::Curl);
                const double sigma = std::clamp(ev(l.shadowBlur, env) * f.H, 0.0, 2.0 * std::max(f.W, f.H));
                s.shiftX = std::clamp(s.shiftX, -4.0 * f.W, 4.0 * f.W);
                s.shiftY = std::clamp(s.shiftY, -4.0 * f.H, 4.0 * f.H);
                if (!alphaShaped) {
                    // Straight-edged content: its blurred outline is a soft edge.
                    s.extraSoftness = std::max(1.0, 2.0 * sigma);
                    s.occluders = f.occluders;
                    drawLayer(dst, s, drawBounds(s, f.W, f.H, s.extraSoftness + 2).intersected(frameBox));
                } else {
                    const RasterBox box = drawBounds(s, f.W, f.H, 3 * sigma + 2);
                    auto tmp = acquire(f.W, f.H);
                    const uint32_t tint = s.tint;
                    s.tint = 0xFFFFFFFFu; // the shape's alpha only; tinted after the blur
                    drawLayer(*tmp, s, box);
                    blurTintedAlpha(*tmp, box, sigma, tint);
                    compositeOver(dst, *tmp, box.intersected(frameBox), 1.0);
                    release(std::move(tmp), box);
                }
            }
        }
        if (blur > 0.3) {
            const RasterBox box = drawBounds(d, f.W, f.H, 3 * blur + 2);
            auto tmp = acquire(f.W, f.H);
            const double opacity = d.opacity;
            d.opacity = 1;
            drawLayer(*tmp, d, box);
            blurRaster(*tmp, box, blur);
            compositeOver(dst, *tmp, box.intersected(frameBox), opacity);
            release(std::move(tmp), box);
            return;
        }
        const RasterBox box = drawBounds(d, f.W, f.H, 2).intersected(frameBox);
        if (d.content != RasterDraw::Content::Bitmap && !box.isEmpty() && drawCached(dst, l, d, box))
            return;
        d.occluders = f.occluders;
        drawLayer(dst, d, box);
        d.occluders = nullptr;
    }

    // A colour or gradient layer drawn as in the frame before is copied from that frame's
    // pixels of it: a static background costs a copy, not a gradient per pixel.
    bool drawCached(CompositionRasterBuffer &dst, const CompositionLayer &l, const RasterDraw &d, const RasterBox &box)
    {
        // Plain opaque fills are as quick to draw again.
        if (d.content == RasterDraw::Content::Solid && d.masks.empty() && d.inverse.isAffine()
            && d.warp.kind == RasterWarp::Kind::None && d.inverse.m[1] == 0 && d.inverse.m[3] == 0)
            return false;
        LayerEntry *seen = nullptr;
        for (LayerEntry &e : layerCache) {
            if (e.layer != &l || e.width != dst.width || e.height != dst.height)
                continue;
            if (e.box.x0 == box.x0 && e.box.y0 == box.y0 && e.box.x1 == box.x1 && e.box.y1 == box.y1
                && sameDraw(e.draw, d)) {
                seen = &e;
                break;
            }
        }
        if (!seen) {
            // First sight of this draw: remember it (one entry per layer and moment), draw directly.
            int ofLayer = 0;
            for (auto it = layerCache.begin(); it != layerCache.end();) {
                if (it->layer == &l && it->lastUse != frame && ++ofLayer >= 2) it = layerCache.erase(it);
                else ++it;
            }
            LayerEntry e;
            e.layer = &l;
            e.draw = d;
            e.box = box;
            e.width = dst.width;
            e.height = dst.height;
            e.lastUse = frame;
            layerCache.push_back(std::move(e));
            return false;
        }
        seen->lastUse = frame;
        if (!seen->drawn) {
            // Drawn into a picture of the box alone: the same mapping, moved by the box's corner.
            RasterDraw local = d;
            local.shiftX -= box.x0;
            local.frameHeight -= box.y0;
            seen->pixels = CompositionRasterBuffer(box.x1 - box.x0, box.y1 - box.y0);
            drawLayer(seen->pixels, local, RasterBox{0, 0, box.x1 - box.x0, box.y1 - box.y0});
            seen->drawn = true;
        }
        compositeOverAt(dst, seen->pixels, box.x0, box.y0);
        return true;
    }

    void renderLayers(CompositionRasterBuffer &dst, const std::vector<CompositionLayer> &layers, Frame &f)
    {
        for (const CompositionLayer &l : layers)
            renderLayer(dst, l, f);
    }

    void renderLayer(CompositionRasterBuffer &dst, const CompositionLayer &l, Frame &f)
    {
        const double *env = f.env.data();
        if (ev(l.visible, env) < 0.5)
            return;
        using T = CompositionLayer::Type;
        if (l.type == T::PhotoSequence) {
            renderSequence(dst, l, f);
            return;
        }
        const double bx = ev(l.frame[0], env) * f.W, by = ev(l.frame[1], env) * f.H;
        const double bw = ev(l.frame[2], env) * f.W, bh = ev(l.frame[3], env) * f.H;
        RasterDraw d;
        Homography fwd;
        switch (l.type) {
        case T::Color:
            if (!prepare(l, f, bx, by, bw, bh, d, &fwd)) return;
            d.content = RasterDraw::Content::Solid;
            d.solid = colorOfVec(l.color, env);
            drawWithEffects(dst, l, f, d, false);
            return;
        case T::Gradient: {
            if (!prepare(l, f, bx, by, bw, bh, d, &fwd)) return;
            std::vector<std::pair<double, std::array<float, 4>>> stops;
            for (const CompositionGradientStop &s : l.stops) {
                const uint32_t c = colorOfVec(s.color, env);
                stops.push_back({std::clamp(ev(s.position, env), 0.0, 1.0),
                                 {{float(c & 0xFF), float((c >> 8) & 0xFF), float((c >> 16) & 0xFF), float(c >> 24)}}});
            }
            std::stable_sort(stops.begin(), stops.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
            for (const auto &s : stops) { d.stopPos.push_back(s.first); d.stopColor.push_back(s.second); }
            if (l.radial) {
                d.content = RasterDraw::Content::Radial;
                d.gx0 = ev(l.gradientCenter[0], env) * bw;
                d.gy0 = ev(l.gradientCenter[1], env) * bh;
                d.gx1 = ev(l.gradientRadii[0], env) * (l.gradientCircle ? bh : bw);
                d.gy1 = ev(l.gradientRadii[1], env) * bh;
            } else {
                d.content = RasterDraw::Content::Linear;
                d.gx0 = ev(l.start[0], env) * bw;
                d.gy0 = ev(l.start[1], env) * bh;
                d.gx1 = ev(l.end[0], env) * bw;
                d.gy1 = ev(l.end[1], env) * bh;
            }
            drawWithEffects(dst, l, f, d, false);
            return;
        }
        case T::Image:
            renderImage(dst, l, f, bx, by, bw, bh);
            return;
        case T::Text:
            renderText(dst, l, f);
            return;
        case T::Group:
            renderGroup(dst, l, f, bx, by, bw, bh);
            return;
        case T::PhotoSequence:
            return;
        }
    }

    void renderSequence(CompositionRasterBuffer &dst, const CompositionLayer &l, Frame &f)
    {
        if (!l.photo)
            return;
        const PhotoSequenceTiming t = timingOf(l, f);
        const double time = f.env[size_t(c.timeSlot())];
        const auto &s = c.sequenceSlots();
        const std::vector<Picture> *list = l.imagesInput >= 0 ? &(*f.inputs)[size_t(l.imagesInput)].list : nullptr;
        std::vector<int> order = t.visibleBetween(time, time);
        if (l.reverseOrder)
            std::reverse(order.begin(), order.end());
        const Picture saved = f.photo;
        auto enter = [&](int i) {
            double *env = f.env.data();
            env[s.index] = i;
            env[s.slot] = i % l.slots;
            env[s.count] = t.count();
            env[s.start] = t.spanStart(i);
            env[s.end] = t.spanEnd(i);
            env[s.length] = t.spanLength(i);
            env[s.localTime] = time - t.spanStart(i);
            env[s.progress] = t.spanLength(i) > 0 ? (time - t.spanStart(i)) / t.spanLength(i) : 1.0;
            f.photo = (list && size_t(i) < list->size()) ? (*list)[size_t(i)] : Picture();
        };
        // Photos drawn straight into the picture (not through a group of their own) need not be
        // drawn where a later photo certainly covers them: find where each one would.
        const bool occlude = l.photo->type == CompositionLayer::Type::Image && order.size() > 1 && !f.collect
                             && !f.occluders;
        std::vector<std::vector<RasterOccluder>> covers(occlude ? order.size() : 0);
        if (occlude) {
            for (size_t k = 0; k < order.size(); ++k) {
                enter(order[k]);
                f.collect = &covers[k];
                renderLayer(dst, *l.photo, f);
                f.collect = nullptr;
            }
        }
        std::vector<RasterOccluder> later;
        for (size_t k = 0; k < order.size(); ++k) {
            enter(order[k]);
            if (occlude) {
                later.clear();
                for (size_t q = k + 1; q < order.size(); ++q) later.insert(later.end(), covers[q].begin(), covers[q].end());
                f.occluders = later.empty() ? nullptr : &later;
            }
            renderLayer(dst, *l.photo, f);
            f.occluders = nullptr;
        }
        f.photo = saved;
    }

    void renderImage(CompositionRasterBuffer &dst, const CompositionLayer &l, Frame &f, double bx, double by,
                     double bw, double bh)
    {
        RasterDraw d;
        if (imageDraw(l, f, bx, by, bw, bh, d))
            drawWithEffects(dst, l, f, d, false);
    }

    // The draw of an image layer (its picture at the size it is drawn); false when nothing shows.
    bool imageDraw(const CompositionLayer &l, Frame &f, double bx, double by, double bw, double bh, RasterDraw &d)
    {
        const double *env = f.env.data();
        Picture pic;
        if (l.currentPhoto) pic = f.photo;
        else if (l.sourceInput >= 0) pic = (*f.inputs)[size_t(l.sourceInput)].picture;
        else pic = filePicture(l.file);
        if (pic.isNull())
            return false;
        // A picture that is only moved lands on whole pixels (at most half a pixel off), so it
        // is copied rather than resampled.
        if (!l.hasCorners && l.warp.kind == CompositionWarp::Kind::None && ev(l.rotate, env) == 0
            && ev(l.rotateX, env) == 0 && ev(l.rotateY, env) == 0 && ev(l.scale[0], env) == 1 && ev(l.scale[1], env) == 1) {
            const double tx = ev(l.translate[0], env) * f.W, ty = ev(l.translate[1], env) * f.H;
            if (std::isfinite(bx + tx) && std::isfinite(by + ty)) {
                bx = std::round(bx + tx) - tx;
                by = std::round(by + ty) - ty;
            }
        }
        Homography fwd;
        if (!prepare(l, f, bx, by, bw, bh, d, &fwd))
            return false;
        const QRectF ext = pic.extent();
        const bool infinite = pic.isInfinite();
        if (!infinite && (ext.width() <= 0 || ext.height() <= 0))
            return false;
        const double aspect = infinite ? bw / bh : ext.width() / ext.height();
        double fw = bw, fh = bh;
        switch (l.fit) {
        case CompositionLayer::Fit::Cover:
            if (aspect > bw / bh) { fh = bh; fw = bh * aspect; } else { fw = bw; fh = bw / aspect; }
            break;
        case CompositionLayer::Fit::Contain:
            if (aspect > bw / bh) { fw = bw; fh = bw / aspect; } else { fh = bh; fw = bh * aspect; }
            break;
        case CompositionLayer::Fit::Stretch:
            break;
        }
        const double cs = std::max(1e-6, ev(l.contentScale, env));
        const double pcx = ev(l.contentCenter[0], env) * bw, pcy = ev(l.contentCenter[1], env) * bh;
        double fx0 = (bw - fw) * ev(l.align[0], env), fy0 = (bh - fh) * ev(l.align[1], env);
        fx0 = pcx + (fx0 - pcx) * cs;
        fy0 = pcy + (fy0 - pcy) * cs;
        fw *= cs;
        fh *= cs;
        const double s = drawScale(fwd, bw, bh);
        double q = 1;
        if (std::fabs(s - 1) > 1e-6) {
            q = std::pow(2.0, std::ceil(2 * std::log2(s)) / 2);
        } else {
            // Drawn at its own size: keep whole pixels so the picture is copied, not resampled.
            fw = std::round(fw); fh = std::round(fh);
            fx0 = std::round(fx0); fy0 = std::round(fy0);
        }
        // Absurd sizes (from runaway expressions) draw nothing rather than overflow.
        const double limit = 16.0 * std::max(f.W, f.H);
        if (!(fw >= 0.5 && fh >= 0.5 && fw * q <= limit && fh * q <= limit) || !std::isfinite(fx0) || !std::isfinite(fy0))
            return false;
        int tw = std::max(1, int(std::lround(fw * q))), th = std::max(1, int(std::lround(fh * q)));
        if (!infinite) {
            tw = std::min(tw, std::max(1, int(std::ceil(ext.width()))));
            th = std::min(th, std::max(1, int(std::ceil(ext.height()))));
        }
        const CompositionRasterBuffer *buf = pictureAt(pic, tw, th);
        if (!buf)
            return false;
        d.content = RasterDraw::Content::Bitmap;
        d.bitmap = buf;
        d.bitmapOpaque = buf->opaque;
        d.sx = buf->width / fw;
        d.sy = buf->height / fh;
        if (std::fabs(d.sx - 1) < 1e-4) d.sx = 1;
        if (std::fabs(d.sy - 1) < 1e-4) d.sy = 1;
        d.ox = -fx0 * d.sx;
        d.oy0 = (fy0 + fh) * d.sy;
        if (l.fit == CompositionLayer::Fit::Cover || cs > 1) {
            d.cx0 = std::max(0.0, fx0); d.cy0 = std::max(0.0, fy0);
            d.cx1 = std::min(bw, fx0 + fw); d.cy1 = std::min(bh, fy0 + fh);
        } else {
            d.cx0 = fx0; d.cy0 = fy0; d.cx1 = fx0 + fw; d.cy1 = fy0 + fh;
        }
        return true;
    }

    void renderText(CompositionRasterBuffer &dst, const CompositionLayer &l, Frame &f)
    {
        const double *env = f.env.data();
        const QString text = stringOf(l.text, f);
        if (text.isEmpty())
            return;
        const double points = ev(l.fontSize, env);
        const double px = points * titleFontScale(f.W);
        if (!(px >= 1) || px > 4096)
            return;
        QFont font = fontWithName(stringOf(l.font, f), px);
        font.setBold(l.bold);
        font.setItalic(l.italic);
        int wrapWidth = 0;
        if (l.titlePlacement) {
            // A title keeps inside the frame's margins: wrapped or made smaller to fit.
            const TitleEntry &fitted = titleFont(text, font, points, l.textAlign, l.titleWrap, f);
            font = fitted.font;
            wrapWidth = fitted.wrapWidth;
        }
        double tw = 0, th = 0;
        const QString glyphKey = textKey(text, font, l.textAlign, wrapWidth);
        const CompositionRasterBuffer *buf = textRaster(text, font, l.textAlign, wrapWidth, &tw, &th);
        if (!buf)
            return;
        double cx, cy;
        if (l.titlePlacement) {
            const double x = env[c.input(QStringLiteral("X"))->slot];
            const double y = env[c.input(QStringLiteral("Y"))->slot];
            const QPointF centre = titleCentre(QSizeF(f.W, f.H), QSizeF(tw, th), x, y);
            cx = centre.x();
            cy = centre.y();
        } else {
            cx = ev(l.position[0], env) * f.W;
            cy = ev(l.position[1], env) * f.H;
        }
        // The anchor of the text box sits on the position; whole pixels keep the letters crisp
        // (and copied rather than resampled) when the text is not transformed.
        double bx = cx - ev(l.anchor[0], env) * tw, by = cy - ev(l.anchor[1], env) * th;
        bx = std::round(bx);
        by = std::round(by);
        bool tinted = true;
        if (l.hasOutline) {
            // The outlined letters are a coloured picture a few pixels larger than the text.
            const double radius = std::clamp(ev(l.outlineWidth, env) * f.H, 0.0, 64.0);
            const uint32_t outline = colorOfVec(l.outlineColor, env);
            if (radius >= 0.25 && (outline >> 24) != 0) {
                double ow = 0, oh = 0;
                buf = outlinedRaster(glyphKey, *buf, radius, colorOfVec(l.color, env), outline, &ow, &oh);
                bx -= (ow - tw) / 2;
                by -= (oh - th) / 2;
                tw = ow;
                th = oh;
                tinted = false;
            }
        }
        RasterDraw d;
        Homography fwd;
        if (!prepare(l, f, bx, by, tw, th, d, &fwd))
            return;
        d.content = RasterDraw::Content::Bitmap;
        d.bitmap = buf;
        d.sx = 1; d.sy = 1; d.ox = 0; d.oy0 = th;
        d.tintOnly = tinted;
        d.tint = colorOfVec(l.color, env);
        // Shadows and borders of text follow its letters.
        drawWithEffects(dst, l, f, d, true);
    }

    void renderGroup(CompositionRasterBuffer &dst, const CompositionLayer &l, Frame &f, double bx, double by,
                     double bw, double bh)
    {
        const bool fullFrame = std::fabs(bx) < 1e-9 && std::fabs(by) < 1e-9 && std::fabs(bw - f.W) < 1e-9
                               && std::fabs(bh - f.H) < 1e-9;
        const bool simple = fullFrame && isIdentityTransform(l) && l.opacity.isConstant() && l.opacity.constant() >= 1
                            && l.masks.empty() && l.blur.isConstant() && l.blur.constant() <= 0 && !l.hasShadow
                            && !l.hasBorder && l.warp.kind == CompositionWarp::Kind::None;
        if (simple || offscreenDepth >= kMaxOffscreenDepth) {
            // Groups drawn through a picture of their own are nested a few levels at most, so
            // a deep file cannot take a frame-sized buffer per level.
            if (!simple && !warnedDepth) {
                qWarning().noquote() << QStringLiteral("composition group %1 nested too deeply for its effects; drawn without them").arg(l.path);
                warnedDepth = true;
            }
            renderLayers(dst, l.children, f);
            return;
        }
        // A group that is only moved lands on whole pixels, as pictures do, so its picture is
        // copied rather than resampled.
        if (isMoveOnly(l, f.env.data())) {
            const double *env = f.env.data();
            const double tx = ev(l.translate[0], env) * f.W, ty = ev(l.translate[1], env) * f.H;
            if (std::isfinite(bx + tx) && std::isfinite(by + ty)) {
                bx = std::round(bx + tx) - tx;
                by = std::round(by + ty) - ty;
            }
        }
        // The group's picture is sampled only inside its box: its layers are drawn there alone
        // (with a margin for the sampling), and only that part is cleared afterwards.
        const double big = 1e7;
        const RasterBox groupBox = RasterBox{int(std::floor(std::max(-big, bx))) - 2,
                                             int(std::floor(std::max(-big, f.H - by - bh))) - 2,
                                             int(std::ceil(std::min(big, bx + bw))) + 2,
                                             int(std::ceil(std::min(big, f.H - by))) + 2}
                                       .intersected(RasterBox{0, 0, f.W, f.H});
        if (groupBox.isEmpty())
            return;
        if (drawSingleImage(dst, l, f, bx, by, bw, bh, groupBox))
            return;
        auto tmp = acquire(f.W, f.H);
        const RasterBox savedClip = f.clip;
        f.clip = groupBox;
        ++offscreenDepth;
        renderLayers(*tmp, l.children, f);
        --offscreenDepth;
        f.clip = savedClip;
        RasterDraw d;
        Homography fwd;
        if (prepare(l, f, bx, by, bw, bh, d, &fwd)) {
            d.content = RasterDraw::Content::Bitmap;
            d.bitmap = tmp.get();
            d.sx = 1; d.sy = 1; d.ox = bx; d.oy0 = f.H - by;
            drawWithEffects(dst, l, f, d, true);
        }
        release(std::move(tmp), groupBox);
    }

    // A group holding one picture that lands on whole pixels, without effects of its own, and
    // covers the group's box: the group's own picture would hold that picture's pixels alone, so
    // the group is drawn from the picture itself (the same samples; only at the frame's edges,
    // where the group's picture stops, may a pixel of the group's rim read its neighbour beyond).
    bool drawSingleImage(CompositionRasterBuffer &dst, const CompositionLayer &l, Frame &f, double bx, double by,
                         double bw, double bh, const RasterBox &groupBox)
    {
        if (l.children.size() != 1 || f.collect)
            return false;
        const CompositionLayer &c = l.children.front();
        const double *env = f.env.data();
        if (c.type != CompositionLayer::Type::Image || ev(c.visible, env) < 0.5 || !c.masks.empty() || c.hasShadow
            || c.hasBorder || !(ev(c.opacity, env) >= 1) || !(ev(c.blur, env) * f.H <= 0.3) || !isMoveOnly(c, env))
            return false;
        RasterDraw cd;
        if (!imageDraw(c, f, ev(c.frame[0], env) * f.W, ev(c.frame[1], env) * f.H, ev(c.frame[2], env) * f.W,
                       ev(c.frame[3], env) * f.H, cd))
            return false;
        // The picture is copied into the group's picture: a whole-pixel move, at its own size.
        const auto &m = cd.inverse.m;
        if (!cd.inverse.isAffine() || m[0] != 1 || m[1] != 0 || m[3] != 0 || m[4] != 1 || cd.sx != 1 || cd.sy != 1
            || !cd.bitmap)
            return false;
        const double offX = m[2] + cd.ox, offY = cd.oy0 - cd.frameHeight - m[5];
        const double ex0 = cd.cx0 - m[2], ex1 = cd.cx1 - m[2];
        const double ey0 = cd.frameHeight - (cd.cy1 - m[5]), ey1 = cd.frameHeight - (cd.cy0 - m[5]);
        auto integral = [](double v) { return std::fabs(v) < 1e7 && std::fabs(v - std::round(v)) < 1e-6; };
        if (!integral(offX) || !integral(offY) || !integral(ex0) || !integral(ex1) || !integral(ey0) || !integral(ey1))
            return false;
        const int kx = int(std::lround(offX)), ky = int(std::lround(offY));
        // Every pixel of the group's picture that its draw may read comes from the picture.
        const RasterBox have = RasterBox{int(std::lround(ex0)), int(std::lround(ey0)), int(std::lround(ex1)), int(std::lround(ey1))}
                                   .intersected(RasterBox{-kx, -ky, cd.bitmap->width - kx, cd.bitmap->height - ky});
        if (have.x0 > groupBox.x0 || have.y0 > groupBox.y0 || have.x1 < groupBox.x1 || have.y1 < groupBox.y1)
            return false;
        RasterDraw d;
        Homography fwd;
        if (!prepare(l, f, bx, by, bw, bh, d, &fwd))
            return true;
        d.content = RasterDraw::Content::Bitmap;
        d.bitmap = cd.bitmap;
        d.sx = 1; d.sy = 1; d.ox = bx + kx; d.oy0 = f.H - by + ky;
        drawWithEffects(dst, l, f, d, true);
        return true;
    }

    // True when the inputs draw the same still composition, "Time" (the first input) aside.
    // Pictures are not compared: inputs holding one never match.
    static bool sameStillInputs(const std::vector<InputState> &a, const std::vector<InputState> &b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            const InputState &x = a[i], &y = b[i];
            if (!x.picture.isNull() || !y.picture.isNull() || !x.list.empty() || !y.list.empty())
                return false;
            if (i == 0)
                continue;
            if (x.set != y.set || x.number != y.number || x.string != y.string || x.color != y.color || x.dict != y.dict)
                return false;
        }
        return true;
    }

    // Sets "Time" as a render would and gives the kept frame when it was drawn for the inputs
    // and size now in force; null otherwise.
    Picture keptStillFrame(const QSize &size, double time)
    {
        std::vector<InputState> now;
        {
            std::lock_guard<std::mutex> lock(inputMutex);
            inputs[0].set = true;
            inputs[0].number = std::isfinite(time) ? time : 0;
            now = inputs;
        }
        std::lock_guard<std::mutex> lock(stillMutex);
        if (still.picture.isNull() || still.size != size || !sameStillInputs(still.inputs, now))
            return Picture();
        return still.picture;
    }

    // Keeps the frame, unless a picture was among its inputs (never matched, and not to be
    // held alive here).
    void keepStillFrame(const QSize &size, std::vector<InputState> drawnWith, const Picture &picture)
    {
        const bool pictures = std::any_of(drawnWith.begin(), drawnWith.end(), [](const InputState &s) {
            return !s.picture.isNull() || !s.list.empty();
        });
        std::lock_guard<std::mutex> lock(stillMutex);
        still = pictures ? StillFrame{} : StillFrame{size, std::move(drawnWith), picture};
    }

    // Draws the frame into `out`; `used`, when given, receives the inputs it was drawn with.
    bool render(const QSize &size, double time, bool setTime, CompositionRasterBuffer &out,
                std::vector<InputState> *used = nullptr)
    {
        if (size.width() <= 0 || size.height() <= 0 || size.width() > kMaxSide || size.height() > kMaxSide
            || qint64(size.width()) * size.height() > kMaxPixels) {
            qWarning() << "composition render size refused:" << size.width() << "x" << size.height();
            return false;
        }
        if (!std::isfinite(time)) {
            qWarning() << "composition render at a time that is not a number; rendering at 0";
            time = 0;
        }
        std::vector<InputState> snapshot;
        {
            std::lock_guard<std::mutex> lock(inputMutex);
            if (setTime) {
                inputs[0].set = true;
                inputs[0].number = time;
            }
            snapshot = inputs;
        }
        std::lock_guard<std::mutex> lock(renderMutex);
        ++frame;
        Frame f;
        f.W = size.width();
        f.H = size.height();
        f.inputs = &snapshot;
        f.clip = RasterBox{0, 0, f.W, f.H};
        fillEnvironment(f, snapshot);
        f.env[size_t(c.timeSlot())] = snapshot[0].set ? snapshot[0].number : c.inputs()[0].defaultValue.toDouble();
        // Variables may read Time: evaluate them again with it in place.
        for (const Composition::Variable &v : c.variables())
            f.env[size_t(v.slot)] = v.value.evaluate(f.env.data());
        const auto &bg = c.background();
        // `out` may bring the pixels of a frame nobody holds any more: refilled, not reallocated.
        out.width = f.W;
        out.height = f.H;
        out.opaque = false;
        out.pixels.assign(size_t(f.W) * size_t(f.H), c.hasBackground() ? premultipliedColor(bg[0], bg[1], bg[2], bg[3]) : 0u);
        renderLayers(out, c.layers(), f);
        const QVariantMap idx = indexsOf(f);
        {
            std::lock_guard<std::mutex> ol(outputMutex);
            indexs = idx;
        }
        trimCaches();
        if (used)
            *used = std::move(snapshot);
        return true;
    }
};

// ---------------------------------------------------------------------------------------------

CompositionRenderer::CompositionRenderer(std::shared_ptr<const Composition> composition)
    : composition_(std::move(composition))
{
    if (!composition_) {
        // An empty composition renders transparent frames.
        QString err;
        composition_ = Composition::fromJson(
            R"({"format": "korvane-composition", "version": 1, "layers": []})", QString(), &err);
    }
    d_ = std::make_unique<Impl>(*composition_);
}

CompositionRenderer::~CompositionRenderer() = default;

std::shared_ptr<CompositionRenderer> CompositionRenderer::fromFile(const QString &path, QString *error)
{
    QString err;
    auto c = Composition::loadFromFile(path, &err);
    if (!c) {
        qWarning().noquote() << "composition not loaded:" << err;
        if (error) *error = err;
        return nullptr;
    }
    return std::make_shared<CompositionRenderer>(c);
}

bool CompositionRenderer::hasInput(const QString &name) const
{
    return composition_->inputIndex(name) >= 0;
}

bool CompositionRenderer::setInputValue(const QString &name, const QVariant &value)
{
    const int idx = composition_->inputIndex(name);
    if (idx < 0) {
        qWarning().noquote() << QStringLiteral("composition has no input \"%1\"").arg(name);
        return false;
    }
    const CompositionInput &decl = composition_->inputs()[size_t(idx)];
    InputState s;
    bool ok = true;
    if (value.isValid() && !value.isNull()) {
        s.set = true;
        switch (decl.type) {
        case Type::Number: case Type::Integer: case Type::Boolean:
            ok = numberFromVariant(value, &s.number);
            if (ok && decl.type == Type::Integer) s.number = std::trunc(s.number);
            if (ok && decl.type == Type::Boolean) s.number = s.number != 0 ? 1 : 0;
            break;
        case Type::String:
            ok = value.metaType() == QMetaType::fromType<QString>();
            s.string = value.toString();
            break;
        case Type::Color:
            if (value.metaType() == QMetaType::fromType<QColor>()) {
                ok = value.value<QColor>().isValid();
                s.color = colorOf(value.value<QColor>());
            } else if (value.metaType() == QMetaType::fromType<Color>()) {
                const Color k = value.value<Color>();
                s.color = {{k.red, k.green, k.blue, k.alpha}};
            } else {
                ok = false;
            }
            break;
        case Type::Image:
            s.picture = pictureFromVariant(value, &ok);
            s.set = ok && !s.picture.isNull();
            break;
        case Type::ImageList: {
            if (value.metaType() != QMetaType::fromType<QVariantList>()) { ok = false; break; }
            for (const QVariant &entry : value.toList()) {
                bool entryOk = true;
                Picture p;
                if (entry.metaType() == QMetaType::fromType<QVariantMap>()) {
                    p = pictureFromVariant(entry.toMap().value(QStringLiteral("Image")), &entryOk);
                } else {
                    entryOk = false;
                }
                if (!entryOk) { ok = false; break; }
                s.list.push_back(p);
            }
            break;
        }
        case Type::Dictionary:
            ok = value.metaType() == QMetaType::fromType<QVariantMap>();
            s.dict = value.toMap();
            break;
        }
    }
    if (!ok) {
        qWarning().noquote() << QStringLiteral("composition input \"%1\" refused a value of type %2")
                                    .arg(name, QString::fromLatin1(value.metaType().name()));
        return false;
    }
    std::lock_guard<std::mutex> lock(d_->inputMutex);
    d_->inputs[size_t(idx)] = std::move(s);
    return true;
}

bool CompositionRenderer::setNumber(const QString &name, double value) { return setInputValue(name, value); }
bool CompositionRenderer::setString(const QString &name, const QString &value) { return setInputValue(name, value); }
bool CompositionRenderer::setColor(const QString &name, const QColor &value) { return setInputValue(name, value); }
bool CompositionRenderer::setPicture(const QString &name, const Picture &picture)
{
    return setInputValue(name, picture.isNull() ? QVariant() : QVariant::fromValue(picture));
}
bool CompositionRenderer::setImage(const QString &name, const QImage &image)
{
    return setInputValue(name, image.isNull() ? QVariant() : QVariant::fromValue(image));
}
bool CompositionRenderer::setPictureList(const QString &name, const QList<Picture> &pictures)
{
    QVariantList list;
    for (const Picture &p : pictures) {
        QVariantMap entry;
        if (!p.isNull()) entry.insert(QStringLiteral("Image"), QVariant::fromValue(p));
        list.append(entry);
    }
    return setInputValue(name, list);
}
bool CompositionRenderer::clearInput(const QString &name) { return setInputValue(name, QVariant()); }

QVariant CompositionRenderer::inputValue(const QString &name) const
{
    const int idx = composition_->inputIndex(name);
    if (idx < 0)
        return QVariant();
    const CompositionInput &decl = composition_->inputs()[size_t(idx)];
    std::lock_guard<std::mutex> lock(d_->inputMutex);
    const InputState &s = d_->inputs[size_t(idx)];
    switch (decl.type) {
    case Type::Number: return s.set ? s.number : decl.defaultValue.toDouble();
    case Type::Integer: return s.set ? qlonglong(s.number) : decl.defaultValue.toLongLong();
    case Type::Boolean: return s.set ? s.number != 0 : decl.defaultValue.toBool();
    case Type::String: return s.set ? s.string : decl.defaultValue.toString();
    case Type::Color:
        return s.set ? QColor::fromRgbF(float(s.color[0]), float(s.color[1]), float(s.color[2]), float(s.color[3]))
                     : decl.defaultValue;
    case Type::Image: return s.set ? QVariant::fromValue(s.picture) : QVariant();
    case Type::ImageList: {
        QVariantList list;
        for (const Picture &p : s.list) {
            QVariantMap m;
            if (!p.isNull()) m.insert(QStringLiteral("Image"), QVariant::fromValue(p));
            list.append(m);
        }
        return list;
    }
    case Type::Dictionary: {
        QVariantMap m = decl.defaultValue.toMap();
        if (s.set)
            for (auto it = s.dict.begin(); it != s.dict.end(); ++it) m.insert(it.key(), it.value());
        return m;
    }
    }
    return QVariant();
}

namespace {

const size_t kFramesKept = 3;

// A picture of the frame's pixels, which it keeps alive; the renderer keeps them too, to draw into
// again once no picture holds them.
Picture framePicture(CompositionRasterBuffer &out, std::mutex &mutex,
                     std::vector<std::shared_ptr<std::vector<uint32_t>>> &frames)
{
    const int w = out.width, h = out.height;
    auto owner = std::make_shared<std::vector<uint32_t>>(std::move(out.pixels));
    {
        std::lock_guard<std::mutex> lock(mutex);
        frames.push_back(owner);
        if (frames.size() > kFramesKept) frames.erase(frames.begin());
    }
    return Picture::fromPixels(std::shared_ptr<const void>(owner, owner->data()),
                               reinterpret_cast<const uchar *>(owner->data()), w, h, qsizetype(w) * 4,
                               PixelLayout::RGBA, AlphaMode::Premultiplied);
}

// Pixels of an earlier frame that no picture holds any more (empty when there is none).
std::vector<uint32_t> freeFrame(std::mutex &mutex, std::vector<std::shared_ptr<std::vector<uint32_t>>> &frames)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        if (it->use_count() == 1) {
            std::vector<uint32_t> pixels = std::move(**it);
            frames.erase(it);
            return pixels;
        }
    }
    return {};
}

} // namespace

Picture CompositionRenderer::renderPicture(const QSize &size, double time)
{
    const bool still = !composition_->changesWithTime();
    if (still) {
        if (Picture kept = d_->keptStillFrame(size, time); !kept.isNull())
            return kept;
    }
    CompositionRasterBuffer out;
    out.pixels = freeFrame(d_->framesMutex, d_->frames);
    std::vector<InputState> used;
    if (!d_->render(size, time, true, out, still ? &used : nullptr))
        return Picture();
    Picture picture = framePicture(out, d_->framesMutex, d_->frames);
    if (still)
        d_->keepStillFrame(size, std::move(used), picture);
    return picture;
}

Picture CompositionRenderer::renderPicture(const QSize &size)
{
    CompositionRasterBuffer out;
    out.pixels = freeFrame(d_->framesMutex, d_->frames);
    if (!d_->render(size, 0, false, out))
        return Picture();
    return framePicture(out, d_->framesMutex, d_->frames);
}

QImage CompositionRenderer::renderImage(const QSize &size, double time)
{
    CompositionRasterBuffer out;
    if (!d_->render(size, time, true, out))
        return QImage();
    QImage img(out.width, out.height, QImage::Format_RGBA8888_Premultiplied);
    for (int j = 0; j < out.height; ++j)
        std::memcpy(img.scanLine(j), out.row(j), size_t(out.width) * 4);
    return img;
}

QVariant CompositionRenderer::outputValue(const QString &name) const
{
    if (name != QLatin1String("Indexs"))
        return QVariant();
    std::lock_guard<std::mutex> lock(d_->outputMutex);
    return d_->indexs;
}

QVariantMap CompositionRenderer::evaluateOutputs(double time)
{
    if (!std::isfinite(time))
        time = 0;
    std::vector<InputState> snapshot;
    {
        std::lock_guard<std::mutex> lock(d_->inputMutex);
        d_->inputs[0].set = true;
        d_->inputs[0].number = time;
        snapshot = d_->inputs;
    }
    Impl::Frame f;
    f.W = 100;
    f.H = 75;
    f.inputs = &snapshot;
    d_->fillEnvironment(f, snapshot);
    f.env[size_t(composition_->timeSlot())] = time;
    for (const Composition::Variable &v : composition_->variables())
        f.env[size_t(v.slot)] = v.value.evaluate(f.env.data());
    const QVariantMap idx = d_->indexsOf(f);
    std::lock_guard<std::mutex> lock(d_->outputMutex);
    d_->indexs = idx;
    return idx;
}

int CompositionRenderer::cachedPictureCount() const
{
    std::lock_guard<std::mutex> lock(d_->renderMutex);
    return int(d_->pictureCache.size());
}

qint64 CompositionRenderer::cachedBytes() const
{
    std::lock_guard<std::mutex> lock(d_->renderMutex);
    qint64 bytes = 0;
    for (const PictureEntry &e : d_->pictureCache) bytes += qint64(e.buffer.pixels.size()) * 4;
    return bytes;
}

void CompositionRenderer::dropCaches()
{
    std::lock_guard<std::mutex> lock(d_->renderMutex);
    d_->pictureCache.clear();
    d_->textCache.clear();
    d_->titleCache.clear();
    d_->layerCache.clear();
    d_->filePictures.clear();
    d_->pool.clear();
    d_->spare.clear();
    std::lock_guard<std::mutex> frameLock(d_->framesMutex);
    d_->frames.clear();
    std::lock_guard<std::mutex> stillLock(d_->stillMutex);
    d_->still = {};
}

void CompositionRenderer::takeMemoryOf(CompositionRenderer &previous)
{
    if (&previous == this)
        return;
    // One lock at a time, so two renderers handing memory to each other cannot deadlock.
    std::vector<std::vector<uint32_t>> pixels;
    {
        std::lock_guard<std::mutex> lock(previous.d_->renderMutex);
        pixels = std::move(previous.d_->spare);
        previous.d_->spare.clear();
        for (PictureEntry &e : previous.d_->pictureCache) pixels.push_back(std::move(e.buffer.pixels));
        previous.d_->pictureCache.clear();
    }
    std::vector<std::shared_ptr<std::vector<uint32_t>>> frames;
    {
        std::lock_guard<std::mutex> lock(previous.d_->framesMutex);
        frames = std::move(previous.d_->frames);
        previous.d_->frames.clear();
    }
    {
        std::lock_guard<std::mutex> lock(d_->renderMutex);
        for (std::vector<uint32_t> &p : pixels) d_->keepSpare(std::move(p));
    }
    std::lock_guard<std::mutex> lock(d_->framesMutex);
    for (auto &f : frames)
        if (d_->frames.size() < kFramesKept) d_->frames.push_back(std::move(f));
}

QPointF CompositionRenderer::titleCentre(const QSizeF &frameSize, const QSizeF &textSize, double x, double y)
{
    return kv::titleCentre(frameSize, textSize, x, y);
}

} // namespace kv
