#include "platform/ui/WindowFrame.h"

#include <QEvent>
#include <QWidget>

namespace vx {

namespace {

// Keeps a window's outer size while its decoration changes: the window manager frames a window only
// after it is shown, and may frame it anew (another theme, another screen).
class OuterSizeKeeper : public QObject {
public:
    OuterSizeKeeper(QWidget *window, QSize outer) : QObject(window), m_outer(outer)
    {
        setObjectName("OuterSizeKeeper");
        window->installEventFilter(this);
    }

    void keep(QSize outer)
    {
        m_outer = outer;
        fit(static_cast<QWidget *>(parent()));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize)
            fit(static_cast<QWidget *>(watched));
        return false;
    }

private:
    void fit(QWidget *window) const
    {
        const QMargins frame = windowDecoration(window);
        // Never smaller than a pixel, so a size beyond reason cannot make the window vanish.
        const QSize inside = m_outer.shrunkBy(frame).expandedTo(QSize(1, 1));
        if (window->minimumSize() != inside || window->maximumSize() != inside)
            window->setFixedSize(inside);
    }

    QSize m_outer;
};

} // namespace

QMargins windowDecoration(const QWidget *window)
{
    const QRect outer = window->frameGeometry();
    const QRect inside = window->geometry();
    if (outer != inside)
        return {inside.left() - outer.left(), inside.top() - outer.top(), outer.right() - inside.right(),
                outer.bottom() - inside.bottom()};
    // Not framed yet, or no window manager frames it (a kiosk session, a virtual display): the frame of
    // a classic fixed-border window, a 19 px title bar and 3 px borders at 96 dpi, scaled with the dpi.
    const double scale = window->logicalDpiX() / 96.0;
    const int border = qRound(3 * scale);
    return {border, border + qRound(19 * scale), border, border};
}

QSize outerSize(const QWidget *window)
{
    return window->size().grownBy(windowDecoration(window));
}

void setFixedOuterSize(QWidget *window, QSize outer)
{
    QObject *keeper = window->findChild<QObject *>("OuterSizeKeeper", Qt::FindDirectChildrenOnly);
    if (!keeper)
        keeper = new OuterSizeKeeper(window, outer);
    static_cast<OuterSizeKeeper *>(keeper)->keep(outer);
}

} // namespace vx
