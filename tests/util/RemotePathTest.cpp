/*
 * Tests RemotePath, a value type for slash-separated server paths. The constructor tidies slashes
 * and splits a path into parent and name. resolved applies a typed path to a start directory,
 * handling "." and "..". isBelow and isSameOrBelow compare whole names, and withoutLinkTarget cuts
 * a listing's " -> target" part. The constructor keeps dots as plain names, while resolved
 * interprets them.
 */
#include "util/RemotePath.h"
#include "support/TestRegistry.h"

#include <QTest>

class RemotePathTest : public QObject
{
    Q_OBJECT

private slots:
    // A path as the model and the servers give it: slashes tidied, names kept verbatim.
    void parts_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("name");
        // The root is its own parent and has an empty name.
        QTest::newRow("root") << "/"
                              << "/"
                              << "/"
                              << "";
        // An empty string normalizes to the root.
        QTest::newRow("empty is the root") << ""
                                           << "/"
                                           << "/"
                                           << "";
        QTest::newRow("under the root") << "/doc"
                                        << "/doc"
                                        << "/"
                                        << "doc";
        QTest::newRow("deeper") << "/home/u/doc.txt"
                                << "/home/u/doc.txt"
                                << "/home/u"
                                << "doc.txt";
        // A leading slash is added, doubled slashes collapse and a trailing slash is dropped.
        QTest::newRow("trailing and doubled slashes") << "//home//u/"
                                                      << "/home/u"
                                                      << "/home"
                                                      << "u";
        QTest::newRow("no leading slash") << "home/u"
                                          << "/home/u"
                                          << "/home"
                                          << "u";
        // The constructor does not interpret "." or "..": they stay in the path, and "." is the
        // last name.
        QTest::newRow("dots are names here") << "/a/../b/."
                                             << "/a/../b/."
                                             << "/a/../b"
                                             << ".";
        // Spaces around a name and an arrow inside it are kept; cutting link targets is
        // withoutLinkTarget's job.
        QTest::newRow("spaces and arrows kept") << "/a/ x -> y "
                                                << "/a/ x -> y "
                                                << "/a"
                                                << " x -> y ";
    }
    void parts()
    {
        QFETCH(QString, given);
        QFETCH(QString, path);
        QFETCH(QString, parent);
        QFETCH(QString, name);
        const RemotePath remote(given);
        QCOMPARE(remote.toString(), path);
        QCOMPARE(remote.parent().toString(), parent);
        QCOMPARE(remote.name(), name);
        // isRoot is checked against the normalized text, so a path built from "" must also report
        // root.
        QCOMPARE(remote.isRoot(), path == u"/");
        // A path is its parent's child of its name.
        if (!remote.isRoot())
            QCOMPARE(remote.parent().child(name), remote);
    }

    // A path a person typed, against the directory it is relative to.
    void resolved_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("path");
        QTest::newRow("relative") << "/home/u"
                                  << "doc"
                                  << "/home/u/doc";
        // A typed path that starts with a slash ignores the start directory.
        QTest::newRow("absolute stands alone") << "/home/u"
                                               << "/etc"
                                               << "/etc";
        // "." segments are dropped, including a trailing one.
        QTest::newRow("dot") << "/home/u"
                             << "./doc/."
                             << "/home/u/doc";
        // Each ".." removes one name: from /home/u it goes to /home, and then v/doc is appended.
        QTest::newRow("up") << "/home/u"
                            << "../v/doc"
                            << "/home/v/doc";
        // From /home, the second and third ".." would go above the root and stay at the root,
        // which gives /x.
        QTest::newRow("never above the root") << "/home"
                                              << "../../../x"
                                              << "/x";
        QTest::newRow("empty is the start") << "/home/u"
                                            << ""
                                            << "/home/u";
        // Doubled and trailing slashes in typed text are tidied as the constructor does.
        QTest::newRow("from the root") << "/"
                                       << "a//b/"
                                       << "/a/b";
    }
    void resolved()
    {
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(QString, path);
        QCOMPARE(RemotePath::resolved(RemotePath(start), typed).toString(), path);
    }

    // Below means at any depth and by whole names: /doc.txt is not below /doc.
    void below_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("ancestor");
        QTest::addColumn<bool>("below");
        QTest::addColumn<bool>("sameOrBelow");
        // A path is not below itself but is same-or-below itself, and the root follows the same
        // rule.
        QTest::newRow("itself") << "/a/b"
                                << "/a/b" << false << true;
        QTest::newRow("child") << "/a/b"
                               << "/a" << true << true;
        QTest::newRow("grandchild") << "/a/b/c"
                                    << "/a" << true << true;
        // /doc.txt starts with the text /doc but not with the whole name doc, so neither relation
        // holds.
        QTest::newRow("prefix-named sibling") << "/doc.txt"
                                              << "/doc" << false << false;
        QTest::newRow("parent") << "/a"
                                << "/a/b" << false << false;
        // Every non-root path is below the root.
        QTest::newRow("under the root") << "/a"
                                        << "/" << true << true;
        QTest::newRow("the root itself") << "/"
                                         << "/" << false << true;
    }
    void below()
    {
        QFETCH(QString, path);
        QFETCH(QString, ancestor);
        QFETCH(bool, below);
        QFETCH(bool, sameOrBelow);
        QCOMPARE(RemotePath(path).isBelow(RemotePath(ancestor)), below);
        QCOMPARE(RemotePath(path).isSameOrBelow(RemotePath(ancestor)), sameOrBelow);
    }

    void linkTarget_data()
    {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "doc"
                               << "doc";
        // Only " -> " with a space on each side counts as the arrow, and the name is the text
        // before the first one.
        QTest::newRow("link") << "latest -> releases/1.2"
                              << "latest";
        QTest::newRow("arrow without spaces is a name") << "a->b"
                                                        << "a->b";
        QTest::newRow("first arrow cuts") << "x -> y -> z"
                                          << "x";
    }
    void linkTarget()
    {
        QFETCH(QString, listed);
        QFETCH(QString, name);
        QCOMPARE(RemotePath::withoutLinkTarget(listed).toString(), name);
    }
};

PLUMOXA_TEST(RemotePathTest);
#include "RemotePathTest.moc"
