/*
 * Tests FileDisplayCollection, the model of one remote directory listing, through a
 * FileDisplayController tree driven by FakeSession. Window wires a tree to a fake session and
 * lists paths from ls-style lines. The tests then check children, visible rows, sorting, lookups
 * by path, cell values, editing and drops. Lines added after setProcessPath stand only once
 * keepListings is called and vanish on discardListings, and rows appear only after updateAll.
 * Several tests check the state between those steps.
 */
#include "model/FileDisplayCollection.h"
#include "FakeSession.h"
#include "model/FileDisplayController.h"
#include "support/ScriptedPrompter.h"
#include "support/TestRegistry.h"

#include <QMimeData>
#include <QTest>

namespace {

using Lines = QStringList;

// The link's title is "lib"; the part after the arrow is its target.
const QString kLink = QStringLiteral("lib -> /usr/lib");

// With a mode starting with "D", the icon and lookup tests treat the link as one to a directory.
QString linkLine(const QString& name, const QString& mode = QStringLiteral("lrwxrwxrwx"))
{
    return FakeSession::fileLine(name, 8, QStringLiteral("Mar  3  2009"), mode);
}

// The visible rows in display order; hidden entries are not among them.
QStringList rowNames(const FileDisplayCollection& listing)
{
    QStringList names;
    for (qsizetype row = 0; row < listing.displayCount(); ++row)
        names.append(listing.displayObjectAtIndex(row)->fileName());
    return names;
}

// Every child in stored order, hidden ones included.
QStringList childNames(const FileDisplayCollection& listing)
{
    QStringList names;
    for (qsizetype i = 0; i < listing.count(); ++i)
        names.append(listing.objectAtIndex(i)->fileName());
    return names;
}

// The root the relisting tests start from: directories a, d and h, files f and g.
Lines sampleRoot()
{
    return { FakeSession::directoryLine(QStringLiteral("a")), FakeSession::directoryLine(QStringLiteral("d")),
             FakeSession::fileLine(QStringLiteral("f")), FakeSession::fileLine(QStringLiteral("g")),
             FakeSession::directoryLine(QStringLiteral("h")) };
}

// A listing as the views and the next listing see it: each child (the object, its kind, date and
// size), the rows and the listings registered under the children's paths.
QStringList stateOf(FileDisplayController& tree, const FileDisplayCollection& listing)
{
    QStringList state;
    for (qsizetype i = 0; i < listing.count(); ++i) {
        const FileDisplay* child = listing.objectAtIndex(i);
        // The object's address is printed in hex, so identity is part of the state: a listing
        // rebuilt with new objects compares unequal even with equal attributes.
        state.append(QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(quintptr(child), 0, 16)
                         .arg(child->fileModeString(), child->fileName(), child->fileDate())
                         .arg(child->fileSize()));
    }
    state.append(u"rows: " + rowNames(listing).join(u' '));
    const QString current = tree.currentDirectory();
    // Reads which data source each path has registered. "/n" appears only in the changed lines, so
    // a registration left behind by a discarded reply would show.
    for (const char* path : { "/a", "/d", "/f", "/h", "/n" }) {
        tree.setCurrentDirectory(QString::fromLatin1(path));
        state.append(QStringLiteral("%1 %2")
                         .arg(QLatin1StringView(path))
                         .arg(quintptr(tree.currentFileViewDataSource().get()), 0, 16));
    }
    // Restores the shown directory, so taking the state changes nothing.
    tree.setCurrentDirectory(current);
    return state;
}

// A session window with its tree; the root lists what the test serves for "/".
struct Window
{
    // The tree is declared first because the session keeps a reference to it, and root binds to
    // the tree's collection.
    FileDisplayController tree;
    FakeSession session { tree };
    FileDisplayCollection& root = *tree.collection();

    // Without a controller, the listings would have no session to send their requests to.
    Window() { tree.setController(&session); }

