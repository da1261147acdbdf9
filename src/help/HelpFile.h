#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vx {

// One topic of the help file.
struct HelpTopic {
    QString id;      // the name links use: <a href="#id">
    int context = 0; // its help context number; 0 for topics only reached by links and the index
    QString title;   // the heading's text
    QStringList keywords;
    QString html; // the topic's HTML, heading included
};

// The help file vantorix.HLP: UTF-8 HTML in which every <h1> starts a topic that runs to the next <h1>
// (or to </body>). The heading carries the topic's attributes:
//     <h1 id="mixer-window" data-context="360" data-keywords="mixer; volume; levels">Mixer Volumes</h1>
// id names the topic for links (href="#mixer-window"); data-context is its help context number, if it has
// one; data-keywords are its index entries, separated by ";". The topic whose id is "contents" is the
// contents topic (the first topic when there is none). A <style> in the head applies to every topic. The
// file is plain HTML, so it also reads as one page in any web browser.
class HelpFile {
public:
    // Reads and parses the file; false with errorString() set when it cannot be read or holds no topic.
    bool load(const QString &path);

    bool isLoaded() const { return !m_topics.empty(); }
    QString errorString() const { return m_error; }
    QString styleSheet() const { return m_styleSheet; }
    const std::vector<HelpTopic> &topics() const { return m_topics; }

    const HelpTopic *contents() const;
    const HelpTopic *byId(const QString &id) const;
    const HelpTopic *byContext(int number) const;

private:
    std::vector<HelpTopic> m_topics;
    QString m_styleSheet;
    QString m_error;
};

} // namespace vx
