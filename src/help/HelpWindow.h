#pragma once

#include "help/HelpFile.h"

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QTextBrowser;

namespace vx {

// The program's own help viewer for vantorix.HLP (format: HelpFile.h). It shows one topic at a time, with
// Contents, Index, Back and Forward buttons; the index lists every topic's title and keywords, filtered as
// the operator types in its keyword box. Links between topics work and are remembered by Back and Forward.
// The file is read when the window opens; a file that is missing, unreadable or holds no topic gives a page
// saying so instead of topics, and the file is tried again at the next request. The window is modeless and
// independent of the program's other windows, so a modal window elsewhere does not block it.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(const QString &helpFile, QWidget *parent = nullptr);

    void showContents();
    // The topic of a help context number; a page saying so when the file has none for it.
    void showContext(int number);
    // The index with `keyword` in its box; with an empty keyword nothing is selected, ready for typing.
    void showIndex(const QString &keyword = QString());
    void showTopic(const QString &id);

    // The id of the topic shown; empty while a message page is shown.
    QString currentTopic() const { return m_current; }
    bool isIndexShown() const;

    QPushButton *cmdContents;
    QPushButton *cmdIndex;
    QPushButton *cmdBack;
    QPushButton *cmdForward;
    QLineEdit *txtKeyword;
    QListWidget *lstIndex;
    QPushButton *cmdDisplay;
    QTextBrowser *page;

private:
    bool ensureLoaded();
    void fillIndex();
    void filterIndex(const QString &text);
    void displayIndexEntry();
    void display(const HelpTopic &topic, bool remember);
    void showMessage(const QString &heading, const QString &html);
    void setIndexShown(bool shown);
    void updateButtons();

    QString m_path;
    HelpFile m_file;
    QSplitter *m_splitter;
    QWidget *m_indexPanel;
    QString m_current;
    QStringList m_history; // topic ids, for Back and Forward
    int m_historyPos = -1;
};

} // namespace vx
