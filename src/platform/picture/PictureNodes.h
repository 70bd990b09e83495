// Internal: the recipe nodes behind kv::Picture and their evaluation.
//
// Evaluation works on bands of rows in float premultiplied RGBA (v4f per pixel). Buffers of
// this file keep rows bottom row first (index = y - rect.y), so they need no row mapping;
// only raster sources and final outputs meet raster rows, through kv::rasterRow().
//
// Chains whose every node can work on 8-bit pixels (axis-aligned rasters, constant colours,
// whole-pixel crops, laying over one colour, luminance sharpening) are evaluated on premultiplied
// RGBA8 instead (renderBytes()), which gives the same bytes as the float evaluation followed by
// rounding, to within one unit where an intermediate value is rounded.
//
// A render first calls prepare() on the root for the whole requested rectangle: nodes whose
// kernels are large (Gaussian blurs) compute their result for the region they will be asked
// for and keep it in the EvalContext. Then the rectangle is cut into bands that threads render
// independently with render(); render() must be thread-safe and must fill the whole rect.
#pragma once

#include "platform/picture/PictureTypes.h"

#include <QRectF>
#include <QTransform>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace kv::picture_detail {

typedef float v4f __attribute__((vector_size(16)));

inline v4f splat(float f) { return v4f{f, f, f, f}; }

struct EvalContext;

// A float buffer view: pixel (x, y) of `rect` at px[(y - rect.y) * stride + (x - rect.x)].
struct View {
    PixelRect rect;
    v4f *px = nullptr;
    std::ptrdiff_t stride = 0;

    v4f *row(int y) const { return px + std::ptrdiff_t(y - rect.y) * stride; }
    v4f *at(int x, int y) const { return row(y) + (x - rect.x); }
    View sub(const PixelRect &r) const { return View{r, at(r.x, r.y), stride}; }
    void fill(v4f value) const;
    void clear() const { fill(splat(0)); }
};

// A premultiplied RGBA8 view: pixel (x, y) of `rect` at row(y) + 4 * (x - rect.x). Rows go up
// by `stride` bytes, which is negative over a raster (whose rows are top row first).
struct ByteView {
    PixelRect rect;
    uchar *px = nullptr;
    std::ptrdiff_t stride = 0;

    uchar *row(int y) const { return px + std::ptrdiff_t(y - rect.y) * stride; }
    uchar *at(int x, int y) const { return row(y) + 4 * std::ptrdiff_t(x - rect.x); }
    ByteView sub(const PixelRect &r) const { return ByteView{r, at(r.x, r.y), stride}; }
    void fill(const uchar rgba[4]) const;
    void clear() const;
};

// An owned float buffer, not initialised. Memory comes from a small per-thread pool so that
// band buffers are reused between bands and frames instead of being mapped and zeroed anew.
struct Buffer {
    PixelRect rect;

    explicit Buffer(const PixelRect &r = PixelRect());
    ~Buffer();
    Buffer(Buffer &&other) noexcept;
    Buffer &operator=(Buffer &&other) noexcept;
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;

    v4f *data() const { return px_; }
    std::size_t size() const { return std::size_t(rect.isEmpty() ? 0 : rect.width) * std::size_t(rect.isEmpty() ? 0 : rect.height); }
    View view() const { return View{rect, px_, rect.width}; }

private:
    v4f *px_ = nullptr;
    std::size_t capacity_ = 0;
};

enum class NodeKind {
    Raster, Constant, Crop, Transform, Composite, ColorMatrix, Blur, Sharpen, Pixellate,
    LineScreen, SpotLight, Empty, Clamp,
};

class Node : public std::enable_shared_from_this<Node> {
public:
    explicit Node(NodeKind kind, const QRectF &extent) : kind(kind), extent(extent) {}
    virtual ~Node();

    const NodeKind kind;
    const QRectF extent;

    // Asks the children for what render(r) will need; big kernels compute their result here.
    virtual void prepare(const PixelRect &r, EvalContext &ctx) const;
    // Fills out (exactly out.rect) with this picture's pixels.
    virtual void render(const View &out, EvalContext &ctx) const = 0;
    // True when renderBytes() can evaluate this picture (and so all it depends on) on bytes.
    virtual bool rendersBytes() const { return false; }
    // Fills out (exactly out.rect) with this picture's premultiplied RGBA8 pixels; called only
    // when rendersBytes() is true. Must be thread-safe like render().
    virtual void renderBytes(const ByteView &out, EvalContext &ctx) const;
    // True when renderBytes() may leave colour above alpha (bad premultiplied sources passed
    // through as they are, as the float path keeps them until its final rounding).
    virtual bool bytesMayExceedAlpha() const { return false; }
    // Children (for prepare's default and for transform pushing).
    virtual std::vector<std::shared_ptr<const Node>> children() const { return {}; }

