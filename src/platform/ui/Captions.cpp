/*
 * Fits captions into controls of fixed room, either by a smaller font or by cutting the text.
 * fitCaptions gives each captioned control of a window a CaptionFitter, which before every paint
 * measures the caption in the style's own geometry and steps the font down from the design size
 * until it fits. ElidedLabel is left out of this: it keeps its font, draws a shortened text and
 * offers the whole one as a tool tip. A control's font must be set before fitCaptions is called,
 * because the fitter takes the font it finds then as the design font.
 */
#include "platform/ui/Captions.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHelpEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QToolTip>

#include <optional>

namespace vx {

namespace {

// No step goes below this size: an 8 point caption can shrink in eight steps to 6, and stays at 6
// even if it is still too long.
constexpr double SmallestPoints = 6.0;
constexpr double PointStep = 0.25;

struct Measure {
    QRect room; // where the control draws its caption
    QSize text; // the caption's size in the font measured
};

// How `control`'s caption would sit in `font`; nothing for a control that shows no text.
std::optional<Measure> measure(const QWidget *control, const QFont &font)
{
    const QFontMetrics fm(font);
    if (const auto *button = qobject_cast<const QAbstractButton *>(control)) {
        if (button->text().isEmpty())
            return std::nullopt;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // The mnemonic flag leaves the '&' of "&Play" out of the width, as it is not drawn.
        QSize text = fm.size(Qt::TextShowMnemonic, button->text());
        // Radio buttons and check boxes have contents rectangles of their own, which leave out the
        // indicator. For other buttons an icon counts as part of the text: a caption of 60 pixels
        // with a 16 pixel icon needs 60 + 16 + 4 = 80.
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QRadioButton *>(button))
            contents = QStyle::SE_RadioButtonContents;
        else if (qobject_cast<const QCheckBox *>(button))
            contents = QStyle::SE_CheckBoxContents;
        else if (!button->icon().isNull())
            text.rwidth() += button->iconSize().width() + 4; // the icon stands beside the text
        return Measure{button->style()->subElementRect(contents, &option, button), text};
    }
    if (const auto *frame = qobject_cast<const QGroupBox *>(control)) {
        if (frame->title().isEmpty())
            return std::nullopt;
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        // initFrom filled in the metrics of the control's present font; the label's place must be
        // computed for the font being tried.
        option.fontMetrics = fm;
        option.text = frame->title();
        option.textAlignment = frame->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect label =
            frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
        // The caption keeps as much room to the frame's right edge as it has to its left.
        return Measure{QRect(label.left(), label.top(), frame->width() - 2 * label.left(), fm.height()),
                       fm.size(Qt::TextShowMnemonic, frame->title())};
    }
    if (const auto *label = qobject_cast<const QLabel *>(control)) {
        if (label->text().isEmpty())
            return std::nullopt;
        const int margin = label->margin();
        const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        // A wrapped text is broken at the room's width, so it is mostly its height that decides; a
        // single word wider than the room still fails on width.
        const QSize text = label->wordWrap()
                               ? fm.boundingRect(room, int(label->alignment()) | Qt::TextWordWrap, label->text()).size()
                               : fm.size(0, label->text());
        return Measure{room, text};
    }
    return std::nullopt;
}

// A control without text counts as fitting, so its font returns to the design font. A caption
// exactly as large as its room fits too.
bool fits(const QWidget *control, const QFont &font)
{
    const std::optional<Measure> m = measure(control, font);
    return !m || (m->text.width() <= m->room.width() && m->text.height() <= m->room.height());
}

// Keeps one control's caption whole, in the font the control was given when it was built. It fits
// again at every paint, since labels, buttons and frames say nothing else when their text changes.
class CaptionFitter : public QObject {
public:
    // The control is the parent, so the fitter is deleted with it.
    explicit CaptionFitter(QWidget *control) : QObject(control), m_designFont(control->font())
    {
        // fitCaptions looks for this name to see that a control already has its fitter.
        setObjectName("CaptionFitter");
        control->installEventFilter(this);
        fit(control);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter runs before the control handles the event, so this very paint uses the fitted
        // font. Returning false below lets the control go on to draw itself.
        if (event->type() == QEvent::Paint)
            fit(static_cast<QWidget *>(watched));
        return false;
    }

private:
    void fit(QWidget *control)
    {
        // Starts from the design font each time, not from the present one, so a caption that
        // becomes shorter gets its larger size back.
        QFont font = m_designFont;
        while (font.pointSizeF() - PointStep >= SmallestPoints && !fits(control, font))
            font.setPointSizeF(font.pointSizeF() - PointStep);
        // Setting a font asks for another paint, which comes back here; without this test the
        // control would repaint without end.
        if (font != control->font())
            control->setFont(font);
    }

