#include "ui/shell/presentationplaces.h"

#include <QMainWindow>
#include <QScreen>
#include <algorithm>

namespace {

struct Layout {
    std::vector<QRect> rects;
    bool fits = false;  // every window at least at its least size
    double score = -1;  // the share of what the windows want that they get
};

// Lengths along one side of length room: each at least its least, the
// surplus shared in proportion to what each wants beyond that. False when
// even the least lengths do not fit (they are then shrunk alike).
bool Share(int room, const std::vector<int>& least, const std::vector<int>& wanted, std::vector<int>& out)
{
    long long lows = 0, wants = 0;
    for (size_t i = 0; i < least.size(); ++i) {
        lows += least[i];
        wants += std::max(wanted[i], least[i]);
    }
    out.resize(least.size());
    for (size_t i = 0; i < least.size(); ++i) {
        const int want = std::max(wanted[i], least[i]);
        if (wants <= room)
            out[i] = want;
        else if (lows <= room)
            out[i] = least[i] + static_cast<int>((want - least[i]) * double(room - lows) / double(wants - lows));
        else
            out[i] = static_cast<int>(least[i] * double(room) / double(lows));
    }
    return lows <= room;
}

// The windows in cols columns, as even in count as the order allows.
Layout InColumns(const QRect& area, const std::vector<QSize>& wanted, const std::vector<QSize>& least,
                 const std::vector<QSize>& most, int cols)
{
    const int n = static_cast<int>(wanted.size());
    Layout out;
    out.rects.resize(wanted.size());
    out.fits = true;
    std::vector<int> first(static_cast<size_t>(cols) + 1);
    for (int c = 0; c <= cols; ++c) first[static_cast<size_t>(c)] = c * n / cols;
    std::vector<int> colLeast(static_cast<size_t>(cols)), colWant(static_cast<size_t>(cols)), widths;
    for (int c = 0; c < cols; ++c)
        for (int i = first[static_cast<size_t>(c)]; i < first[static_cast<size_t>(c) + 1]; ++i) {
            colLeast[static_cast<size_t>(c)] = std::max(colLeast[static_cast<size_t>(c)], least[static_cast<size_t>(i)].width());
            colWant[static_cast<size_t>(c)] = std::max(colWant[static_cast<size_t>(c)], wanted[static_cast<size_t>(i)].width());
        }
    out.fits = Share(area.width(), colLeast, colWant, widths) && out.fits;
    double score = 0;
    int x = area.left();
    for (int c = 0; c < cols; ++c) {
        const int b = first[static_cast<size_t>(c)], e = first[static_cast<size_t>(c) + 1];
        const int width = widths[static_cast<size_t>(c)];
        std::vector<int> lows, wants, heights;
        int wantedHeight = 0;
        for (int i = b; i < e; ++i) {
            lows.push_back(least[static_cast<size_t>(i)].height());
            wants.push_back(wanted[static_cast<size_t>(i)].height());
            wantedHeight += std::max(wants.back(), lows.back());
        }
        out.fits = Share(area.height(), lows, wants, heights) && out.fits;
        // Height left over goes to the windows that can take it, first first
        // (the timeline, with a row for every source).
        int spare = std::max(0, area.height() - wantedHeight);
        int y = area.top();
        for (int i = b; i < e; ++i) {
            const QSize want = wanted[static_cast<size_t>(i)];
            QSize got(std::clamp(want.width(), least[static_cast<size_t>(i)].width(), width),
                      heights[static_cast<size_t>(i - b)]);
            const int more = std::clamp(most[static_cast<size_t>(i)].height() - got.height(), 0, spare);
            got.rheight() += more;
            spare -= more;
            out.rects[static_cast<size_t>(i)] = QRect(QPoint(x, y), got);
            score += std::min(1.0, double(got.width()) / want.width()) * std::min(1.0, double(got.height()) / want.height());
            y += got.height();
        }
        x += width;
    }
    out.score = score;
    return out;
}

}  // namespace

std::vector<QRect> ShareArea(const QRect& area, const std::vector<QSize>& wanted, const std::vector<QSize>& least,
                             const std::vector<QSize>& most)
{
    // A layout where every window has room beats any where some overlap.
    Layout best;
    for (int cols = 1; cols <= static_cast<int>(wanted.size()); ++cols) {
        Layout l = InColumns(area, wanted, least, most, cols);
        if ((l.fits && !best.fits) || (l.fits == best.fits && l.score > best.score + 1e-9)) best = std::move(l);
    }
    return best.rects;
}

QRect CPresentationPlaces::FreeArea() const
{
    const QScreen* screen = m_frame->screen();
    const QRect free = screen ? screen->availableGeometry() : QRect();
    // Below the frame's menu and toolbar and above its status bar, where
    // the frame fills the screen: those stay within reach.
    auto* main = qobject_cast<QMainWindow*>(m_frame);
    if (main && main->isVisible() && (main->isMaximized() || main->isFullScreen())) {
        if (QWidget* centre = main->centralWidget()) {
            const QRect inside = QRect(centre->mapToGlobal(QPoint(0, 0)), centre->size()).intersected(free);
            if (!inside.isEmpty()) return inside;
        }
    }
    return free;
}

void CPresentationPlaces::BeforeSwitch(bool on)
{
    if (!on) return;
    m_kept.clear();
    for (QWidget* w : m_displays())
        if (w->isVisible()) m_kept.push_back({w, w->pos(), w->size()});
}

void CPresentationPlaces::AfterSwitch(bool on)
{
    if (!on) {
        for (const Kept& k : m_kept) {
            if (!k.window) continue;
            k.window->resize(k.size);
            k.window->move(k.pos);
            k.window->raise();
        }
        m_kept.clear();
        return;
    }
    std::vector<QWidget*> shown;
    std::vector<QSize> wanted, least, most;
    for (QWidget* w : m_displays()) {
        if (!w->isVisible()) continue;
        // Sizes of the whole window, its frame included.
        const QSize frame = w->frameGeometry().size() - w->size();
        shown.push_back(w);
        wanted.push_back(w->size() + frame);
        least.push_back(w->minimumSize() + frame);
        most.push_back(w->maximumSize().boundedTo(QSize(1 << 20, 1 << 20)) + frame);
    }
    if (shown.empty()) return;
    const std::vector<QRect> rects = ShareArea(FreeArea(), wanted, least, most);
    for (size_t i = 0; i < shown.size(); ++i) {
        QWidget* w = shown[i];
        const QSize frame = w->frameGeometry().size() - w->size();
        w->resize((rects[i].size() - frame).boundedTo(w->maximumSize()));
        w->move(rects[i].topLeft());
        // A window whose size limits change may be restacked under the
        // frame by the window manager; the displays stay in sight.
        w->raise();
    }
}
