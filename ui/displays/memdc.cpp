#include "ui/displays/memdc.h"

#include <QFrame>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "pictures/picture.h"
#include "ui/common/messagebox.h"

namespace {

int64_t g_pixelLimit = pictures::Canvas::kMaxPixels;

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
    // nothing to show is no failure. A new canvas starts black.
    const bool empty = rect.width() <= 0 || rect.height() <= 0;
    const int width = empty ? 1 : rect.width();
    const int height = empty ? 1 : rect.height();
    if (int64_t(width) * height > g_pixelLimit || !m_canvas.Make(width, height)) {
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
    m_canvas.SetOrigin(rect.left(), rect.top());
    m_bitmap = std::make_unique<QImage>(tarnodraw::ImageOf(m_canvas));
    return true;
}

pictures::Canvas* CBackgroundBitmap::GetCanvas()
{
    if (!m_bitmap) return nullptr;
    // The pictures are drawn into the pixels behind the image's back: tell
    // it that they change, as a painter on it would, so that nothing kept
    // for the image's present content (by its cache key) serves again.
    // Should someone hold a copy of the image, this one is laid over the
    // canvas anew.
    if (m_bitmap->bits() != reinterpret_cast<uchar*>(m_canvas.Pixels())) *m_bitmap = tarnodraw::ImageOf(m_canvas);
    return &m_canvas;
}

void CBackgroundBitmap::Release()
{
    m_bitmap.reset();
    m_canvas.Make(0, 0);
    m_rect = QRect();
}

void CMemDC::SetTickSource(TickSource source) { g_tickSource = source ? source : &SteadyTicks; }
uint32_t CMemDC::TickCount() { return g_tickSource(); }

CMemDC::CMemDC(QPainter* target, const QRect& canvas, const QRect& dest, CBackgroundBitmap* buffer)
    : m_buffer(buffer),
      m_target(target),
      m_canvas(canvas),
      m_destrect(dest),
      m_lastcopy(TickCount())
{
    const QPaintDevice* device = target->device();
    m_buffered = !(device && device->devType() == QInternal::Printer);
    if (!m_buffered) return;
    if (m_destrect.isEmpty()) m_destrect = canvas;
    if (!m_buffer->Acquire(target, canvas)) {
        m_destrect = QRect();
        m_buffered = false;
    }
}

CMemDC::~CMemDC()
{
    if (isActive()) end();
}

QPainter* CMemDC::GetDrawDC()
{
    if (!m_buffered) return m_target;
    if (!isActive()) {
        begin(m_buffer->GetBitmap());
        // Canvas coordinates: the canvas's top-left corner is the bitmap's
        // first pixel.
        translate(-m_canvas.left(), -m_canvas.top());
    }
    return this;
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
    bar->setSingleStep(pictures::kScrollLine);
    bar->setPageStep(pictures::kScrollPage);
    bar->setTracking(true);
    // Jumping to either end is no scroll command of these displays.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar](int action) {
        if (action == QAbstractSlider::SliderToMinimum || action == QAbstractSlider::SliderToMaximum)
            bar->setSliderPosition(bar->value());
    });
}

void SetScrollRange(QScrollBar* bar, int rangeEnd)
{
    bar->setRange(0, pictures::LastScrollPosition(rangeEnd));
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
    vrangeend = pictures::ScrollRangeEnd(canvas.height(), area.height());
    hrangeend = pictures::ScrollRangeEnd(canvas.width(), area.width());
    const QSignalBlocker blockv(vbar);
    const QSignalBlocker blockh(hbar);
    SetScrollRange(vbar, vrangeend);
    SetScrollRange(hbar, hrangeend);
}

QImage ImageOf(const pictures::Canvas& canvas)
{
    if (canvas.Width() == 0 || canvas.Height() == 0) return QImage();
    // The canvas's pixels are RGB32's; the image writes through to them.
    auto* bits = reinterpret_cast<uchar*>(const_cast<pictures::Pixel*>(canvas.Pixels()));
    return QImage(bits, canvas.Width(), canvas.Height(), qsizetype(canvas.Width()) * 4, QImage::Format_RGB32);
}

void PaintPicture(QPainter& target, const QRect& dest, QPoint scroll, CBackgroundBitmap& buffer,
                  pictures::Canvas& surface, pictures::Picture& picture)
{
    const pictures::Size size = picture.CanvasSize();
    CMemDC mem(&target, QRect(0, 0, size.width, size.height), dest, &buffer);
    const pictures::RunView run = pictures::CurrentRun();
    if (pictures::Canvas* canvas = mem.Canvas()) {
        // Only the block at the scroll positions is seen; each paint draws
        // the canvas afresh there, so the rest may go undrawn until a paint
        // shows it.
        picture.Draw(*canvas, run, {scroll.x(), scroll.y(), scroll.x() + dest.width(), scroll.y() + dest.height()});
        mem.Flush(0, scroll.x(), scroll.y());
        return;
    }
    if (surface.Covered() != pictures::Rect{dest.left(), dest.top(), dest.right() + 1, dest.bottom() + 1}) {
        surface.Make(dest.width(), dest.height());
        surface.SetOrigin(dest.left(), dest.top());
    }
    picture.Draw(surface, run, surface.Covered());
    const QImage image = ImageOf(surface);
    if (!image.isNull()) target.drawImage(dest.topLeft(), image);
}

}  // namespace tarnodraw
