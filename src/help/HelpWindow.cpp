/*
 * Shows the topics of one help file in a text browser, with a searchable index beside it and a
 * Back and Forward history. The public requests first make sure the file is loaded, then end in
 * either a topic page or a message page. Topic pages set the current id and may add to the
 * history; message pages clear the id and leave the history alone. Index rows and history entries
 * hold topic ids, which are looked up in the loaded file when used.
 */
#include "help/HelpWindow.h"

#include "platform/Twips.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>

#include <algorithm>

namespace vx {

HelpWindow::HelpWindow(const QString &helpFile, QWidget *parent) : QWidget(parent, Qt::Window), m_path(helpFile)
{
    setObjectName("HelpWindow"); // carries no help number: F1 here asks for nothing
    setWindowTitle("Vantorix Help");
    // Closing the viewer ends it; the next request opens the help file afresh.
    setAttribute(Qt::WA_DeleteOnClose);

    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(true); // Enter presses the button that has the focus, as Space does
        return b;
    };
    cmdContents = button("cmdContents", "&Contents");
    cmdIndex = button("cmdIndex", "&Index");
    cmdIndex->setCheckable(true);
    cmdBack = button("cmdBack", "&Back");
    cmdForward = button("cmdForward", "&Forward");
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {cmdContents, cmdIndex, cmdBack, cmdForward})
        buttons->addWidget(b);
    buttons->addStretch();

    m_indexPanel = new QWidget(this);
    auto *prompt = new QLabel("&Type the first letters of the word you are looking for:", m_indexPanel);
    prompt->setWordWrap(true);
    txtKeyword = new QLineEdit(m_indexPanel);
    txtKeyword->setObjectName("txtKeyword");
    prompt->setBuddy(txtKeyword);
    lstIndex = new QListWidget(m_indexPanel);
    lstIndex->setObjectName("lstIndex");
    cmdDisplay = new QPushButton("&Display", m_indexPanel);
    cmdDisplay->setObjectName("cmdDisplay");
    cmdDisplay->setAutoDefault(true);
    auto *indexLayout = new QVBoxLayout(m_indexPanel);
    indexLayout->setContentsMargins(0, 0, 0, 0);
    indexLayout->addWidget(prompt);
    indexLayout->addWidget(txtKeyword);
    indexLayout->addWidget(lstIndex);
    indexLayout->addWidget(cmdDisplay);
    m_indexPanel->hide();

    page = new QTextBrowser(this);
    page->setObjectName("page");
    page->setOpenLinks(false); // links name topics of this file, not files

    m_splitter = new QSplitter(this);
    m_splitter->addWidget(m_indexPanel);
    m_splitter->addWidget(page);
    // Extra width goes to the page when the window grows; the index keeps its own.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_splitter);

    connect(cmdContents, &QPushButton::clicked, this, &HelpWindow::showContents);
    // The clicked signal comes from the operator only, not from setChecked(), so setIndexShown()
    // can update the button without calling this again.
    connect(cmdIndex, &QPushButton::clicked, this, [this](bool checked) {
        setIndexShown(checked);
        if (checked)
            txtKeyword->setFocus();
    });
    // The lookups can be dereferenced because the history holds only ids of displayed topics, and
    // a file once loaded is not loaded again by this window. The position moves before display(),
    // which is told not to remember the step.
    connect(cmdBack, &QPushButton::clicked, this, [this] {
        // From a message page, back to the topic shown before it.
        if (m_current.isEmpty() && m_historyPos >= 0)
            display(*m_file.byId(m_history[m_historyPos]), false);
        else if (m_historyPos > 0)
            display(*m_file.byId(m_history[--m_historyPos]), false);
    });
    connect(cmdForward, &QPushButton::clicked, this, [this] {
        if (m_historyPos + 1 < m_history.size())
            display(*m_file.byId(m_history[++m_historyPos]), false);
    });
    // textEdited is not sent when the program sets the text, which is why showIndex() calls the
    // filter itself.
    connect(txtKeyword, &QLineEdit::textEdited, this, &HelpWindow::filterIndex);
    connect(txtKeyword, &QLineEdit::returnPressed, this, &HelpWindow::displayIndexEntry);
    connect(lstIndex, &QListWidget::itemActivated, this, &HelpWindow::displayIndexEntry);
    connect(cmdDisplay, &QPushButton::clicked, this, &HelpWindow::displayIndexEntry);
    // Only links of the form "#id" are followed; one with a scheme or a path does nothing.
    connect(page, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment())
            showTopic(url.fragment());
    });

    resize(twipsToPixels(10800, logicalDpiX()), twipsToPixels(8400, logicalDpiX()));
    updateButtons();
}