    void list(const QString& path, const Lines& lines)
    {
        session.serve(path, lines);
        // A path other than "/" must already be listed as a directory in its parent to have a
        // collection.
        auto* listing = path == u"/" ? &root : tree.retrieveFileDisplay(path)->asCollection();
        // A failing QVERIFY here returns only from list; the failure is still recorded for the
        // test.
        QVERIFY(listing);
        QVERIFY(session.refresh(*listing));
        // Clears the calls made while listing, so a test sees only its own.
        session.clear();
    }
    // The root of sampleRoot, and "/a" holding the file x.
    void listSample()
    {
        list(QStringLiteral("/"), sampleRoot());
        list(QStringLiteral("/a"), { FakeSession::fileLine(QStringLiteral("x")) });
    }
};

} // namespace

class FileDisplayCollectionTest : public QObject
{
    Q_OBJECT

private slots:
    void newListingDefaults()
    {
        const auto listing = FileDisplayCollection::create();
        QVERIFY(listing->isDirectory());
        QCOMPARE(listing->sortKey(), QStringLiteral("Name"));
        QVERIFY(listing->isAscending());
        QCOMPARE(listing->count(), 0);
        QCOMPARE(listing->numberOfRows(), 0);
        QCOMPARE(listing->directoryCount(), 0);
    }

    // A reply whose lines arrived and then failed (cut short) leaves the listing as it was before
    // them: the same children with their own attributes, the rows, the registered listings, and
    // the previous children still waiting to be matched by the next listing.
    void aReplyTakenBackLeavesTheListingAsItWas_data()
    {
        QTest::addColumn<bool>("relisting"); // the listing was invalidated first, as for a LIST
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<bool>("complete"); // the reply's block ended, as a login's does
        // The same five entries as sampleRoot, spelled out.
        const Lines same { FakeSession::directoryLine(QStringLiteral("a")),
                           FakeSession::directoryLine(QStringLiteral("d")), FakeSession::fileLine(QStringLiteral("f")),
                           FakeSession::fileLine(QStringLiteral("g")),
                           FakeSession::directoryLine(QStringLiteral("h")) };
        // a gets a new date, d turns into a file, f into a directory, g grows to size 99, n is
        // new, and h is listed twice.
        const Lines changed { FakeSession::directoryLine(QStringLiteral("a"), QStringLiteral("Feb  1 10:00")),
                              FakeSession::fileLine(QStringLiteral("d")),
                              FakeSession::directoryLine(QStringLiteral("f")),
                              FakeSession::fileLine(QStringLiteral("g"), 99),
                              FakeSession::directoryLine(QStringLiteral("n")),
                              FakeSession::directoryLine(QStringLiteral("h")),
                              FakeSession::directoryLine(QStringLiteral("h")) };
        QTest::newRow("relisting: the same lines") << true << sampleRoot() << false;
        QTest::newRow("relisting: refreshed, kinds swapped, new and twice-listed names") << true << changed << false;
        QTest::newRow("relisting: sorted at the block's end") << true << changed << true;
        QTest::newRow("a login's block added to a listing, sorted") << false << changed << true;
    }
    void aReplyTakenBackLeavesTheListingAsItWas()
    {
        QFETCH(bool, relisting);
        QFETCH(Lines, lines);
        QFETCH(bool, complete);
        Window w;
        w.listSample();
        FileDisplay* a = w.root.fileDisplay(u"a");
        FileDisplay* g = w.root.fileDisplay(u"g");
        // Invalidated before the state is taken, so the previous children waiting to be matched
        // are part of "before".
        if (relisting)
            w.root.invalidate();
        const QStringList before = stateOf(w.tree, w.root);

        // Lines go straight into the tree, as a reply's would, without FakeSession.
        w.tree.setProcessPath(QStringLiteral("/"));
        for (const QString& line : lines)
            w.tree.addFileDisplay(line);
        // The end of the block is where sorting happens, per the row names.
        if (complete)
            w.tree.addFileDisplayEnd();
        w.tree.discardListings();
        QCOMPARE(stateOf(w.tree, w.root), before);

        // Without an invalidate there are no previous children for a later reply to match.
        if (!relisting)
            return;
        // The next reply that stands matches the same previous children.
        w.tree.setProcessPath(QStringLiteral("/"));
        w.tree.addFileDisplay(FakeSession::directoryLine(QStringLiteral("a")));
        w.tree.addFileDisplay(FakeSession::fileLine(QStringLiteral("g")));
        w.tree.keepListings();
        w.root.updateAll();
        QCOMPARE(childNames(w.root), QStringList({ "a", "g" }));
        // a is matched as the same object and still holds its child x, listed before the discarded
        // reply.
        QCOMPARE(w.root.fileDisplay(u"a"), a);
        QCOMPARE(a->asCollection()->count(), 1);
        QCOMPARE(w.root.fileDisplay(u"g"), g);
    }

