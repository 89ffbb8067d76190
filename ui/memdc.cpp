#include "memdc.h"

#include <QFrame>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "messagebox.h"

namespace {

int64_t g_pixelLimit = int64_t(1) << 28;
constexpr int kMaxSide = 32767;

uint32_t SteadyTicks()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

CMemDC::TickSource g_tickSource = &SteadyTicks;

QWidget* WindowOf(QPainter* target)
{
    QPaintDevice* device = target ? target->device() : nullptr;
    if (device && device->devType() == QInternal::Widget) return static_cast<QWidget*>(device)->window();
    return nullptr;
}

}  // namespace

CBackgroundBitmap::~CBackgroundBitmap() = default;

void CBackgroundBitmap::SetPixelLimit(int64_t pixels) { g_pixelLimit = pixels; }
int64_t CBackgroundBitmap::PixelLimit() { return g_pixelLimit; }

bool CBackgroundBitmap::Acquire(QPainter* target, const QRect& rect)
{
    if (m_bitmap && m_rect != rect) Release();
    if (m_bitmap) return true;
    if (m_disabled) return false;

    m_rect = rect;
    // An empty canvas still gets a bitmap, a 1 x 1 placeholder: having
    // nothing to show is no failure.
    const bool empty = rect.width() <= 0 || rect.height() <= 0;
    const int width = empty ? 1 : rect.width();
    const int height = empty ? 1 : rect.height();
    std::unique_ptr<QImage> image;
    if (width <= kMaxSide && height <= kMaxSide && int64_t(width) * height <= g_pixelLimit) {
        image = std::make_unique<QImage>(width, height, QImage::Format_RGB32);
        if (image->isNull()) image.reset();
    }
    if (!image) {
        m_disabled = true;
        // Shown once the paint is over: a modal box inside a paint handler
        // would paint the windows again while this one is half done.
        QPointer<QWidget> owner = WindowOf(target);
        QTimer::singleShot(0, [owner] {
            ShowMessage(owner.data(),
                        QStringLiteral("Cannot allocate background bitmap for screen buffering. Perhaps your system "
                                       "has not much memory. Screen buffering will be turned off"));
        });
        return false;
    }
    // A new canvas starts black rather than with whatever the memory held.
    image->fill(Qt::black);
    m_bitmap = std::move(image);
    return true;
}

void CBackgroundBitmap::Release()
{
    m_bitmap.reset();
    m_rect = QRect();
}

void CMemDC::SetTickSource(TickSource source) { g_tickSource = source ? source : &SteadyTicks; }
uint32_t CMemDC::TickCount() { return g_tickSource(); }

CMemDC::CMemDC(QPainter* target, const QRect& canvas, const QRect& dest, CBackgroundBitmap* buffer)
    : m_buffer(buffer),
      m_target(target),
      m_destrect(dest),
      m_lastcopy(TickCount())
{
    const QPaintDevice* device = target->device();
    m_buffered = !(device && device->devType() == QInternal::Printer);
    if (!m_buffered) return;
    if (m_destrect.isEmpty()) m_destrect = canvas;
    if (m_buffer->Acquire(target, canvas)) {
        begin(m_buffer->GetBitmap());
        // Canvas coordinates: the canvas's top-left corner is the bitmap's
        // first pixel.
        translate(-canvas.left(), -canvas.top());
    } else {
        m_destrect = QRect();
        m_buffered = false;
    }
}

CMemDC::~CMemDC()
{
    if (isActive()) end();
}

bool CMemDC::Flush(uint32_t minInterval, int sx, int sy)
{
    // Unsigned subtraction keeps the elapsed time right across a wrap.
    if (minInterval != 0 && static_cast<uint32_t>(TickCount() - m_lastcopy) <= minInterval) return false;
    if (!m_buffered) return false;

    const QImage& image = *m_buffer->GetBitmap();
    const QPoint origin = m_buffer->Rect().topLeft();
    const QRect source(sx - origin.x(), sy - origin.y(), m_destrect.width(), m_destrect.height());
    const QRect part = source & image.rect();
    // Where the block reaches beyond the canvas (few rows, say), the area
    // shows black, the displays' own background.
    if (part != source) m_target->fillRect(m_destrect, Qt::black);
    if (!part.isEmpty()) m_target->drawImage(m_destrect.topLeft() + (part.topLeft() - source.topLeft()), image, part);
    m_lastcopy = TickCount();
    return true;
}

