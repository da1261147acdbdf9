/*
 * Reads the help file into memory and cuts its HTML into topics, one for each h1 heading. Loading
 * strips comments, takes the style sheet, collects each heading's attributes and start offset, and
 * afterwards slices the text between neighbouring offsets. The lookups then scan the topics in
 * file order and return pointers into the vector, which hold only until the next load.
 */
#include "help/HelpFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextDocumentFragment>

namespace vx {

namespace {

// Drops tags, decodes entities and collapses white space: "Mixer &amp;amp; <b>Levels</b>" becomes
// "Mixer & Levels".
QString plainText(const QString &html)
{
    return QTextDocumentFragment::fromHtml(html).toPlainText().simplified();
}

QString attribute(const QString &attributes, const QString &name)
{
    // Only double-quoted values match. A missing attribute gives an empty string, which the caller
    // turns into a generated id, context 0 or no keywords.
    const QRegularExpression re(QStringLiteral("\\b%1\\s*=\\s*\"([^\"]*)\"").arg(QRegularExpression::escape(name)),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = re.match(attributes);
    return match.hasMatch() ? plainText(match.captured(1)) : QString();
}

} // namespace

bool HelpFile::load(const QString &path)
{
    // Cleared before anything can fail, so after a failed load isLoaded() is false and no old
    // topic remains.
    m_topics.clear();
    m_styleSheet.clear();
    m_error.clear();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = file.errorString();
        return false;
    }
    QString text = QString::fromUtf8(file.readAll());
    // readAll() returns whatever it got even when reading broke off, so the error has to be asked
    // for separately.
    if (file.error() != QFileDevice::NoError) {
        m_error = file.errorString();
        return false;
    }

    const auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;
    // Must come before any offset is taken, since removing text shifts all that follows it.
    text.remove(QRegularExpression("<!--.*?-->", options)); // a comment may speak of headings
    const QRegularExpressionMatch style = QRegularExpression("<style[^>]*>(.*?)</style>", options).match(text);
    if (style.hasMatch())
        m_styleSheet = style.captured(1);

    qsizetype end = text.indexOf(QLatin1String("</body>"), 0, Qt::CaseInsensitive);
    if (end < 0)
        end = text.size();
    const QRegularExpression heading("<h1\\b([^>]*)>(.*?)</h1>", options);
    std::vector<qsizetype> starts;
    QRegularExpressionMatchIterator it = heading.globalMatch(text.left(end));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        HelpTopic topic;
        const QString attributes = match.captured(1);
        topic.id = attribute(attributes, "id");
        // The third topic, for example, becomes "topic3". No id is ever left empty, and HelpWindow
        // relies on this: there an empty current id means that no topic is shown.
        if (topic.id.isEmpty())
            topic.id = QString("topic%1").arg(m_topics.size() + 1); // reached through the index only
        topic.context = attribute(attributes, "data-context").toInt();
        topic.title = plainText(match.captured(2));
        for (const QString &keyword : attribute(attributes, "data-keywords").split(';')) {
            if (!keyword.trimmed().isEmpty())
                topic.keywords << keyword.trimmed();
        }
        starts.push_back(match.capturedStart());
        m_topics.push_back(topic);
    }
    if (m_topics.empty()) {
        m_error = QStringLiteral("It holds no help topics.");
        return false;
    }
    // The end serves as one extra start, so the last topic needs no special case: headings at 200
    // and 900 with the end at 1500 give 200 to 900 and 900 to 1500.
    starts.push_back(end);
    for (size_t i = 0; i < m_topics.size(); ++i)
        m_topics[i].html = text.mid(starts[i], starts[i + 1] - starts[i]);
    return true;
}

const HelpTopic *HelpFile::contents() const
{
    if (const HelpTopic *topic = byId(QStringLiteral("contents")))
        return topic;
    return m_topics.empty() ? nullptr : &m_topics.front();
}

const HelpTopic *HelpFile::byId(const QString &id) const
{
    // The first of several equal ids wins, and an empty id finds nothing.
    for (const HelpTopic &topic : m_topics) {
        if (!id.isEmpty() && topic.id == id)
            return &topic;
    }
    return nullptr;
}

const HelpTopic *HelpFile::byContext(int number) const
{
    // Topics without a number carry 0, so asking for 0 must not return one of them.
    for (const HelpTopic &topic : m_topics) {
        if (number != 0 && topic.context == number)
            return &topic;
    }
    return nullptr;
}

} // namespace vx