bool HelpWindow::ensureLoaded()
{
    // A failed load leaves the file unloaded, so each later request tries again, and a help file
    // that has become readable meanwhile opens without closing the window.
    if (m_file.isLoaded())
        return true;
    const bool loaded = m_file.load(m_path);
    // Done after a failure too, which leaves the index empty.
    fillIndex();
    if (!loaded) {
        showMessage("Help is not available", QString("<p>The help file <b>%1</b> could not be opened.</p><p>%2</p>")
                                                 .arg(m_path.toHtmlEscaped(), m_file.errorString().toHtmlEscaped()));
    }
    return loaded;
}

void HelpWindow::showContents()
{
    // contents() cannot be null here: a load succeeds only with at least one topic.
    if (ensureLoaded())
        display(*m_file.contents(), true);
}

void HelpWindow::showContext(int number)
{
    if (!ensureLoaded())
        return;
    if (const HelpTopic *topic = m_file.byContext(number))
        display(*topic, true);
    else
        showMessage("No topic", QString("<p>This help file has no topic for help context number %1.</p>"
                                        "<p><a href=\"#contents\">Contents</a></p>")
                                    .arg(number));
}

void HelpWindow::showTopic(const QString &id)
{
    if (!ensureLoaded())
        return;
    // "contents" goes through contents(), which falls back to the first topic, so the Contents
    // link on the message pages works even in a file without that id.
    const HelpTopic *topic = id == QLatin1String("contents") ? m_file.contents() : m_file.byId(id);
    if (topic)
        display(*topic, true);
    else
        showMessage("No topic", QString("<p>This help file has no topic named \"%1\".</p>"
                                        "<p><a href=\"#contents\">Contents</a></p>")
                                    .arg(id.toHtmlEscaped()));
}

void HelpWindow::showIndex(const QString &keyword)
{
    // Beside the index, the contents page rather than an empty one.
    if (ensureLoaded() && m_current.isEmpty())
        display(*m_file.contents(), true);
    // Reached after a failed load as well: the index then opens empty beside the error message.
    setIndexShown(true);
    txtKeyword->setText(keyword);
    filterIndex(keyword);
    txtKeyword->setFocus();
}

bool HelpWindow::isIndexShown() const
{
    // Asks whether the panel would show if this window did, so the answer is right even while the
    // window itself is hidden.
    return m_indexPanel->isVisibleTo(this);
}

void HelpWindow::setIndexShown(bool shown)
{
    // The widths are set only when the panel goes from hidden to shown, so a repeated request
    // keeps the divider where the operator dragged it. A splitter 900 wide gives 300 to the index
    // and 600 to the topic.
    if (shown && !isIndexShown()) {
        m_indexPanel->show();
        const int width = m_splitter->width();
        m_splitter->setSizes({width / 3, width - width / 3}); // the topic keeps the larger share
    } else if (!shown) {
        m_indexPanel->hide();
    }
    // Keeps the button in step when the index was opened by showIndex() and not by a click.
    cmdIndex->setChecked(shown);
}

