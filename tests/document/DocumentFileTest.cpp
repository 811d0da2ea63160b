/*
 * Checks how DocumentFile saves ConnectSettings to disk and loads them back. write and read go
 * through real files in a temporary folder, while documentText and parseXml work on the text
 * alone. Together the tests pin down several things: the exact attribute text, owner-only file
 * permissions, escaping and whitespace surviving a round trip, and how lenient parseXml is about
 * structure. They also check that read refuses ill-formed text that parseXml would partly accept,
 * and that a refused write leaves the file as it was.
 */
#include "document/DocumentFile.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Builds a setting whose description needs XML escaping (ampersand, angle brackets, a quote, text
// that already looks like an entity, a tab and CR LF) and whose password is non-ASCII. Timeout and
// connections are also off their defaults, so a round trip shows each value is kept exactly.
ConnectSettings sample()
{
    ConnectSettings settings;
    settings.setDescription(QStringLiteral("office & <lab> \"1\" &amp;\tsecond line:\r\nend"));
    settings.setUrl(QStringLiteral("https://example.com/plumoxa.php"));
    settings.setUserId(QStringLiteral("u1"));
    settings.setPassword(QStringLiteral("pässword"));
    settings.setTimeout(30);
    settings.setConnections(7);
    return settings;
}

} // namespace