    const QFont m_designFont;
};

} // namespace

// Liberation Sans has the character widths of Arial, so captions take the same room with either.
// The style hint guides the choice when neither is installed.
QFont windowsFont(double points, bool bold, bool italic)
{
    QFont font;
    font.setFamilies({"Arial", "Liberation Sans"});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// setStyle does not take ownership, so the frames can share one object. The first call needs the
// QApplication to exist, as it becomes the parent. If the style cannot be created, frames keep the
// one they have.
void setClassicFrame(QGroupBox *frame)
{
    // One style object for the whole run, owned by the application.
    static QStyle *classic = [] {
        QStyle *style = QStyleFactory::create("Windows");
        if (style)
            style->setParent(qApp);
        return style;
    }();
    if (classic)
        frame->setStyle(classic);
}

// `window` must be a top-level window: for a child widget no control would pass the window() test
// below. Controls added later need another call, which passes over those already fitted.
void fitCaptions(QWidget *window)
{
    const QList<QWidget *> controls = window->findChildren<QWidget *>();
    for (QWidget *control : controls) {
        const bool captioned = qobject_cast<QLabel *>(control) || qobject_cast<QAbstractButton *>(control)
                               || qobject_cast<QGroupBox *>(control);
        // findChildren also reaches into dialogs that are children of this window; their controls
        // belong to another window and are left alone.
        if (captioned && control->window() == window && !qobject_cast<ElidedLabel *>(control)
            && !control->findChild<QObject *>("CaptionFitter", Qt::FindDirectChildrenOnly))
            new CaptionFitter(control);
    }
}

QRect ElidedLabel::textRoom() const
{
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

QString ElidedLabel::shownText() const
{
    const int room = textRoom().width();
    if (fontMetrics().horizontalAdvance(text()) <= room)
        return text();
    // Cut short with three full stops, not the ellipsis character that Qt's own eliding draws.
    const QString dots = QStringLiteral("...");
    QString shown = text();
    // With 10 pixels a letter, 15 for the dots and a room of 60, "ABCDEFG" (70) is cut to
    // "ABCD..." (55). Blanks at the cut go too, so the dots follow a letter. If not even the dots
    // fit, they are returned alone.
    while (!shown.isEmpty() && (fontMetrics().horizontalAdvance(shown + dots) > room || shown.back().isSpace()))
        shown.chop(1);
    return shown + dots;
}

bool ElidedLabel::isElided() const
{
    return shownText() != text();
}

bool ElidedLabel::event(QEvent *event)
{
    // The label's own tool tip, if set, follows the full text on a new line. When nothing is cut,
    // QLabel handles the event and shows that tip as usual.
    if (event->type() == QEvent::ToolTip && isElided()) {
        const QString tip = toolTip().isEmpty() ? text() : text() + '\n' + toolTip();
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tip, this);
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    const QString shown = shownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    // QFrame draws the border without the text; QLabel's own painting would put the uncut text
    // under the short one.
    QFrame::paintEvent(event);
    QPainter painter(this);
    style()->drawItemText(&painter, textRoom(), int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

} // namespace vx
