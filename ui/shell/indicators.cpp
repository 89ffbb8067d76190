#include "ui/shell/indicators.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>

namespace {

const char* const kIndicatorTexts[3] = {"CAP", "NUM", "SCRL"};

}  // namespace

CKeyIndicators::CKeyIndicators(QStatusBar* bar)
{
    for (int i = 0; i < 3; ++i) {
        auto* pane = new QLabel(QString::fromLatin1(kIndicatorTexts[i]), bar);
        pane->setObjectName(QString::fromLatin1(kIndicatorTexts[i]));
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 12);
        // Greyed while the key is off, as far as the platform lets us know.
        pane->setEnabled(false);
        bar->addPermanentWidget(pane);
        m_panes[i] = pane;
    }
}

void CKeyIndicators::Update(const QKeyEvent* key)
{
    // Qt has no call for the lock states. Each press of a lock key toggles
    // ours; X11 also reports Caps Lock and Num Lock (Lock and Mod2, its
    // usual place) in the modifier mask of every key event, which corrects
    // a state that was on before the program started.
    static const Qt::Key keys[3] = {Qt::Key_CapsLock, Qt::Key_NumLock, Qt::Key_ScrollLock};
    for (int i = 0; i < 3; ++i)
        if (key->type() == QEvent::KeyPress && key->key() == keys[i] && !key->isAutoRepeat())
            m_lockstate[i] = !m_lockstate[i];
    if (QGuiApplication::platformName() == QLatin1String("xcb") && key->key() != Qt::Key_CapsLock &&
        key->key() != Qt::Key_NumLock) {
        const quint32 mask = key->nativeModifiers();
        m_lockstate[0] = (mask & 0x02u) != 0;
        m_lockstate[1] = (mask & 0x10u) != 0;
    }
    for (int i = 0; i < 3; ++i) m_panes[i]->setEnabled(m_lockstate[i]);
}
