#pragma once

#include <QString>

class QWidget;

namespace vx {

enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class BoxIcon { None, Critical, Question, Exclamation, Information };
enum class BoxAnswer { Ok, Cancel, Yes, No, Retry };

// Modal message boxes. The program shows QMessageBox; tests script the answers.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box modally over `parent` and returns the button chosen. Closing the box with Esc or its
    // close button answers Cancel, or Ok where that is the only button; a Yes/No question has no cancel, so
    // there Esc and the close button do nothing.
    virtual BoxAnswer show(QWidget *parent, const QString &text, BoxButtons buttons, BoxIcon icon,
                           const QString &title) = 0;
};

class QtMessageBoxes : public MessageBoxes {
public:
    BoxAnswer show(QWidget *parent, const QString &text, BoxButtons buttons, BoxIcon icon,
                   const QString &title) override;
};

} // namespace vx
