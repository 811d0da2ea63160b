#pragma once

#include <QList>
#include <QStringView>

#include <initializer_list>
#include <utility>

// Where the tag starts, in any letter case, at or after from; -1 when nowhere. Every tag of a
// reply starts with a character that has no letter case ('<', '"' or a line feed), so the search
// runs as a plain character search and compares the rest only where that character stands: a
// listing reply holds a hundred thousand tags and more.
qsizetype indexOfTag(QStringView text, QStringView tag, qsizetype from);

// One thing the list blocks of a reply say, in order.
struct ListingEvent
{
    enum class Kind {
        Path, // a block begins: text is the directory its lines describe
        Line, // one listing line of that directory
        End, // the block of a login's reply ends: its listing is complete
    };
    Kind kind = Kind::Line;
    QStringView text;
};

// Reads the list blocks of a reply, <list path="/dir"><path>line</path>...</list>, by the rules of
// the reply's scan: tags in any letter case, the first empty line ends a block's lines, and a value
// whose closing tag is missing runs to the end of its block (a line) or of the reply. The text may
// arrive in pieces: each call reads what the text so far tells for certain and says how much of it
// is done with, so that a listing never has to be held whole.
class ListBlockScanner
{
public:
    // blocks: how many the reply announced; complete: each block ends with an End event.
    ListBlockScanner(qsizetype blocks, bool complete);

    // Reads text, which is what the previous call left unread followed by what arrived since, and
    // appends what it found to events (viewing into text). Returns how much of the start of text
    // is read; the rest must be given again. atEnd: nothing follows the text. whole: the reply is
    // known whole (its length was announced), so a block without its end runs to the end of the
    // reply instead of being cut short.
    qsizetype scan(QStringView text, bool atEnd, bool whole, QList<ListingEvent>& events);

    // The reply ended inside a block and is not known whole.
    bool isCutShort() const { return m_cutShort; }

private:
    enum class State { SeekBlock, InPath, BetweenLines, InLine, SkipToClose, Done };

    // The first of the tags at or after from: where it starts and which one; -1 when none.
    static std::pair<qsizetype, QStringView> firstTag(QStringView text, qsizetype from,
                                                      std::initializer_list<QStringView> tags);
    // The value that started at the beginning of text has no end yet: keep all of it, and
    // remember how far it was searched.
    qsizetype keepValue(QStringView text, qsizetype longestTag);
    // The reply ended with the text, inside a block.
    qsizetype endInsideBlock(QStringView text, bool whole, QList<ListingEvent>& events);
    void endBlock(QList<ListingEvent>& events);

    State m_state = State::SeekBlock;
    qsizetype m_blocksLeft;
    const bool m_complete;
    // How much of the value kept at the start of the text was searched for its end already.
    qsizetype m_searched = 0;
    bool m_cutShort = false;
};