CCanvasView::CCanvasView(QWidget* parent, const QRect& area, PaintFn paint)
    : QWidget(parent),
      m_paint(std::move(paint))
{
    setGeometry(area);
    // The picture covers the whole area, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CCanvasView::RepaintNow(bool erase)
{
    m_erase = m_erase || erase;
    repaint();
}

void CCanvasView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_erase) {
        p.fillRect(rect(), palette().window());
        m_erase = false;
    }
    m_paint(p);
}

namespace tarnodraw {

void SetupScrollBar(QScrollBar* bar)
{
    bar->setSingleStep(1);
    bar->setPageStep(40);
    bar->setTracking(true);
    // Jumping to either end is no scroll command of these displays.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar](int action) {
        if (action == QAbstractSlider::SliderToMinimum || action == QAbstractSlider::SliderToMaximum)
            bar->setSliderPosition(bar->value());
    });
}

void SetScrollRange(QScrollBar* bar, int rangeEnd)
{
    bar->setRange(0, std::max(0, rangeEnd - 39));
    bar->setValue(0);
}

QFrame* AddDisplayFrame(QWidget* owner, const QRect& frame)
{
    auto* marker = new QFrame(owner);
    marker->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    marker->setGeometry(frame);
    return marker;
}

QScrollBar* AddDisplayScrollBar(QWidget* owner, Qt::Orientation orientation, const QRect& geometry)
{
    auto* bar = new QScrollBar(orientation, owner);
    bar->setGeometry(geometry);
    SetupScrollBar(bar);
    return bar;
}

void ResetScrollBars(QScrollBar* vbar, QScrollBar* hbar, const QRect& canvas, const QRect& area, int& vrangeend,
                     int& hrangeend)
{
    vrangeend = std::max(0, canvas.height() - area.height() + 38);
    hrangeend = std::max(0, canvas.width() - area.width() + 38);
    const QSignalBlocker blockv(vbar);
    const QSignalBlocker blockh(hbar);
    SetScrollRange(vbar, vrangeend);
    SetScrollRange(hbar, hrangeend);
}

QColor FromColourValue(uint32_t value) { return QColor(value & 0xFFu, (value >> 8) & 0xFFu, (value >> 16) & 0xFFu); }

QFont DisplayFont() { return QFont(QStringLiteral("Arial"), 7); }

namespace {

// Far beyond any canvas; clamping keeps the width and height in range.
// False when nothing of the box is left.
bool ClampToCanvasRange(int64_t& l, int64_t& t, int64_t& r, int64_t& b)
{
    constexpr int64_t kFar = int64_t(1) << 24;
    l = std::clamp(l, -kFar, kFar);
    r = std::clamp(r, -kFar, kFar);
    t = std::clamp(t, -kFar, kFar);
    b = std::clamp(b, -kFar, kFar);
    return r > l && b > t;
}

}  // namespace

CCanvasWriter::CCanvasWriter(QPainter& p, const QRect& clip)
    : m_p(p)
{
    QPaintDevice* device = p.device();
    if (!device || device->devType() != QInternal::Image || p.hasClipping()) {
        if (!clip.isNull()) p.setClipRect(clip, Qt::IntersectClip);
        return;
    }
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied) return;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy())) return;
    m_offset = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    m_bits = image->bits();
    m_stride = image->bytesPerLine();
    m_bounds = image->rect();
    if (!clip.isNull()) m_bounds &= clip.translated(m_offset);
}

void CCanvasWriter::Box(int64_t l, int64_t t, int64_t r, int64_t b, const QColor& colour)
{
    if (m_bits) {
        Fill(l, t, r, b, colour.rgb());
        return;
    }
    if (!ClampToCanvasRange(l, t, r, b)) return;
    m_p.fillRect(QRect(int(l), int(t), int(r - l), int(b - t)), colour);
}