    void relistingKeepsObjects()
    {
        Window w;
        w.listSample();
        FileDisplay* a = w.root.fileDisplay(u"a");
        FileDisplay* x = a->asCollection()->objectAtIndex(0);
        FileDisplay* d = w.root.fileDisplay(u"d");
        FileDisplay* f = w.root.fileDisplay(u"f");
        // a's own sort key is changed, to show it survives a relisting of the parent.
        a->asCollection()->setSortKey(QStringLiteral("Size"));

        // a is unchanged, d gets a new date, f turns into a directory, h into a file, and g is
        // left out.
        w.list(QStringLiteral("/"),
               { FakeSession::directoryLine(QStringLiteral("a")),
                 FakeSession::directoryLine(QStringLiteral("d"), QStringLiteral("Feb  1 10:00")),
                 FakeSession::directoryLine(QStringLiteral("f")), FakeSession::fileLine(QStringLiteral("h")) });

        QCOMPARE(childNames(w.root), QStringList({ "a", "d", "f", "h" }));
        // Unchanged: the same object, with its children and its own sort order.
        QCOMPARE(w.root.fileDisplay(u"a"), a);
        QCOMPARE(a->asCollection()->objectAtIndex(0), x);
        QCOMPARE(a->asCollection()->sortKey(), QStringLiteral("Size"));
        // Changed: refreshed in place.
        QCOMPARE(w.root.fileDisplay(u"d"), d);
        QCOMPARE(d->fileDate(), QStringLiteral("Feb  1 10:00"));
        // File to directory: a new listing, registered under its path.
        FileDisplay* newF = w.root.fileDisplay(u"f");
        QVERIFY(newF != f);
        QVERIFY(newF->asCollection());
        QCOMPARE(newF->asCollection()->fullPath(), QStringLiteral("/f"));
        // A line added under "/f" lands in the new collection, which proves it is registered.
        w.tree.setProcessPath(QStringLiteral("/f"));
        w.tree.addFileDisplay(FakeSession::fileLine(QStringLiteral("inside")));
        QCOMPARE(newF->asCollection()->count(), 1);
        // Directory to file: a plain entry; the old listing is gone from the registry.
        QVERIFY(!w.root.fileDisplay(u"h")->asCollection());
        w.tree.setCurrentDirectory(QStringLiteral("/h"));
        QVERIFY(!w.tree.currentFileViewDataSource());
        // Not listed again: gone.
        QVERIFY(!w.root.fileDisplay(u"g"));
    }

    void rowsAreEmptyWhileReading()
    {
        Window w;
        const Lines lines = { FakeSession::fileLine(QStringLiteral("b")), FakeSession::fileLine(QStringLiteral("a")) };
        w.list(QStringLiteral("/"), lines);
        QCOMPARE(rowNames(w.root), QStringList({ "a", "b" }));
        // Invalidating empties both the rows and the count of children until the next updateAll.
        w.root.invalidate();
        QCOMPARE(w.root.numberOfRows(), 0);
        QCOMPARE(w.root.count(), 0);
        // Lines go straight into the root, bypassing the tree.
        for (const QString& line : lines)
            w.root.addFileDisplay(line);
        QCOMPARE(w.root.numberOfRows(), 0);
        w.root.updateAll();
        // b is listed before a, yet the rows come out a, b under the default Name ascending order.
        QCOMPARE(rowNames(w.root), QStringList({ "a", "b" }));
    }