class DocumentFileTest : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<bool>("fresh");
        QTest::newRow("new document") << true;
        QTest::newRow("escaped texts and a password") << false;
    }
    void roundTrip()
    {
        QFETCH(bool, fresh);
        // The fresh row writes an untouched ConnectSettings, whose empty texts and default timeout
        // of 120 must still appear as attributes.
        const ConnectSettings settings = fresh ? ConnectSettings() : sample();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.plumoxa"));
        QVERIFY(DocumentFile::write(path, settings));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The UTF-8 byte order mark must not lead the file.
        QVERIFY(!bytes.startsWith("\xef\xbb\xbf"));
        // It holds a password that this machine can unscramble: the owner's alone.
        QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(bytes.contains("<plumoxa>"));
        if (fresh)
            QVERIFY(bytes.contains("description=\"\" url=\"\" userid=\"\" password=\"\" timeout=\"120\""));
        ConnectSettings readBack;
        // The timeout is preset to 7, which neither row writes, so the final comparison fails
        // unless read really overwrites the timeout.
        readBack.setTimeout(7);
        QVERIFY(DocumentFile::read(path, readBack));
        QCOMPARE(readBack, settings);
    }

    // A password kept in the keyring: the document says so with one more attribute and holds no
    // password; a reader that knows nothing of it reads an empty password and the rest as ever.
    void passwordInKeyringAttribute()
    {
        ConnectSettings settings = sample();
        settings.setPasswordInKeyring(true);
        const QString text = DocumentFile::documentText(settings);
        QVERIFY2(text.contains(u"password=\"\" passwordstore=\"keyring\" timeout=\"30\""), qPrintable(text));
        QVERIFY(!text.contains(u"pässword"));
        QXmlStreamReader reader(text);
        // readNextStartElement descends into children, so this stops on the first settings element
        // at any depth.
        while (reader.readNextStartElement() && reader.name() != u"settings") { }
        QCOMPARE(reader.attributes().value(QLatin1String("password")).toString(), QString());
        QCOMPARE(reader.attributes().value(QLatin1String("userid")).toString(), QStringLiteral("u1"));
        // description, url, userid, password, passwordstore, timeout and connections.
        QCOMPARE(reader.attributes().size(), 7);

        ConnectSettings readBack;
        // parseXml takes raw bytes, hence the UTF-8 conversion of the generated text.
        QVERIFY(DocumentFile::parseXml(text.toUtf8(), readBack));
        QVERIFY(readBack.isPasswordInKeyring());
        QCOMPARE(readBack.password(), QString());
        QCOMPARE(readBack.description(), settings.description());
        // Without the attribute, the text is as it always was.
        settings.setPasswordInKeyring(false);
        QVERIFY(!DocumentFile::documentText(settings).contains(u"passwordstore"));
    }

    void timeoutWrittenWhole()
    {
        ConnectSettings settings;
        // A fractional timeout is written without its fraction: 120.9 gives 120, not 121, so it is
        // truncated rather than rounded.
        settings.setTimeout(120.9);
        QVERIFY(DocumentFile::documentText(settings).contains(u"timeout=\"120\""));
    }

    void structure_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The placeholder is set before parsing, so seeing it again means parseXml left the
        // description untouched.
        QTest::addColumn<QString>("description"); // "<default>" when the setting stays as it was
        QTest::newRow("plain") << QByteArray("<plumoxa><settings description=\"d\" timeout=\"5\"/></plumoxa>") << "d";
        // The root name is matched case-sensitively, and a settings element counts only as a
        // direct child of that root.
        QTest::newRow("other root") << QByteArray("<Plumoxa><settings description=\"d\"/></Plumoxa>") << "<default>";
        QTest::newRow("nested one level deeper")
            << QByteArray("<plumoxa><group><settings description=\"d\"/></group></plumoxa>") << "<default>";
        // Elements read before the text breaks off are still applied.
        QTest::newRow("truncated after the start tag")
            << QByteArray("<?xml version=\"1.0\"?>\n<plumoxa>\n<settings description=\"cut\" timeout=\"9\">") << "cut";
        QTest::newRow("broken after the element") << QByteArray("<plumoxa><settings description=\"x\"/><<<") << "x";
        QTest::newRow("last of several wins")
            << QByteArray("<plumoxa><settings description=\"a\"/><settings description=\"b\"/></plumoxa>") << "b";
        // Entities are decoded once: &amp;lt; becomes the text &lt; and &#x41; becomes A.
        QTest::newRow("entities resolved")
            << QByteArray("<plumoxa><settings description=\"&amp;lt;&#x41;\"/></plumoxa>") << "&lt;A";
        QTest::newRow("not XML at all") << QByteArray("hello") << "<default>";
        QTest::newRow("empty") << QByteArray() << "<default>";
    }
    void structure()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, description);
        ConnectSettings settings;
        settings.setDescription(QStringLiteral("<default>"));
        // The return value is ignored because partly broken rows still fill in settings; only the
        // resulting description is checked.
        DocumentFile::parseXml(text, settings);
        QCOMPARE(settings.description(), description);
    }

    // A document that is not well-formed is reported with where it broke, never taken as an
    // empty one; the elements before the break are still what a bare parse yields.
    void damagedDocumentFailsToRead_data()
    {
        QTest::addColumn<QByteArray>("text");
        // A raw 0x01 byte is not allowed in XML 1.0, so this text is ill-formed even though its
        // structure is complete.
        QTest::newRow("raw control character")
            << QByteArray("<plumoxa><settings description=\"a\x01b\" url=\"http://h/s\"/></plumoxa>");
        QTest::newRow("truncated") << QByteArray("<plumoxa>\n<settings description=\"cut\">");
        QTest::newRow("not XML") << QByteArray("hello");
        QTest::newRow("empty") << QByteArray();
    }
    void damagedDocumentFailsToRead()
    {
        QFETCH(QByteArray, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.plumoxa"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        ConnectSettings settings;
        QString error;
        // Unlike parseXml, read fails on any well-formedness error and reports the line where the
        // text broke.
        QVERIFY(!DocumentFile::read(path, settings, &error));
        QVERIFY2(error.startsWith(QStringLiteral("the document is damaged: line ")), qPrintable(error));
    }

    // A setting the document cannot carry is refused before the file is touched: an earlier
    // document at that place stays as it was.
    void unstorableSettingIsNotWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.plumoxa"));
        // A valid document is written first, so the refused write below has something to spoil.
        QVERIFY(DocumentFile::write(path, sample()));
        ConnectSettings damaged = sample();
        damaged.setDescription(QStringLiteral("bell\a"));
        QString error;
        QVERIFY(!DocumentFile::write(path, damaged, &error));
        QCOMPARE(error, QStringLiteral("a setting holds a control character, which a document cannot keep"));
        ConnectSettings readBack;
        // Reading back the first write proves the refused write never opened or truncated the
        // file.
        QVERIFY(DocumentFile::read(path, readBack));
        QCOMPARE(readBack, sample());
    }

    void unreadableFileFails()
    {
        ConnectSettings settings;
        QString error;
        // The folder does not exist, so opening fails before any parsing.
        QVERIFY(!DocumentFile::read(QStringLiteral("/nonexistent/a.plumoxa"), settings, &error));
        QVERIFY(!error.isEmpty());
    }

    void failedWriteReportsFailure()
    {
        QString error;
        QVERIFY(!DocumentFile::write(QStringLiteral("/nonexistent/a.plumoxa"), sample(), &error));
        QVERIFY(!error.isEmpty());
    }
};

PLUMOXA_TEST(DocumentFileTest);
#include "DocumentFileTest.moc"