void HelpWindow::fillIndex()
{
    struct Entry {
        QString text;
        const HelpTopic *topic;
    };
    std::vector<Entry> entries;
    for (const HelpTopic &topic : m_file.topics()) {
        // The title is always an entry. A keyword equal to it or to an earlier keyword, whatever
        // the case, is left out, so a topic appears once for each word.
        QStringList words{topic.title};
        for (const QString &keyword : topic.keywords) {
            if (!words.contains(keyword, Qt::CaseInsensitive))
                words << keyword;
        }
        for (const QString &word : words)
            entries.push_back({word, &topic});
    }
    // Stable, so topics sharing a word stay in file order. Sorting also puts equal words side by
    // side, which the comparison with the neighbours below depends on.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.text.compare(b.text, Qt::CaseInsensitive) < 0; });

    lstIndex->clear();
    for (size_t i = 0; i < entries.size(); ++i) {
        // A word that leads to several topics names the topic in each of its rows.
        auto sameWord = [&](size_t j) {
            return j < entries.size() && entries[j].text.compare(entries[i].text, Qt::CaseInsensitive) == 0;
        };
        // The check for i > 0 guards the first row, and sameWord() itself answers false past the
        // last one. If "volume" leads to "Mixer Volumes" and "Ducking", the rows read "volume
        // (Mixer Volumes)" and "volume (Ducking)".
        const bool shared = (i > 0 && sameWord(i - 1)) || sameWord(i + 1);
        QString text = entries[i].text;
        if (shared && text != entries[i].topic->title)
            text += " (" + entries[i].topic->title + ")";
        auto *item = new QListWidgetItem(text, lstIndex);
        item->setData(Qt::UserRole, entries[i].topic->id);
    }
}

void HelpWindow::filterIndex(const QString &text)
{
    const QString wanted = text.trimmed();
    QListWidgetItem *best = nullptr;
    QListWidgetItem *firstShown = nullptr;
    // Rows containing the text anywhere stay visible, but one that begins with it is preferred as
    // the choice. With rows "Add volume" and "Volume", typing "vol" shows both and selects the
    // second.
    for (int row = 0; row < lstIndex->count(); ++row) {
        QListWidgetItem *item = lstIndex->item(row);
        const bool shown = item->text().contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && !firstShown)
            firstShown = item;
        if (shown && !best && item->text().startsWith(wanted, Qt::CaseInsensitive))
            best = item;
    }
    // The earlier choice may just have been hidden, so it is dropped before a new one is made.
    lstIndex->clearSelection();
    lstIndex->setCurrentItem(nullptr);
    // An empty text matches every row, so the whole index is visible at this point.
    if (wanted.isEmpty())
        return; // nothing chosen until the operator types
    if (QListWidgetItem *item = best ? best : firstShown) {
        lstIndex->setCurrentItem(item);
        lstIndex->scrollToItem(item);
    }
}

void HelpWindow::displayIndexEntry()
{
    // Enter in the keyword box gets here even when nothing matches; there is then no current row
    // and the page stays as it is.
    const QListWidgetItem *item = lstIndex->currentItem();
    if (item && !item->isHidden())
        showTopic(item->data(Qt::UserRole).toString());
}

void HelpWindow::display(const HelpTopic &topic, bool remember)
{
    // Must precede setHtml(): a document applies its default style sheet only to HTML set
    // afterwards.
    page->document()->setDefaultStyleSheet(m_file.styleSheet());
    page->setHtml(topic.html);
    m_current = topic.id;
    // Showing the current topic again adds nothing. Otherwise the entries ahead are cut off first:
    // with A, B, C and the position at B, opening D leaves A, B, D and Forward has nowhere to go.
    if (remember && (m_historyPos < 0 || m_history[m_historyPos] != topic.id)) {
        m_history.resize(m_historyPos + 1);
        m_history << topic.id;
        m_historyPos = m_history.size() - 1;
    }
    updateButtons();
}

void HelpWindow::showMessage(const QString &heading, const QString &html)
{
    page->document()->setDefaultStyleSheet(m_file.styleSheet());
    // Only the heading is escaped here. The body is taken as HTML, so callers must escape any text
    // they insert, as they do with the path and the topic name.
    page->setHtml("<h1>" + heading.toHtmlEscaped() + "</h1>" + html);
    m_current.clear();
    updateButtons();
}

void HelpWindow::updateButtons()
{
    // These conditions mirror the Back and Forward handlers and must change with them. On a
    // message page Back is enabled even at position 0, since it returns to the topic at the
    // current position.
    cmdBack->setEnabled(m_historyPos > 0 || (m_current.isEmpty() && m_historyPos >= 0));
    cmdForward->setEnabled(m_historyPos + 1 < m_history.size());
}

} // namespace vx