    // The pixel rectangle this node can be non-transparent in.
    PixelRect pixelBounds() const { return PixelRect::enclosing(extent); }
};

using NodePtr = std::shared_ptr<const Node>;

// Renders `node` into out: zero outside the node's pixel bounds, node->render inside.
void renderInto(const NodePtr &node, const View &out, EvalContext &ctx);
// The same on bytes (node->rendersBytes() must be true).
void renderBytesInto(const NodePtr &node, const ByteView &out, EvalContext &ctx);
// Cuts colour above alpha down to alpha (the final step of a byte render whose root says
// bytesMayExceedAlpha(); the float path's storeRGBA8 does the same).
void clampColorToAlpha(const ByteView &view);
// Calls node->prepare for r clipped to the node's bounds (nothing when empty).
void prepareNode(const NodePtr &node, const PixelRect &r, EvalContext &ctx);

// Results that big-kernel nodes compute in prepare().
struct CachedResult {
    Buffer output;   // the node's output over output.rect

};

struct EvalContext {
    std::mutex mutex;
    std::map<const Node *, std::shared_ptr<CachedResult>> cache;

    std::shared_ptr<CachedResult> find(const Node *node);
    void store(const Node *node, std::shared_ptr<CachedResult> result);
};

// Renders the whole of r of `node` into a new buffer using the thread pool (bands in
// parallel). Used by prepare() of big-kernel nodes and by the top-level render.
void renderParallel(const NodePtr &node, const View &out, EvalContext &ctx);

// --- colour matrices ---------------------------------------------------------------------

// An affine map of straight (unpremultiplied) colour: rgb' = M * rgb + bias, alpha kept.
struct ColorMatrix {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float bias[3] = {0, 0, 0};

    static ColorMatrix identity() { return ColorMatrix(); }
    bool isIdentity() const;
    // this after first: (this ∘ first)(c) = this(first(c)).
    ColorMatrix after(const ColorMatrix &first) const;
};

// --- node constructors (each simplifies where it can) --------------------------------------

struct RasterSource {
    std::shared_ptr<const void> owner;
    const uchar *pixels = nullptr;
    int width = 0, height = 0;
    std::ptrdiff_t bytesPerRow = 0;
    PixelLayout layout = PixelLayout::RGBA;
    AlphaMode alpha = AlphaMode::Straight;
};

NodePtr makeRaster(const RasterSource &source);
NodePtr makeConstant(const Color &color);
NodePtr makeEmpty(const QRectF &extent);
NodePtr makeTransform(const NodePtr &child, const QTransform &t);
NodePtr makeCrop(const NodePtr &child, const QRectF &rect);
NodePtr makeClamp(const NodePtr &child);
enum class CompositeMode { SourceOver, SourceIn, DestinationOut };
NodePtr makeComposite(CompositeMode mode, const NodePtr &source, const NodePtr &background);
NodePtr makeColorMatrix(const NodePtr &child, const ColorMatrix &matrix);
enum class BlurMode { Blur, Gloom, Bloom };
NodePtr makeBlur(const NodePtr &child, double sigma, BlurMode mode, double intensity);
NodePtr makeSharpenLuminance(const NodePtr &child, double sharpness, double radius);
NodePtr makeHexagonalPixellate(const NodePtr &child, double cx, double cy, double scale);
NodePtr makeLineScreen(const NodePtr &child, double cx, double cy, double angle, double width,
                       double sharpness);
NodePtr makeSpotLight(const NodePtr &child, const double lightPosition[3],
                      const double pointsAt[3], double brightness, double concentration,
                      const Color &color);

// A blur or sharpen node moved by a pure translation (the translation applied to its input);
// nullptr for other kinds.
NodePtr translateKernelNode(const NodePtr &node, const QTransform &t);

// Colour matrices of the colour filters.
ColorMatrix colorControlsMatrix(double saturation, double brightness, double contrast);
ColorMatrix hueAdjustMatrix(double angle);
ColorMatrix exposureMatrix(double ev);
ColorMatrix invertMatrix();
ColorMatrix monochromeMatrix(const Color &color, double intensity);
ColorMatrix sepiaMatrix(double intensity);

// Samples `src` (bilinear, edge pixels repeated) through `inv`, which maps output points to
// points relative to src's origin, into out.
void sampleFloat(const Buffer &src, const QTransform &inv, const View &out);

// Converts a float band to premultiplied RGBA8 rows (dst row 0 = top row of the view).
void storeRGBA8(const View &src, uchar *dst, std::ptrdiff_t bytesPerRow);

} // namespace kv::picture_detail
