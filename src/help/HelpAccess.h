#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace vx {

class HelpWindow;

// The help file's full path for a program folder: the folder, blanks around it ignored, then
// "vantorix.HLP" with exactly one "/" between (the root folder "/" gets none added).
QString helpFilePathFor(const QString &programFolder);

// Help for the whole program: the help file's path, the requests of the Help menu, F1 on every window and
// menu, and the quit at exit. Requests go to the program's own HelpWindow, opened on the first request and
// never waited for. Nothing is reported from here: a help file that cannot be opened is the help window's
// to say.
class HelpAccess : public QObject {
    Q_OBJECT
public:
    explicit HelpAccess(QObject *parent = nullptr);
    ~HelpAccess() override;

    // Stores the owner window and the help file's path, and starts answering F1 in every window.
    void InitHelp(QWidget *owner, const QString &programFolder);
    QString helpFilePath() const { return m_path; }

    // "Contents": the contents topic.
    void showContents();
    // "Search For Help On...": the index with an empty keyword, nothing chosen.
    void showSearch();
    // F1: the topic of a help context number.
    void showContext(int number);
    // Closes the help window if it is open; safe whether or not help was ever opened.
    void QuitHelp();

    // The help window while it is open; null before the first request, after QuitHelp or its close box.
    HelpWindow *window() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HelpWindow &viewer();

    QPointer<QWidget> m_owner;
    QString m_path;
    QPointer<HelpWindow> m_window;
    bool m_filterInstalled = false;
};

} // namespace vx