void CCanvasWriter::Fill(int64_t l, int64_t t, int64_t r, int64_t b, uint32_t rgb)
{
    if (!ClampToCanvasRange(l, t, r, b)) return;
    if (!m_bits) {
        m_p.fillRect(QRect(int(l), int(t), int(r - l), int(b - t)), QColor::fromRgb(rgb));
        return;
    }
    // A paint draws thousands of boxes a few pixels wide: plain integers
    // rather than rectangles, and the rows filled by a simple loop.
    const int left = std::max(int(l) + m_offset.x(), m_bounds.left());
    const int right = std::min(int(r) + m_offset.x(), m_bounds.right() + 1);
    const int top = std::max(int(t) + m_offset.y(), m_bounds.top());
    const int bottom = std::min(int(b) + m_offset.y(), m_bounds.bottom() + 1);
    if (left >= right || top >= bottom) return;
    const uint32_t pixel = rgb | 0xff000000u;  // opaque
    uchar* row = m_bits + top * m_stride + ptrdiff_t(left) * 4;
    const int width = right - left;
    if (width <= 2) {
        // Most boxes of a dense plot are a pixel or two wide and tall.
        for (int y = top; y < bottom; ++y, row += m_stride) {
            auto* line = reinterpret_cast<uint32_t*>(row);
            line[0] = pixel;
            line[width - 1] = pixel;
        }
        return;
    }
    for (int y = top; y < bottom; ++y, row += m_stride) std::fill_n(reinterpret_cast<uint32_t*>(row), width, pixel);
}

