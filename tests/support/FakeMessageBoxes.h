#pragma once

#include "platform/ui/MessageBoxes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

namespace vx::test {

// Records every box and answers from a queue; with the queue empty it answers Ok, or Cancel where a box
// has no Ok button.
class FakeMessageBoxes : public MessageBoxes {
public:
    struct Box {
        QString text;
        BoxButtons buttons;
        BoxIcon icon;
        QString title;
    };

    BoxAnswer show(QWidget *, const QString &text, BoxButtons buttons, BoxIcon icon, const QString &title) override
    {
        shown.append({text, buttons, icon, title});
        if (onShow)
            onShow();
        if (!answers.empty()) {
            const BoxAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return buttons == BoxButtons::Ok || buttons == BoxButtons::OkCancel ? BoxAnswer::Ok : BoxAnswer::Cancel;
    }

    // A box as one line, so that a wrong box shows whole in a failure.
    static QString line(const QString &text, BoxButtons buttons, BoxIcon icon, const QString &title)
    {
        return QString("%1 | buttons %2 | icon %3 | %4").arg(text).arg(int(buttons)).arg(int(icon)).arg(title);
    }
    QStringList lines() const
    {
        QStringList result;
        for (const Box &b : shown)
            result << line(b.text, b.buttons, b.icon, b.title);
        return result;
    }

    QList<Box> shown;
    std::deque<BoxAnswer> answers;
    std::function<void()> onShow; // runs while a box is open, before it is answered
};

} // namespace vx::test
