#pragma once

#include <QString>

#include <functional>

class QObject;

namespace vx {

enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class BoxIcon { None, Critical, Question, Exclamation, Information };
enum class BoxAnswer { Ok, Cancel, Yes, No, Retry };

// Message boxes. The program shows QMessageBox; tests script the answers.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box modally over `owner` (a window, or null) and returns the button chosen. Closing the box with Esc or
    // its close button answers Cancel, or Ok where that is the only button; a Yes/No question has no cancel, so there
    // Esc and the close button do nothing.
    virtual BoxAnswer show(QObject *owner, const QString &text, BoxButtons buttons, BoxIcon icon,
                           const QString &title) = 0;
    // Shows a box with an OK button over `owner` (a window, or null) and returns at once, without waiting for it: the
    // box is not modal and goes away by itself when the operator closes it; `closed` runs then, on the UI thread. For
    // failures that must not hold up unattended playback until someone answers.
    virtual void showWithoutWaiting(QObject *owner, const QString &text, BoxIcon icon, const QString &title,
                                    std::function<void()> closed) = 0;
};

} // namespace vx
