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
    : m_buffer(buffer), m_target(target), m_destrect(dest), m_lastcopy(TickCount())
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
    if (!part.isEmpty())
        m_target->drawImage(m_destrect.topLeft() + (part.topLeft() - source.topLeft()), image, part);
    m_lastcopy = TickCount();
    return true;
}

CCanvasView::CCanvasView(QWidget* parent, const QRect& area, PaintFn paint) : QWidget(parent), m_paint(std::move(paint))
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

CCanvasWriter::CCanvasWriter(QPainter& p, const QRect& clip) : m_p(p)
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
    // Far beyond any canvas; clamping keeps the width and height in range.
    constexpr int64_t kFar = int64_t(1) << 24;
    l = std::clamp(l, -kFar, kFar);
    r = std::clamp(r, -kFar, kFar);
    t = std::clamp(t, -kFar, kFar);
    b = std::clamp(b, -kFar, kFar);
    if (r <= l || b <= t) return;
    const QRect box(int(l), int(t), int(r - l), int(b - t));
    if (!m_bits) {
        m_p.fillRect(box, colour);
        return;
    }
    const QRect area = box.translated(m_offset) & m_bounds;
    if (area.isEmpty()) return;
    const uint32_t pixel = colour.rgb();  // opaque
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(m_bits + y * m_stride);
        std::fill(line + area.left(), line + area.right() + 1, pixel);
    }
}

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
            const uint32_t alpha = s >> 24;
            if (alpha == 0) continue;
            if (alpha == 255) {
                dst[x] = s;
                continue;
            }
            // Source over, premultiplied: s + d * (255 - alpha) / 255, per
            // channel, rounded as Qt's own blending rounds.
            const uint32_t ia = 255 - alpha;
            uint32_t d = dst[x];
            uint32_t rb = (d & 0xff00ffu) * ia;
            rb = ((rb + ((rb >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
            uint32_t ag = ((d >> 8) & 0xff00ffu) * ia;
            ag = (ag + ((ag >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
            dst[x] = s + (ag | rb);
        }
    }
}

CTextWriter::CTextWriter(QPainter& p) : m_p(p), m_ascent(p.fontMetrics().ascent()) {}

void CTextWriter::At(int x, int y, const QString& text) { m_p.drawText(QPoint(x, y + m_ascent), text); }

CNumberLabels::CNumberLabels(const QFont& font, const QColor& ink) : m_font(font), m_ink(ink)
{
    // Metrics of the canvases' own kind of device, not of the screen.
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    m_ascent = QFontMetrics(m_font, &device).ascent();
}

const CNumberLabels::Sprite& CNumberLabels::Get(int64_t value)
{
    auto it = m_cache.constFind(value);
    if (it != m_cache.constEnd()) return *it;
    // Delays take many values over a long run; start again rather than grow.
    if (m_cache.size() >= 4096) m_cache.clear();

    const QString text = QString::number(value);
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Glyphs of an antialiased font may reach a pixel beyond their box.
    const QRect bounds = QFontMetrics(m_font, &device).boundingRect(text).adjusted(-2, -2, 2, 2);
    Sprite sprite;
    sprite.image = QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    sprite.image.fill(Qt::transparent);
    {
        QPainter p(&sprite.image);
        p.setFont(m_font);
        p.setPen(m_ink);
        p.drawText(QPoint(-bounds.left(), -bounds.top()), text);
    }
    // Only the inked pixels are worth copying at every paint.
    QRect inked;
    for (int y = 0; y < sprite.image.height(); ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(sprite.image.constScanLine(y));
        for (int x = 0; x < sprite.image.width(); ++x)
            if (line[x] >> 24) inked |= QRect(x, y, 1, 1);
    }
    if (inked.isEmpty()) inked = QRect(0, 0, 1, 1);
    sprite.image = sprite.image.copy(inked);
    sprite.offset = QPoint(bounds.left(), bounds.top() + m_ascent) + inked.topLeft();
    return *m_cache.insert(value, std::move(sprite));
}

void CNumberLabels::Draw(CCanvasWriter& w, int x, int y, int64_t value)
{
    const Sprite& sprite = Get(value);
    w.Blend(sprite.image, QPoint(x, y) + sprite.offset);
}

}  // namespace tarnodraw