    void linesWithoutEntryAreSkipped()
    {
        Window w;
        // A "total" header, a line that ends after its date with no name, and an empty line each
        // yield no child.
        w.list(QStringLiteral("/"),
               { QStringLiteral("total 12"), FakeSession::fileLine(QStringLiteral("a")),
                 QStringLiteral("-rw-r--r-- 1 web staff 1 Feb  9  2021"), QString() });
        QCOMPARE(childNames(w.root), QStringList({ "a" }));
    }

    void hiddenEntriesAreNoRows()
    {
        Window w;
        w.list(QStringLiteral("/"),
               { FakeSession::fileLine(QStringLiteral(".profile")),
                 FakeSession::directoryLine(QStringLiteral(".cache")), FakeSession::fileLine(QStringLiteral("c")),
                 FakeSession::directoryLine(QStringLiteral("b")) });
        // Dot-named entries are counted as children and directories but are never rows.
        QCOMPARE(rowNames(w.root), QStringList({ "b", "c" }));
        QCOMPARE(w.root.count(), 4);
        QCOMPARE(w.root.directoryCount(), 2);
        QCOMPARE(w.root.directoryAtIndex(0)->fileName(), QStringLiteral(".cache"));
        QCOMPARE(w.root.directoryAtIndex(1)->fileName(), QStringLiteral("b"));
        // Past the end, both accessors return null rather than failing.
        QVERIFY(!w.root.directoryAtIndex(2));
        QVERIFY(!w.root.displayObjectAtIndex(2));
    }