namespace {

// Source over, premultiplied: s + d * (255 - alpha) / 255, per channel,
// rounded as Qt's own blending rounds. An opaque s comes out as s itself.
inline uint32_t Over(uint32_t s, uint32_t d)
{
    const uint32_t ia = 255 - (s >> 24);
    uint32_t rb = (d & 0xff00ffu) * ia;
    rb = ((rb + ((rb >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    uint32_t ag = ((d >> 8) & 0xff00ffu) * ia;
    ag = (ag + ((ag >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return s + (ag | rb);
}

}  // namespace

void CCanvasWriter::Blend(const QImage& image, QPoint at)
{
    if (!m_bits || image.format() != QImage::Format_ARGB32_Premultiplied) {
        m_p.drawImage(at, image);
        return;
    }
    const QRect area = QRect(at + m_offset, image.size()) & m_bounds;
    if (area.isEmpty()) return;
    const QPoint from = area.topLeft() - (at + m_offset);
    for (int y = 0; y < area.height(); ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(image.constScanLine(from.y() + y)) + from.x();
        auto* dst = reinterpret_cast<uint32_t*>(m_bits + (area.top() + y) * m_stride) + area.left();
        for (int x = 0; x < area.width(); ++x) {
            const uint32_t s = src[x];
            if (s >> 24) dst[x] = Over(s, dst[x]);
        }
    }
}

CCanvasWriter::Sprite CCanvasWriter::SpriteOf(const QImage& premultiplied)
{
    Sprite out;
    out.image = premultiplied;
    out.width = premultiplied.width();
    out.height = premultiplied.height();
    out.stride = (out.width + 3) & ~3;
    out.pixels.assign(size_t(out.stride) * size_t(out.height), 0u);
    if (premultiplied.format() != QImage::Format_ARGB32_Premultiplied) return out;
    for (int y = 0; y < out.height; ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(premultiplied.constScanLine(y));
        std::copy(line, line + out.width, out.pixels.begin() + ptrdiff_t(y) * out.stride);
    }
    return out;
}

namespace {

// Over for n pixels. A transparent source pixel (0, premultiplied) leaves
// its destination as it is, so padding may be blended too.
inline void OverRow(uint32_t* dst, const uint32_t* src, int n)
{
    int x = 0;
#if defined(__SSE2__)
    // The scalar steps per 16-bit channel lane: no product or sum there
    // exceeds 16 bits, so the lanes compute exactly what the scalar does.
    const __m128i mask = _mm_set1_epi32(0x00ff00ff);
    const __m128i all = _mm_set1_epi32(255);
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xff00));
    for (; x + 4 <= n; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
        const __m128i ia = _mm_sub_epi32(all, _mm_srli_epi32(s, 24));
        const __m128i ia16 = _mm_or_si128(ia, _mm_slli_epi32(ia, 16));
        __m128i rb = _mm_mullo_epi16(_mm_and_si128(d, mask), ia16);
        rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
        __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(d, 8), ia16);
        ag = _mm_and_si128(_mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half), high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_add_epi32(s, _mm_or_si128(ag, rb)));
    }
#endif
    for (; x < n; ++x) dst[x] = Over(src[x], dst[x]);
}

}  // namespace

void CCanvasWriter::Blend(const Sprite& sprite, QPoint at)
{
    if (!m_bits || sprite.image.format() != QImage::Format_ARGB32_Premultiplied) {
        m_p.drawImage(at, sprite.image);
        return;
    }
    const int x0 = at.x() + m_offset.x();
    const int y0 = at.y() + m_offset.y();
    const int right = m_bounds.right() + 1;
    const int begin = std::max(x0, m_bounds.left());
    const int end = std::min(x0 + sprite.width, right);
    const int top = std::max(y0, m_bounds.top());
    const int bottom = std::min(y0 + sprite.height, m_bounds.bottom() + 1);
    if (begin >= end || top >= bottom) return;
    // The padding can be blended along wherever the canvas reaches that far.
    const int n = begin == x0 && x0 + sprite.stride <= right ? sprite.stride : end - begin;
    const uint32_t* src = sprite.pixels.data() + ptrdiff_t(top - y0) * sprite.stride + (begin - x0);
    uchar* row = m_bits + top * m_stride;
    for (int y = top; y < bottom; ++y, row += m_stride, src += sprite.stride)
        OverRow(reinterpret_cast<uint32_t*>(row) + begin, src, n);
}

CTextWriter::CTextWriter(QPainter& p)
    : m_p(p),
      m_ascent(p.fontMetrics().ascent())
{}

void CTextWriter::At(int x, int y, const QString& text) { m_p.drawText(QPoint(x, y + m_ascent), text); }

CNumberLabels::CNumberLabels(const QFont& font, const QColor& ink)
    : m_font(font),
      m_ink(ink)
{
    // Metrics of the canvases' own kind of device, not of the screen.
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    m_ascent = QFontMetrics(m_font, &device).ascent();
}

const CNumberLabels::Sprite& CNumberLabels::Make(int64_t value)
{
    auto it = m_cache.find(value);
    if (it != m_cache.end()) return it->second;
    // Delays take many values over a long run; start again rather than grow.
    if (m_cache.size() >= 4096) {
        m_cache.clear();
        std::fill(m_small.begin(), m_small.end(), nullptr);
    }

    const QString text = QString::number(value);
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Glyphs of an antialiased font may reach a pixel beyond their box.
    const QRect bounds = QFontMetrics(m_font, &device).boundingRect(text).adjusted(-2, -2, 2, 2);
    QImage image(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setFont(m_font);
        p.setPen(m_ink);
        p.drawText(QPoint(-bounds.left(), -bounds.top()), text);
    }
    // Only the inked pixels are worth copying at every paint.
    QRect inked;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] >> 24) inked |= QRect(x, y, 1, 1);
    }
    if (inked.isEmpty()) inked = QRect(0, 0, 1, 1);
    Sprite sprite;
    sprite.image = CCanvasWriter::SpriteOf(image.copy(inked));
    sprite.offset = QPoint(bounds.left(), bounds.top() + m_ascent) + inked.topLeft();
    const Sprite& made = m_cache.emplace(value, std::move(sprite)).first->second;
    if (value >= 0 && value < kSmall) m_small[value] = &made;
    return made;
}

void CNumberLabels::Draw(CCanvasWriter& w, int x, int y, int64_t value)
{
    const Sprite& sprite = Get(value);
    w.Blend(sprite.image, QPoint(x, y) + sprite.offset);
}

}  // namespace tarnodraw
