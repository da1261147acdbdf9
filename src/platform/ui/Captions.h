#pragma once

#include <QFont>
#include <QLabel>

class QGroupBox;

namespace vx {

// The windows are laid out in twips for Windows' faces: Arial, and the system font of captions and
// dialogs (MS Sans Serif, "System"). Their metric-compatible face on Debian is Liberation Sans
// (fonts-liberation2); Arial itself comes first where a machine has it. Without either, the default sans
// face is used and fitCaptions keeps the texts whole.
QFont windowsFont(double points, bool bold = false, bool italic = false);

// Draws `frame` with its caption on its top line, as the layout expects: controls placed just below the
// caption then lie inside the frame (a style that puts the caption above the line would cover them).
void setClassicFrame(QGroupBox *frame);

// Keeps the caption of every label, button and frame of `window` whole: each keeps its own font while
// its text fits its box, else takes the same face a quarter point smaller at a time until it does (never
// below 6 pt). Texts set later, such as a playlist's name, are fitted when they are painted. An
// ElidedLabel keeps its own font. Calling it again leaves controls already fitted as they are.
void fitCaptions(QWidget *window);

// A label for a text that comes from a file name, such as the message playing: shrunk to fit, a long
// name would be unreadable. It is shown in the label's own font and, where it does not fit, cut short
// with "..."; the tooltip then shows the whole text above the label's own tip. text() stays whole.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The text as drawn: whole, or cut short to fit.
    QString shownText() const;
    bool isElided() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRoom() const;
};

} // namespace vx