    void fileDisplay_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("found"); // full path of a listing or name of a file; null for none
        QTest::newRow("absolute") << QStringLiteral("/a/b") << QStringLiteral("/a/b");
        QTest::newRow("relative") << QStringLiteral("a/b") << QStringLiteral("/a/b");
        QTest::newRow("file below") << QStringLiteral("/a/b/c") << QStringLiteral("c");
        QTest::newRow("trailing slash") << QStringLiteral("/a/b/") << QString();
        QTest::newRow("empty path is the root") << QString() << QStringLiteral("/");
        QTest::newRow("hidden") << QStringLiteral("/.cache") << QStringLiteral("/.cache");
        // A link with a "D" mode is entered by its title, reaching what "/lib" was listed with.
        QTest::newRow("link by its title") << QStringLiteral("/lib/x") << QStringLiteral("x");
        QTest::newRow("link by its whole name") << QStringLiteral("lib -> /usr/lib") << QString();
        QTest::newRow("below a file") << QStringLiteral("/f/x") << QString();
        QTest::newRow("unknown") << QStringLiteral("/zz") << QString();
        QTest::newRow("double slash") << QStringLiteral("//a") << QString();
    }
    void fileDisplay()
    {
        QFETCH(QString, path);
        QFETCH(QString, found);
        Window w;
        // The tree holds /a/b/c, a hidden /.cache, the link lib listed as /lib with x in it, and a
        // file f.
        w.list(QStringLiteral("/"),
               { FakeSession::directoryLine(QStringLiteral("a")), FakeSession::directoryLine(QStringLiteral(".cache")),
                 linkLine(kLink, QStringLiteral("Drwxrwxrwx")), FakeSession::fileLine(QStringLiteral("f")) });
        w.list(QStringLiteral("/a"), { FakeSession::directoryLine(QStringLiteral("b")) });
        w.list(QStringLiteral("/a/b"), { FakeSession::fileLine(QStringLiteral("c")) });
        w.list(QStringLiteral("/lib"), { FakeSession::fileLine(QStringLiteral("x")) });

        const FileDisplay* result = w.root.fileDisplay(path);
        if (found.isNull()) {
            QVERIFY(!result);
            return;
        }
        QVERIFY(result);
        // A listing is identified by its full path, a file by its name.
        QCOMPARE(result->asCollection() ? result->asCollection()->fullPath() : result->fileName(), found);
    }

    // Entries are matched by their whole names among what was listed; nothing is listed for the
    // check, so a sibling whose name begins the same ("doc" beside "doc.txt") is never entered.
    void hasPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("isDirectory");
        QTest::newRow("child") << QStringLiteral("a") << true << true;
        QTest::newRow("a file beside a folder that begins its name") << QStringLiteral("a.txt") << true << false;
        QTest::newRow("a name that only begins a child's") << QStringLiteral("ab") << false << false;
        QTest::newRow("a name a child's begins") << QStringLiteral("abcd") << false << false;
        QTest::newRow("file below") << QStringLiteral("a/b") << true << false;
        QTest::newRow("directory below") << QStringLiteral("abc/y") << true << true;
        QTest::newRow("below a directory not listed") << QStringLiteral("abc/y/z") << false << false;
        QTest::newRow("below a file") << QStringLiteral("a.txt/x") << false << false;
        QTest::newRow("link by its name") << QStringLiteral("l") << true << false;
        QTest::newRow("missing") << QStringLiteral("zzz") << false << false;
        QTest::newRow("missing below") << QStringLiteral("a/q") << false << false;
    }
    void hasPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, exists);
        Window w;
        w.list(QStringLiteral("/"),
               { FakeSession::directoryLine(QStringLiteral("a")), FakeSession::fileLine(QStringLiteral("a.txt")),
                 FakeSession::directoryLine(QStringLiteral("abc")), linkLine(QStringLiteral("l -> a.txt")) });
        w.list(QStringLiteral("/a"), { FakeSession::fileLine(QStringLiteral("b")) });
        w.list(QStringLiteral("/abc"),
               { FakeSession::fileLine(QStringLiteral("x")), FakeSession::directoryLine(QStringLiteral("y")) });

        bool isDirectory = false;
        QCOMPARE(w.root.hasPath(path, &isDirectory), exists);
        // isDirectory is checked only when the path exists.
        if (exists)
            QTEST(isDirectory, "isDirectory");
        // hasPath answers from what is already listed and asks the session for nothing.
        QCOMPARE(w.session.listed(), QStringList());
    }

    void addDummyDirectory()
    {
        Window w;
        w.list(QStringLiteral("/"),
               { FakeSession::directoryLine(QStringLiteral("b")), FakeSession::fileLine(QStringLiteral("c")),
                 linkLine(kLink) });
        // The dummy is appended at the end of the rows rather than sorted in: b, c, the link, then
        // a.
        w.root.addDummyDirectory(QStringLiteral("a"));
        QCOMPARE(rowNames(w.root), QStringList({ "b", "c", kLink, "a" }));
        FileDisplayCollection* dummy = w.root.fileDisplay(u"a")->asCollection();
        QVERIFY(dummy);
        QCOMPARE(dummy->fullPath(), QStringLiteral("/a"));
        // The dummy shares the session as controller, like any listed directory.
        QCOMPARE(dummy->controller(), &w.session);
        QVERIFY(dummy->fileDate().isEmpty());
        w.tree.setCurrentDirectory(QStringLiteral("/a"));
        QCOMPARE(w.tree.currentFileViewDataSource().get(), dummy);

        // An existing name, or a link's title, changes nothing.
        w.root.addDummyDirectory(QStringLiteral("c"));
        w.root.addDummyDirectory(QStringLiteral("lib"));
        w.root.addDummyDirectory(QStringLiteral("a"));
        // Still the three listed entries plus the one dummy.
        QCOMPARE(w.root.count(), 4);

        // Without a date it sorts first by date.
        w.root.setSortKey(QStringLiteral("Date"));
        // An empty date sorts before any real one.
        w.root.childrenSort();
        QCOMPARE(rowNames(w.root).first(), QStringLiteral("a"));

        // The next listing refreshes it in place.
        w.list(QStringLiteral("/"),
               { FakeSession::directoryLine(QStringLiteral("a")), FakeSession::directoryLine(QStringLiteral("b")) });
        // The dummy is matched by name and refreshed in place with the date directoryLine writes
        // by default.
        QCOMPARE(w.root.fileDisplay(u"a"), dummy);
        QCOMPARE(dummy->fileDate(), QStringLiteral("Jan 15 12:34"));
    }

    void removeObjectOfName()
    {
        Window w;
        w.list(QStringLiteral("/"),
               { FakeSession::fileLine(QStringLiteral("a")), FakeSession::directoryLine(QStringLiteral("b")),
                 FakeSession::fileLine(QStringLiteral("c")) });
        // Removing the only directory drops it from children, rows and the directory count alike.
        w.root.removeObjectOfName(QStringLiteral("b"));
        QCOMPARE(childNames(w.root), QStringList({ "a", "c" }));
        QCOMPARE(rowNames(w.root), QStringList({ "a", "c" }));
        QCOMPARE(w.root.directoryCount(), 0);
        // An unknown name is ignored.
        w.root.removeObjectOfName(QStringLiteral("zz"));
        QCOMPARE(w.root.count(), 2);
    }

    void objectValue_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        // 4294967296 is 2^32, so the size does not fit in 32 bits. The mode "----r--r--" reads as
        // 044.
        const QString file = QStringLiteral("----r--r-- 1 web staff 4294967296 Jan 15 12:34 big");
        QTest::newRow("Icon of a directory")
            << FakeSession::directoryLine(QStringLiteral("d")) << QStringLiteral("Icon")
            << QVariant::fromValue(FileDisplayCollection::CellIcon::Folder);
        QTest::newRow("Icon of a link to a directory")
            << linkLine(kLink, QStringLiteral("Drwxrwxrwx")) << QStringLiteral("Icon")
            << QVariant::fromValue(FileDisplayCollection::CellIcon::Folder);
        QTest::newRow("Icon of a file") << file << QStringLiteral("Icon")
                                        << QVariant::fromValue(FileDisplayCollection::CellIcon::Document);
        QTest::newRow("Name of a link") << linkLine(kLink) << QStringLiteral("Name") << QVariant(kLink);
        QTest::newRow("Owner") << file << QStringLiteral("Owner") << QVariant(QStringLiteral("web"));
        QTest::newRow("Group") << file << QStringLiteral("Group") << QVariant(QStringLiteral("staff"));
        QTest::newRow("Date as listed") << file << QStringLiteral("Date") << QVariant(QStringLiteral("Jan 15 12:34"));
        QTest::newRow("Size of 4 GiB") << file << QStringLiteral("Size") << QVariant(QStringLiteral("4294967296"));
        QTest::newRow("Mode in three digits") << file << QStringLiteral("Mode") << QVariant(QStringLiteral("044"));
        // An unknown column gives an empty string rather than an invalid value, unlike a row out
        // of range.
        QTest::newRow("other column") << file << QStringLiteral("Comment") << QVariant(QString());
    }
    void objectValue()
    {
        QFETCH(QString, line);
        QFETCH(QString, column);
        Window w;
        w.list(QStringLiteral("/"), { line });
        QTEST(w.root.objectValue(column, 0), "value");
        QVERIFY(!w.root.objectValue(column, 1).isValid());
        QVERIFY(!w.root.objectValue(column, -1).isValid());
    }

    void edit_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<uint>("mode");

        // fileLine's default mode reads as 644, as the expected modes show.
        const QString file = FakeSession::fileLine(QStringLiteral("old.txt"));
        const QString name = QStringLiteral("Name");
        const QString mode = QStringLiteral("Mode");
        // Any edit that gets past the unchanged-value check starts by moving the session to the
        // listing's directory.
        const QString toDir = QStringLiteral("clientSetCurrentDirectory /");
        // The directory is set again only after a rename that succeeds; a refused rename stops
        // before it.
        QTest::newRow("rename") << file << name << QStringLiteral("new.txt") << true
                                << QStringList({ toDir, "renameFile / old.txt new.txt", "setCurrentDirectory /" })
                                << QStringList() << 644u;
        QTest::newRow("rename refused") << file << name << QStringLiteral("new.txt") << false
                                        << QStringList({ toDir, "renameFile / old.txt new.txt" }) << QStringList()
                                        << 644u;
        // A link is renamed by its title: "lib" to "lib2", leaving the arrow and target out.
        QTest::newRow("rename a link from its title")
            << linkLine(kLink) << name << QStringLiteral("lib2") << true
            << QStringList({ toDir, "renameFile / lib lib2", "setCurrentDirectory /" }) << QStringList() << 777u;
        // An unchanged value sends nothing at all, not even the change of directory.
        QTest::newRow("same name sends nothing")
            << file << name << QStringLiteral("old.txt") << true << QStringList() << QStringList() << 644u;
        QTest::newRow("link title unchanged sends nothing")
            << linkLine(kLink) << name << QStringLiteral("lib") << true << QStringList() << QStringList() << 777u;
        QTest::newRow("mode") << file << mode << QStringLiteral("700") << true
                              << QStringList({ toDir, "chmod / old.txt 700" }) << QStringList() << 700u;
        // Unlike a rename, chmod names a link by its whole listed name, target included.
        QTest::newRow("mode of a link names it with its target")
            << linkLine(kLink) << mode << QStringLiteral("755") << true
            << QStringList({ toDir, "chmod / lib -> /usr/lib 755" }) << QStringList() << 755u;
        QTest::newRow("mode refused") << file << mode << QStringLiteral("700") << false
                                      << QStringList({ toDir, "chmod / old.txt 700" }) << QStringList() << 644u;
        // Only exactly three digits are accepted. Two or four are refused locally with a message,
        // and the mode stays 644.
        QTest::newRow("mode of two digits") << file << mode << QStringLiteral("75") << true << QStringList({ toDir })
                                            << QStringList({ "Invalid mode format" }) << 644u;
        QTest::newRow("mode of four digits") << file << mode << QStringLiteral("0755") << true << QStringList({ toDir })
                                             << QStringList({ "Invalid mode format" }) << 644u;
        QTest::newRow("same mode sends nothing")
            << file << mode << QStringLiteral("644") << true << QStringList() << QStringList() << 644u;
        // Owner is editable but nothing is sent for it beyond the change of directory.
        QTest::newRow("other column changes nothing") << file << QStringLiteral("Owner") << QStringLiteral("root")
                                                      << true << QStringList({ toDir }) << QStringList() << 644u;
    }
    void edit()
    {
        QFETCH(QString, line);
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        // The prompter exists before anything that might report a message.
        ScriptedPrompter prompter;
        Window w;
        w.list(QStringLiteral("/"), { line });
        w.session.setRenameResult(accepted);
        w.session.setChmodResult(accepted);

        // shouldEdit must come first; it records the column that setObjectValue then edits.
        QVERIFY(w.root.shouldEdit(column, 0));
        QCOMPARE(w.root.identifierTagOnEdit(), column);
        // With a single row sorted by Name, nothing moves, and setObjectValue returns no row in
        // every case here.
        QCOMPARE(w.root.setObjectValue(value, column, 0), std::nullopt);
        QTEST(w.session.calls(), "calls");
        QTEST(prompter.messages(), "messages");
        // The mode changes only after an accepted chmod of a valid value.
        QTEST(w.root.displayObjectAtIndex(0)->fileMode(), "mode");
    }

    void modeEditResortsByMode()
    {
        Window w;
        // Modes are 600 for a, the default 644 for b and 755 for c.
        w.list(QStringLiteral("/"),
               { FakeSession::fileLine(QStringLiteral("a"), 1, QStringLiteral("Jan  1  2020"),
                                       QStringLiteral("-rw-------")),
                 FakeSession::fileLine(QStringLiteral("b")),
                 FakeSession::fileLine(QStringLiteral("c"), 1, QStringLiteral("Jan  1  2020"),
                                       QStringLiteral("-rwxr-xr-x")) });
        QVERIFY(w.root.didClickTableColumn(QStringLiteral("Mode")));
        QCOMPARE(rowNames(w.root), QStringList({ "a", "b", "c" }));
        w.root.shouldEdit(QStringLiteral("Mode"), 0);
        // The value offered for editing is the current mode in three digits.
        QCOMPARE(w.root.columnValueOnEdit(), QStringLiteral("600"));
        // At 777, a moves past c; the value returned is its new row, 2.
        QCOMPARE(w.root.setObjectValue(QStringLiteral("777"), QStringLiteral("Mode"), 0), qsizetype(2));
        QCOMPARE(rowNames(w.root), QStringList({ "b", "c", "a" }));
    }

    void headerClick_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("indicator"); // null: the last click changed nothing
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("new column ascending")
            << QStringList({ "Size" }) << QStringLiteral("Size") << true << QStringList({ "b", "c", "a" });
        QTest::newRow("second click descending")
            << QStringList({ "Size", "Size" }) << QStringLiteral("Size") << false << QStringList({ "a", "c", "b" });
        QTest::newRow("third click ascending again")
            << QStringList({ "Size", "Size", "Size" }) << QStringLiteral("Size") << true
            << QStringList({ "b", "c", "a" });
        // Name is already the key, so the first click on it flips it to descending.
        QTest::newRow("current key flips")
            << QStringList({ "Name" }) << QStringLiteral("Name") << false << QStringList({ "c", "b", "a" });
        // Switching to Date starts ascending even though Size was descending. The years 2019,
        // 2020, 2021 give c, a, b.
        QTest::newRow("another column starts ascending")
            << QStringList({ "Size", "Size", "Date" }) << QStringLiteral("Date") << true
            << QStringList({ "c", "a", "b" });
        // Icon is no sort key: no indicator is returned, and the key stays Name ascending.
        QTest::newRow("Icon is no sort key")
            << QStringList({ "Icon" }) << QString() << true << QStringList({ "a", "b", "c" });
    }
    void headerClick()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QString, indicator);
        QFETCH(bool, ascending);
        Window w;
        // Sizes 300, 100, 200 and years 2020, 2021, 2019 give Size and Date each their own order.
        w.list(QStringLiteral("/"),
               { FakeSession::fileLine(QStringLiteral("a"), 300, QStringLiteral("Jan  1  2020")),
                 FakeSession::fileLine(QStringLiteral("b"), 100, QStringLiteral("Jan  1  2021")),
                 FakeSession::fileLine(QStringLiteral("c"), 200, QStringLiteral("Jan  1  2019")) });
        std::optional<FileDisplayCollection::SortIndicator> shown;
        for (const QString& column : clicks)
            shown = w.root.didClickTableColumn(column);
        if (indicator.isNull()) {
            QVERIFY(!shown);
            QCOMPARE(w.root.sortKey(), QStringLiteral("Name"));
        } else {
            QVERIFY(shown);
            QCOMPARE(shown->column, indicator);
            QCOMPARE(shown->ascending, ascending);
            QCOMPARE(w.root.sortKey(), indicator);
        }
        // The direction is checked in both branches, including after a click that changed nothing.
        QCOMPARE(w.root.isAscending(), ascending);
        QTEST(rowNames(w.root), "rows");
    }

    void dropGoesToTheController_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << true;
        QTest::newRow("refused") << false;
    }
    void dropGoesToTheController()
    {
        QFETCH(bool, accepted);
        Window w;
        w.list(QStringLiteral("/"), { FakeSession::directoryLine(QStringLiteral("up")) });
        w.session.setDropResult(accepted);
        QMimeData drop;
        drop.setText(QStringLiteral("files"));
        // The drop on "/up" is handed to the session with the listing's path and the drop's text,
        // and its result comes back unchanged.
        QCOMPARE(w.root.fileDisplay(u"up")->asCollection()->acceptDrop(drop), accepted);
        QCOMPARE(w.session.calls(), QStringList({ "droppedFromFinder /up files" }));
    }
};

PLUMOXA_TEST(FileDisplayCollectionTest);

#include "FileDisplayCollectionTest.moc"
