#pragma once

#include "platform/MessageBoxes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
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

    BoxAnswer show(QObject *, const QString &text, BoxButtons buttons, BoxIcon icon, const QString &title) override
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

    // Boxes shown without waiting are kept apart from those that waited for an answer: the difference is
    // the point of them.
    void showWithoutWaiting(QObject *, const QString &text, BoxIcon icon, const QString &title,
                            std::function<void()> closed) override
    {
        notices.append({{text, BoxButtons::Ok, icon, title}, std::move(closed), true});
    }
    int noticesOnScreen() const
    {
        return int(std::count_if(notices.begin(), notices.end(), [](const Notice &n) { return n.onScreen; }));
    }
    // The operator clicks OK on every box shown without waiting.
    void dismissNotices()
    {
        for (Notice &n : notices) {
            if (n.onScreen && n.closed)
                n.closed();
            n.onScreen = false;
        }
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

    struct Notice {
        Box box;
        std::function<void()> closed;
        bool onScreen;
    };

    QList<Box> shown;
    QList<Notice> notices;
    std::deque<BoxAnswer> answers;
    std::function<void()> onShow; // runs while a box is open, before it is answered
};

} // namespace vx::test
