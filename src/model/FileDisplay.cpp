/*
 * Turns one line of a long Unix directory listing into a shared entry and gives its fields back in
 * the forms the file table shows and sorts by. parseListingLine only splits the line into views,
 * with no copying; the constructor and copyFrom then copy those views into the entry's own
 * strings, work out the mode number and the sortable date number, and reuse strings that are
 * already equal. The owning listing hands down a sort column and direction before it sorts, and
 * compare reads them. The date number is built from the listed text and today's local date, which
 * is cached per thread.
 */
#include "model/FileDisplay.h"

#include "util/RemotePath.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr char16_t kSpace = u' ';

// A month's number is its index plus one; a name found in none of them leaves the month at 0.
constexpr std::array<QStringView, 12> kMonths
    = { u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec" };

// Indexed by one octal digit: 5 gives "r-x".
constexpr std::array<QStringView, 8> kTriplets = { u"---", u"--x", u"-w-", u"-wx", u"r--", u"r-x", u"rw-", u"rwx" };
// A digit outside the octal range (reachable through an in-table mode edit the server accepted).
constexpr QStringView kUnknownTriplet = u"???";

qsizetype skipSpaces(QStringView text, qsizetype i)
{
    while (i < text.size() && text[i] == kSpace)
        ++i;
    return i;
}

qsizetype skipWord(QStringView text, qsizetype i)
{
    while (i < text.size() && text[i] != kSpace)
        ++i;
    return i;
}

// Only ASCII digits, so the value of a digit is always its code minus '0'.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The leading decimal digits after an optional "+", as an unsigned 64-bit number; saturates.
quint64 readSize(QStringView word)
{
    qsizetype i = word.startsWith(u'+') ? 1 : 0;
    quint64 value = 0;
    constexpr quint64 kMax = std::numeric_limits<quint64>::max();
    for (; i < word.size() && isDigit(word[i]); ++i) {
        const quint64 digit = word[i].unicode() - u'0';
        // value * 10 + digit would go past the maximum exactly when value > (max - digit) / 10, so
        // the test runs before the multiplication and the result sticks at the maximum.
        if (value > (kMax - digit) / 10)
            return kMax;
        value = value * 10 + digit;
    }
    return value;
}

// The leading decimal digits after leading spaces; capped so that the date number cannot overflow.
quint64 readDateNumber(QStringView text)
{
    constexpr quint64 kCap = 999999999;
    quint64 value = 0;
    // The cap is applied at every step, so value is at most 999999999 before it is multiplied by
    // 10 and never overflows.
    for (qsizetype i = skipSpaces(text, 0); i < text.size() && isDigit(text[i]); ++i)
        value = std::min(kCap, value * 10 + (text[i].unicode() - u'0'));
    return value;
}

// Today's date in the local time zone, read from the clock cheaply: a listing computes one date
// number per line, and converting every reading to local time would cost more than the parse.
QDate today()
{
    thread_local QDate s_today;
    thread_local qint64 s_dayStart = 0;
    thread_local qint64 s_dayEnd = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The local day's span is worked out only when the clock leaves it: the first call finds an
    // empty span, and a new one is needed after midnight or when the clock goes back.
    if (now < s_dayStart || now >= s_dayEnd) {
        s_today = QDateTime::fromMSecsSinceEpoch(now).date();
        s_dayStart = s_today.startOfDay().toMSecsSinceEpoch();
        s_dayEnd = s_today.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    return s_today;
}

template<typename T> int threeWay(const T& a, const T& b)
{
    // Needs only operator<, and always gives exactly -1, 0 or 1.
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareText(const QString& a, const QString& b)
{
    // QString::compare may give any negative or positive number; threeWay narrows it to -1, 0 or
    // 1.
    return threeWay(QString::compare(a, b, Qt::CaseSensitive), 0);
}

void assignIfDifferent(QString& field, QStringView value)
{
    if (field != value)
        field = value.toString();
}

} // namespace

std::optional<FileDisplay::ListingFields> FileDisplay::parseListingLine(QStringView line)
{
    // Positions 0 to 9 (type and nine mode letters) are read below without checks, so they must
    // exist.
    if (line.size() < 10)
        return std::nullopt;

    ListingFields fields;
    switch (line[0].unicode()) {
    case u'd':
        fields.isDirectory = true;
        break;
    case u'l':
        fields.isLink = true;
        break;
    // 'D' sets both flags: such an entry is both a link and a directory.
    case u'D':
        fields.isDirectory = true;
        fields.isLink = true;
        break;
    default:
        break;
    }

    // Only r, w and x count: set-id and sticky letters in an execute position add nothing.
    std::array<uint, 3> digits = { 0, 0, 0 };
    for (qsizetype i = 1; i <= 9; ++i) {
        // Positions 1-3, 4-6 and 7-9 add into the user, group and other digit.
        uint& digit = digits[(i - 1) / 3];
        switch (line[i].unicode()) {
        case u'r':
            digit += 4;
            break;
        case u'w':
            digit += 2;
            break;
        case u'x':
            digit += 1;
            break;
        default:
            break;
        }
    }
    // "rwxr-xr-x" gives the digits 7, 5 and 5, which become 755.
    fields.mode = digits[0] * 100 + digits[1] * 10 + digits[2];

    // Link count, then owner.
    qsizetype p = skipSpaces(line, 10);
    // Skips the link count word, so that begin lands on the owner.
    p = skipSpaces(line, skipWord(line, p));
    qsizetype begin = p;
    p = skipWord(line, p);
    fields.owner = line.sliced(begin, p - begin);

    begin = skipSpaces(line, p);
    p = skipWord(line, begin);
    fields.group = line.sliced(begin, p - begin);

    begin = skipSpaces(line, p);
    p = skipWord(line, begin);
    // An empty or non-numeric word reads as size 0.
    fields.size = readSize(line.sliced(begin, p - begin));

    // Three words; the spaces between them stay as listed.
    begin = skipSpaces(line, p);
    // The date spans three words, such as "Jan  5 12:34", taken as a single view.
    p = skipWord(line, begin);
    p = skipWord(line, skipSpaces(line, p));
    p = skipWord(line, skipSpaces(line, p));
    fields.date = line.sliced(begin, p - begin);

    // One separating space; further leading spaces belong to the name.
    if (p + 1 >= line.size())
        return std::nullopt;
    // The name runs to the end of the line, link target included; a line with nothing past the
    // date has no name and is refused above.
    fields.name = line.sliced(p + 1);
    return fields;
}

std::shared_ptr<FileDisplay> FileDisplay::fileDisplayWithFtpResult(QStringView line)
{
    const auto listed = parseListingLine(line);
    if (!listed)
        return nullptr;
    return std::make_shared<FileDisplay>(*listed);
}

FileDisplay::FileDisplay() = default;

FileDisplay::FileDisplay(const ListingFields& listed, const FileDisplay* neighbour)
{
    // Taking the neighbour's strings and date number first lets copyFrom keep them wherever they
    // are equal, so equal texts share one QString buffer and the date number is not worked out
    // again.
    if (neighbour) {
        m_date = neighbour->m_date;
        m_integerFileDate = neighbour->m_integerFileDate;
        m_owner = neighbour->m_owner;
        m_group = neighbour->m_group;
    }
    copyFrom(listed);
}

FileDisplay::~FileDisplay() = default;

namespace {

// The identifiers of the columns, in the order of FileDisplay::Column.
constexpr std::array<QStringView, FileDisplay::kColumnCount> kColumnIdentifiers
    = { u"Icon", u"Name", u"Owner", u"Group", u"Date", u"Size", u"Mode" };

} // namespace

FileDisplay::Column FileDisplay::columnOf(QStringView identifier)
{
    for (int column = 0; column < kColumnCount; ++column) {
        if (identifier == kColumnIdentifiers[column])
            return Column(column);
    }
    return Column::Other;
}

QString FileDisplay::columnIdentifier(Column column)
{
    // Other is one past the last identifier and has no entry in the array.
    return column == Column::Other ? QString() : kColumnIdentifiers[int(column)].toString();
}

qsizetype FileDisplay::count() const
{
    return 0;
}

FileDisplayCollection* FileDisplay::asCollection()
{
    return nullptr;
}

const FileDisplayCollection* FileDisplay::asCollection() const
{
    return nullptr;
}

QString FileDisplay::fileTitle() const
{
    const QStringView title = fileTitleView();
    // When nothing was cut off, m_name itself is returned and no new string is made.
    return title.size() == m_name.size() ? m_name : title.toString();
}

QStringView FileDisplay::fileTitleView() const
{
    if (!m_isLink)
        return m_name;
    return RemotePath::withoutLinkTarget(m_name);
}

QString FileDisplay::fileModeString() const
{
    const auto triplet = [](uint digit) { return digit < kTriplets.size() ? kTriplets[digit] : kUnknownTriplet; };
    // A 'D' entry has both flags and shows as 'd'.
    const QChar type = m_isDirectory ? u'd' : (m_isLink ? u'l' : u'-');
    QString text;
    text.reserve(10);
    text += type;
    text += triplet(m_mode / 100);
    text += triplet(m_mode / 10 % 10);
    text += triplet(m_mode % 10);
    return text;
}

quint64 FileDisplay::integerFileDate(QStringView date, QDate today)
{
    // The layout needs at least "Mmm dd " before the rest: the month is at 0-2, the day at 4-5 and
    // the time or year from 7 on.
    if (date.size() < 7)
        return 0;
    quint64 month = 0;
    for (qsizetype i = 0; i < qsizetype(kMonths.size()); ++i) {
        if (date.first(3) == kMonths[i]) {
            month = i + 1;
            break;
        }
    }
    const quint64 day = readDateNumber(date.sliced(4, 2));
    const QStringView rest = date.sliced(7);

    quint64 year = 0;
    quint64 hour = 0;
    quint64 minute = 0;
    // A colon means "hh:mm" in place of a year. The year is then today's year, or the one before
    // it when the month and day lie after today.
    if (rest.contains(u':')) {
        if (rest.size() < 3)
            return 0;
        // A listing shows the time instead of the year for the recent past, so a month and day
        // after today lie in the year before.
        year = today.year();
        const bool afterToday
            = month > quint64(today.month()) || (month == quint64(today.month()) && day > quint64(today.day()));
        if (afterToday)
            --year;
        hour = readDateNumber(rest.first(2));
        minute = readDateNumber(rest.sliced(3));
    } else {
        year = readDateNumber(rest);
    }
    // Each field has its own decimal places: month 3, day 7, 12:34 adds 3071234 to the year times
    // 10^8.
    return year * 100000000 + month * 1000000 + day * 10000 + hour * 100 + minute;
}

int FileDisplay::compare(const FileDisplay& other) const
{
    int result = 0;
    // Icon and Other have no case here and sort by name.
    switch (Column(m_parentSortColumn)) {
    case Column::Owner:
        result = compareText(m_owner, other.m_owner);
        break;
    case Column::Group:
        result = compareText(m_group, other.m_group);
        break;
    case Column::Date:
        result = threeWay(quint64(m_integerFileDate), quint64(other.m_integerFileDate));
        break;
    case Column::Size:
        result = threeWay(m_size, other.m_size);
        break;
    case Column::Mode:
        result = threeWay(quint64(m_mode), quint64(other.m_mode));
        break;
    default:
        result = compareText(m_name, other.m_name);
        break;
    }
    return m_parentAscending ? result : -result;
}

bool FileDisplay::isEqualFile(const FileDisplay& other) const
{
    // Neither the handed-down sort state nor the date number is compared; the date number follows
    // from the date text.
    return m_isDirectory == other.m_isDirectory && m_isLink == other.m_isLink && m_size == other.m_size
        && m_mode == other.m_mode && m_name == other.m_name && m_date == other.m_date && m_owner == other.m_owner
        && m_group == other.m_group;
}

bool FileDisplay::isEqualFile(const ListingFields& listed) const
{
    return m_isDirectory == listed.isDirectory && m_isLink == listed.isLink && m_size == listed.size
        && m_mode == listed.mode && m_name == listed.name && m_date == listed.date && m_owner == listed.owner
        && m_group == listed.group;
}

void FileDisplay::copyFrom(const FileDisplay& other)
{
    m_name = other.m_name;
    m_date = other.m_date;
    m_owner = other.m_owner;
    m_group = other.m_group;
    m_size = other.m_size;
    m_mode = other.m_mode;
    m_isDirectory = other.m_isDirectory;
    m_isLink = other.m_isLink;
    // The date number is copied, not worked out again, so it keeps the day that other computed it
    // on.
    m_integerFileDate = other.m_integerFileDate;
}

void FileDisplay::copyFrom(const ListingFields& listed)
{
    // A refreshed entry mostly keeps its texts; reusing them saves an allocation per field.
    assignIfDifferent(m_name, listed.name);
    // The date number is only worked out again when the text changed. The cap keeps it within the
    // 40-bit field.
    if (m_date != listed.date) {
        m_date = listed.date.toString();
        // A year past 9999 sorts as the last of them.
        m_integerFileDate = std::min<quint64>(integerFileDate(m_date, today()), 999912312359);
    }
    assignIfDifferent(m_owner, listed.owner);
    assignIfDifferent(m_group, listed.group);
    m_size = listed.size;
    m_mode = listed.mode;
    m_isDirectory = listed.isDirectory;
    m_isLink = listed.isLink;
}
