// Listing lines: parsing, a whole LIST reply scanned or read as it arrives, re-listing a directory, sorting its rows.
#include "model/FileDisplay.h"
#include "model/FileDisplayCollection.h"
#include "model/FileDisplayController.h"
#include "protocol/ListingReplyReader.h"
#include "protocol/XmlResponseScanner.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

constexpr int kEntries = 100000;

// Synthetic ls -l lines. Every tenth entry (i % 10 == 0) is a folder "file-i.d", and sizes are i *
// 7919 % 100000000. For example, i = 1 gives "-rw-r--r--   1 web1 staff       7919 Feb  2 01:01
// file-1.txt", while i = 3 gives a year ("  2019") instead of a time.
QStringList listingLines(int count)
{
    static const char* months[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        const bool dir = i % 10 == 0;
        lines.append(
            QStringLiteral("%1rw-r--r--   1 web%2 staff  %3 %4 %5 %6 file-%7.%8")
                .arg(dir ? u'd' : u'-')
                .arg(i % 7)
                .arg(qint64(i) * 7919 % 100000000, 9)
                .arg(QLatin1StringView(months[i % 12]))
                .arg(i % 28 + 1, 2)
                .arg(i % 3 == 0
                         ? QStringLiteral(" 2019")
                         : QStringLiteral("%1:%2").arg(i % 24, 2, 10, QChar(u'0')).arg(i % 60, 2, 10, QChar(u'0')))
                .arg(i)
                .arg(dir ? QStringLiteral("d") : QStringLiteral("txt")));
    }
    return lines;
}

const QStringList& lines()
{
    // Built once on first use and shared by every benchmark, so making the lines is never timed.
    static const QStringList all = listingLines(kEntries);
    return all;
}

void parseListingLines(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QString& line : lines())
            benchmark::DoNotOptimize(FileDisplay::parseListingLine(line));
    }
    // Items are the lines parsed, kEntries per pass.
    state.SetItemsProcessed(state.iterations() * lines().size());
}
BENCHMARK(parseListingLines)->Unit(benchmark::kMillisecond);

void scanListReply(benchmark::State& state)
{
    // The whole LIST reply is built once outside the loop, each line in a <path> element. Only the
    // scanning is timed.
    QString reply = QStringLiteral("<login_result>TRUE</login_result><command>LIST</command><command_result>TRUE"
                                   "</command_result><current_dir>/d</current_dir><result_count>1</result_count>"
                                   "<list path=\"/d\">");
    for (const QString& line : lines())
        reply += u"<path>" + line + u"</path>\n";
    reply += u"</list>";
    for (auto _ : state) {
        XmlResponseScanner scanner(reply, nullptr);
        benchmark::DoNotOptimize(scanner.scan());
    }
    state.SetItemsProcessed(state.iterations() * lines().size());
}
BENCHMARK(scanListReply)->Unit(benchmark::kMillisecond);

// The same reply read as it arrives, in pieces of 64 KiB of UTF-8, its lines handed on.
void readListReplyInPieces(benchmark::State& state)
{
    QByteArray reply = "<login_result>TRUE</login_result><command>LIST</command><command_result>TRUE"
                       "</command_result><current_dir>/d</current_dir><result_count>1</result_count>"
                       "<list path=\"/d\">";
    for (const QString& line : lines())
        reply += "<path>" + line.toUtf8() + "</path>\n";
    reply += "</list>";
    // The reply is cut at fixed 64 KiB offsets, whatever the element bounds, so pieces can split a
    // <path> element in two. The last piece is shorter.
    constexpr qsizetype kPiece = 64 * 1024;
    for (auto _ : state) {
        qsizetype handedOn = 0;
        ListingReplyReader reader(ReplyEncoding::Utf8,
                                  [&handedOn](const QList<ListingEvent>& events) { handedOn += events.size(); });
        for (qsizetype at = 0; at < reply.size(); at += kPiece)
            reader.feed(QByteArrayView(reply).sliced(at, std::min(kPiece, reply.size() - at)));
        benchmark::DoNotOptimize(reader.finish(true));
        benchmark::DoNotOptimize(handedOn);
    }
    state.SetItemsProcessed(state.iterations() * lines().size());
}
BENCHMARK(readListReplyInPieces)->Unit(benchmark::kMillisecond);

// A directory listed once, then listed again unchanged (the common refresh).
void relistDirectory(benchmark::State& state)
{
    // The first listing is built outside the loop. Each pass then invalidates the root and feeds
    // it the same lines again.
    FileDisplayController tree;
    tree.setProcessPath(QStringLiteral("/"));
    for (const QString& line : lines())
        tree.addFileDisplay(line);
    tree.keepListings();
    FileDisplayCollection& root = *tree.collection();
    root.updateAll();
    for (auto _ : state) {
        root.invalidate();
        tree.setProcessPath(QStringLiteral("/"));
        for (const QString& line : lines())
            tree.addFileDisplay(line);
        tree.keepListings();
        root.updateAll();
    }
    state.SetItemsProcessed(state.iterations() * lines().size());
}
BENCHMARK(relistDirectory)->Unit(benchmark::kMillisecond);

void sortRows(benchmark::State& state, const char* key)
{
    FileDisplayController tree;
    tree.setProcessPath(QStringLiteral("/"));
    for (const QString& line : lines())
        tree.addFileDisplay(line);
    tree.keepListings();
    FileDisplayCollection& root = *tree.collection();
    root.setSortKey(QString::fromLatin1(key));
    bool ascending = true;
    for (auto _ : state) {
        // The first pass sets descending, and each later pass flips the order, so no pass is asked
        // to sort rows already in its order.
        root.setAscending(ascending = !ascending);
        root.childrenSort();
    }
    state.SetItemsProcessed(state.iterations() * root.displayCount());
}
// One benchmark per sort key, each named after the key it captures.
BENCHMARK_CAPTURE(sortRows, Name, "Name")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sortRows, Owner, "Owner")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sortRows, Date, "Date")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sortRows, Size, "Size")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sortRows, Mode, "Mode")->Unit(benchmark::kMillisecond);

} // namespace
