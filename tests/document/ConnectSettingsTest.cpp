/*
 * Tests ConnectSettings, the record of a connection's description, URL, user, password, timeout
 * and connection count. The tests cover its defaults, how parse reads the attributes of the
 * settings element, and how formatTemplate writes them back into a template document. The password
 * is stored scrambled with a machine key: the tests use the fixed kKey and kOtherKey to compare
 * two machines, scramblingKey() for this one, and std::nullopt for a machine that has none.
 * Written documents are read back through settingsAttributes, so the checks see values as an XML
 * parser delivers them, with escaping undone.
 */
#include "document/ConnectSettings.h"
#include "support/ScriptedPrompter.h"
#include "support/TestRegistry.h"
#include "util/MyUtil.h"

#include <QTest>
#include <QXmlStreamReader>

namespace {

// Fixed keys of the eight-character length that scramblingKey yields, so results do not depend on
// this machine.
const QString kKey = QStringLiteral("0a1b2c3d");
const QString kOtherKey = QStringLiteral("99887766");

// The attributes of the "settings" element of a filled template, as an XML parser delivers them.
QHash<QString, QString> settingsAttributes(const QString& document)
{
    // Walks down from the root element and returns an empty hash if no settings element is
    // reached.
    QXmlStreamReader reader(document);
    while (reader.readNextStartElement()) {
        if (reader.name() == u"settings") {
            QHash<QString, QString> attributes;
            for (const auto& attribute : reader.attributes())
                attributes.insert(attribute.name().toString(), attribute.value().toString());
            return attributes;
        }
    }
    return {};
}

} // namespace

class ConnectSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void newRecordHasDefaults()
    {
        const ConnectSettings settings;
        QVERIFY(settings.description().isEmpty());
        QVERIFY(settings.urlString().isEmpty());
        QVERIFY(settings.userId().isEmpty());
        QVERIFY(settings.password().isEmpty());
        // A new record has timeout 120. With an empty password, encryptPassword gives an empty
        // text, and decrypting an empty text gives an empty password.
        QCOMPARE(settings.timeout(), 120.0);
        QCOMPARE(settings.encryptPassword(), QString());
        QCOMPARE(ConnectSettings::decryptPassword(QString()), QString());
        QVERIFY(!settings.isPasswordUnreadable());
    }

    void scrambledLengthAndPadding_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("ending");
        // The ending matches base64 of the password's UTF-8 bytes: 1 byte gives ==, 2 bytes give
        // =, 3 bytes give none, and é counts as 2 bytes.
        QTest::newRow("1 byte") << QStringLiteral("a") << QStringLiteral("==");
        QTest::newRow("2 bytes") << QStringLiteral("ab") << QStringLiteral("=");
        QTest::newRow("3 bytes") << QStringLiteral("abc") << QString();
        QTest::newRow("2-byte character") << QStringLiteral("é") << QStringLiteral("=");
    }
    void scrambledLengthAndPadding()
    {
        QFETCH(QString, password);
        QFETCH(QString, ending);
        // Checked with both the fixed key and this machine's key.
        for (const auto& key : { std::optional<QString>(kKey), ConnectSettings::scramblingKey() }) {
            const QString scrambled = ConnectSettings::encryptPassword(password, key).value_or(QString());
            QCOMPARE(scrambled.size(), 4);
            QVERIFY(scrambled.endsWith(ending));
            // The = padding comes only at the end.
            QVERIFY(!scrambled.chopped(ending.size()).endsWith(u'='));
        }
    }

    void roundTripOnOneMachine_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("ascii") << QStringLiteral("s3cret!");
        QTest::newRow("japanese") << QStringLiteral("パスワード～");
        QTest::newRow("emoji") << QStringLiteral("pa😀ss");
        // XML-special characters pass through scrambling unchanged.
        QTest::newRow("xml specials") << QStringLiteral("a<b>&\"c'");
        QTest::newRow("long") << QString(1000, u'x');
    }
    void roundTripOnOneMachine()
    {
        QFETCH(QString, password);
        ConnectSettings settings;
        settings.setPassword(password);
        const auto scrambled = settings.encryptPassword();
        QVERIFY(scrambled);
        QCOMPARE(ConnectSettings::decryptPassword(*scrambled), password);
        // No random element: the same password is stored as the same text.
        QCOMPARE(settings.encryptPassword(), scrambled);
        QCOMPARE(ConnectSettings::decryptPassword(*ConnectSettings::encryptPassword(password, kKey), kKey), password);
    }

    void otherMachineReadsUnreadableOrDifferent_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("ascii") << QStringLiteral("s3cret!");
        QTest::newRow("japanese") << QStringLiteral("パスワード");
    }
    void otherMachineReadsUnreadableOrDifferent()
    {
        QFETCH(QString, password);
        // Stored under kKey, then read as if on the machine holding kOtherKey.
        const QString stored = *ConnectSettings::encryptPassword(password, kKey);
        // A garble that happens to be valid UTF-8 reads as another text; it is never the empty one.
        const auto readBack = ConnectSettings::decryptPassword(stored, kOtherKey);
        QVERIFY(readBack != password);
        QVERIFY(!readBack || !readBack->isEmpty());
    }

    void malformedStoredTextIsUnreadable_data()
    {
        QTest::addColumn<QString>("stored");
        // Each row is unreadable under any key, and with no key as well.
        QTest::newRow("length not a multiple of 4") << QStringLiteral("abcde");
        QTest::newRow("decrypts to invalid UTF-8") << QString::fromLatin1(QByteArray("////").toBase64());
        // Nothing but padding, which decodes to zero bytes.
        QTest::newRow("decodes to no bytes") << QStringLiteral("====");
    }
    void malformedStoredTextIsUnreadable()
    {
        QFETCH(QString, stored);
        QVERIFY(!ConnectSettings::decryptPassword(stored, kKey));
        QVERIFY(!ConnectSettings::decryptPassword(stored, std::nullopt));
    }

    void unreadablePasswordIsReportedAndKeptAsStored()
    {
        ConnectSettings settings;
        const QString stored = QStringLiteral("abcde");
        // "abcde" has a length that is not a multiple of 4, so the password cannot be read.
        QVERIFY(settings.parse({ "plumoxa", "settings" }, { { "password", stored } }));
        QVERIFY(settings.isPasswordUnreadable());
        // An unreadable password reads as empty.
        QCOMPARE(settings.password(), QString());
        // Saved again unchanged, the document keeps the text for a machine that can read it.
        const QString document = settings.formatTemplate(MyUtil::templateString(QStringLiteral("root")), kKey);
        // Written back as stored, not scrambled from the empty password.
        QCOMPARE(settingsAttributes(document).value("password"), stored);

        // Setting a password clears the flag, and the new password is saved scrambled with the key
        // given.
        settings.setPassword(QStringLiteral("typed again"));
        QVERIFY(!settings.isPasswordUnreadable());
        const QString saved
            = settingsAttributes(settings.formatTemplate(MyUtil::templateString(QStringLiteral("root")), kKey))
                  .value("password");
        QCOMPARE(ConnectSettings::decryptPassword(saved, kKey), QStringLiteral("typed again"));

        // Each element read decides afresh; an empty password is readable anywhere.
        QVERIFY(settings.parse({ "plumoxa", "settings" }, { { "password", stored } }));
        QVERIFY(settings.isPasswordUnreadable());
        QVERIFY(settings.parse({ "plumoxa", "settings" }, { { "password", "" } }));
        QVERIFY(!settings.isPasswordUnreadable());
    }

    void withoutKeySavingAPasswordWarns_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("messages");
        // With no key a password is left out of the document and one warning goes to the prompter;
        // an empty password needs no key, so nothing is reported.
        QTest::newRow("a password") << QStringLiteral("pw")
                                    << QStringList { "the password cannot be stored on this computer: the document is "
                                                     "saved without it" };
        QTest::newRow("no password") << QString() << QStringList {};
    }
    void withoutKeySavingAPasswordWarns()
    {
        QFETCH(QString, password);
        QFETCH(QStringList, messages);
        ScriptedPrompter prompter;
        ConnectSettings settings;
        settings.setPassword(password);
        const QString document = settings.formatTemplate(MyUtil::templateString(QStringLiteral("root")), std::nullopt);
        QCOMPARE(prompter.messages(), messages);
        QCOMPARE(settingsAttributes(document).value("password"), QString());
        // With no key only the empty password gives a scrambled value.
        QCOMPARE(ConnectSettings::encryptPassword(password, std::nullopt).has_value(), password.isEmpty());
        // With no key even well-formed stored text is unreadable.
        QVERIFY(!ConnectSettings::decryptPassword(QStringLiteral("AAAA"), std::nullopt));
    }

    void machineKeyHasEightCharacters()
    {
        const auto key = ConnectSettings::scramblingKey();
        if (!key)
            QSKIP("this machine has neither an Ethernet address nor a machine id");
        // The same length as kKey and kOtherKey.
        QCOMPARE(key->size(), 8);
    }

    void parseTakesOnlyTheSettingsElement_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<bool>("taken");
        // Only the exact path of root then settings, with this letter case, is taken; otherwise
        // parse returns false and leaves the record unchanged.
        QTest::newRow("settings under the root") << QStringList { "plumoxa", "settings" } << true;
        QTest::newRow("root only") << QStringList { "plumoxa" } << false;
        QTest::newRow("one level deeper") << QStringList { "plumoxa", "x", "settings" } << false;
        QTest::newRow("letter case differs") << QStringList { "plumoxa", "Settings" } << false;
    }
    void parseTakesOnlyTheSettingsElement()
    {
        QFETCH(QStringList, path);
        QFETCH(bool, taken);
        ConnectSettings settings;
        const QHash<QString, QString> attributes {
            { "description", "office" }, { "url", "http://h/s" }, { "userid", "u1" }, { "timeout", "30" }
        };
        QCOMPARE(settings.parse(path, attributes), taken);
        QCOMPARE(settings.description(), taken ? QStringLiteral("office") : QString());
        QCOMPARE(settings.timeout(), taken ? 30.0 : 120.0);
    }

    void parseReadsTimeoutAsLeadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("timeout");
        QTest::newRow("whole") << QStringLiteral("60") << 60.0;
        QTest::newRow("fraction") << QStringLiteral("12.5") << 12.5;
        // The number is read from the start after leading spaces; trailing text is ignored, and
        // text without a number reads as 0.
        QTest::newRow("leading space, trailing text") << QStringLiteral("  42abc") << 42.0;
        QTest::newRow("not a number") << QStringLiteral("soon") << 0.0;
        QTest::newRow("empty") << QString() << 0.0;
        // Signs and exponents are accepted.
        QTest::newRow("signed") << QStringLiteral("-5") << -5.0;
        QTest::newRow("exponent") << QStringLiteral("1e2") << 100.0;
        // A time-out that is no finite number would wait for ever: the default instead.
        QTest::newRow("infinite") << QStringLiteral("inf") << 120.0;
        QTest::newRow("negative infinite") << QStringLiteral("-infinity") << 120.0;
        QTest::newRow("not a number, spelled") << QStringLiteral("nan") << 120.0;
        // 1e999 overflows to infinity, so it also gives the default.
        QTest::newRow("overflowing exponent") << QStringLiteral("1e999") << 120.0;
    }
    void parseReadsTimeoutAsLeadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, timeout);
        ConnectSettings settings;
        QVERIFY(settings.parse({ "plumoxa", "settings" }, { { "timeout", text } }));
        QCOMPARE(settings.timeout(), timeout);
    }

    // How many files move at once: written by every save, read within its bounds, and the
    // default for a document written before the setting existed.
    void connectionsAttribute_data()
    {
        QTest::addColumn<QString>("text"); // null: no attribute
        QTest::addColumn<int>("connections");
        // A missing or unparsable value gives 4, not the 2 set before parse.
        QTest::newRow("older document without it") << QString() << 4;
        QTest::newRow("one at a time") << QStringLiteral("1") << 1;
        QTest::newRow("eight") << QStringLiteral(" 8 ") << 8;
        // Values are clamped into 1 to kMaxConnections, and spaces around the number are allowed.
        QTest::newRow("none is one") << QStringLiteral("0") << 1;
        QTest::newRow("more than the most") << QStringLiteral("99") << ConnectSettings::kMaxConnections;
        QTest::newRow("not a number") << QStringLiteral("many") << 4;
    }
    void connectionsAttribute()
    {
        QFETCH(QString, text);
        QFETCH(int, connections);
        QHash<QString, QString> attributes { { "url", "https://example.com/p.php" }, { "timeout", "30" } };
        if (!text.isNull())
            attributes.insert(QStringLiteral("connections"), text);
        ConnectSettings settings;
        // A non-default value, so the rows show that parse replaces it rather than keeping it.
        settings.setConnections(2);
        QVERIFY(settings.parse({ "plumoxa", "settings" }, attributes));
        QCOMPARE(settings.connections(), connections);
        // Nothing else reads differently for it.
        QCOMPARE(settings.urlString(), QStringLiteral("https://example.com/p.php"));
        QCOMPARE(settings.timeout(), 30.0);

        const auto written
            = settingsAttributes(settings.formatTemplate(MyUtil::templateString(QStringLiteral("root"))));
        // Whatever was read is written back as a plain number.
        QCOMPARE(written.value("connections"), QString::number(connections));
    }

    void missingAttributesGiveEmptyValues()
    {
        ConnectSettings settings;
        settings.setDescription(QStringLiteral("old"));
        // parse resets every field: a missing attribute leaves the field empty and the timeout 0,
        // not the default 120.
        QVERIFY(settings.parse({ "plumoxa", "settings" }, {}));
        QCOMPARE(settings.description(), QString());
        QCOMPARE(settings.timeout(), 0.0);
    }

    void templateWritesEscapedValues_data()
    {
        QTest::addColumn<double>("timeout");
        QTest::addColumn<QString>("written");
        // The timeout is written as a whole non-negative number: fractions are dropped, negatives
        // become 0, and values beyond the unsigned 64-bit range become 2^64-1.
        QTest::newRow("default") << 120.0 << QStringLiteral("120");
        QTest::newRow("fraction dropped") << 120.9 << QStringLiteral("120");
        QTest::newRow("negative is 0") << -3.0 << QStringLiteral("0");
        QTest::newRow("huge is clamped") << 1e300 << QStringLiteral("18446744073709551615");
    }
    void templateWritesEscapedValues()
    {
        QFETCH(double, timeout);
        QFETCH(QString, written);
        ConnectSettings settings;
        // Each XML special is escaped, and the &amp; already present is escaped again, so the
        // description reads back exactly.
        settings.setDescription(QStringLiteral("R&D <\"lab\"> &amp; 100%@"));
        settings.setUrl(QStringLiteral("https://example.com/p.php"));
        settings.setUserId(QStringLiteral("ユーザー"));
        settings.setPassword(QStringLiteral("hello"));
        settings.setTimeout(timeout);
        const QString document = settings.formatTemplate(MyUtil::templateString(QStringLiteral("root")));
        QVERIFY(document.contains(u"R&amp;D &lt;&quot;lab&quot;&gt; &amp;amp; 100%@"));

        const auto attributes = settingsAttributes(document);
        QCOMPARE(attributes.value("timeout"), written);
        // "hello" is 5 bytes, which scramble to 8 characters ending in one =.
        QCOMPARE(attributes.value("password").size(), 8);
        QVERIFY(attributes.value("password").endsWith(u'='));

        ConnectSettings readBack;
        QVERIFY(readBack.parse({ "plumoxa", "settings" }, attributes));
        QCOMPARE(readBack.description(), settings.description());
        QCOMPARE(readBack.urlString(), settings.urlString());
        QCOMPARE(readBack.userId(), settings.userId());
        QCOMPARE(readBack.password(), settings.password());
        // The timeout reads back as written, for example 120 for 120.9.
        QCOMPARE(readBack.timeout(), written.toDouble());
    }

    // What an XML document can carry: tab and line breaks travel as references, other C0
    // controls, the two non-characters and half a surrogate pair cannot travel at all.
    void storableText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("storable");
        QTest::newRow("plain") << QStringLiteral("office") << true;
        QTest::newRow("tab and line breaks") << QStringLiteral("a\tb\r\nc") << true;
        QTest::newRow("a pair") << QString::fromUtf8("\xf0\x9f\x93\x81 files") << true;
        // DEL is allowed; the C0 controls other than tab, CR and LF are not.
        QTest::newRow("DEL") << QStringLiteral("a\x7f") << true;
        QTest::newRow("NUL") << QString(QChar(0)) << false;
        QTest::newRow("bell") << QStringLiteral("ring\a") << false;
        QTest::newRow("escape") << QStringLiteral("\x1b[31m") << false;
        QTest::newRow("U+FFFE") << QString(QChar(0xFFFE)) << false;
        QTest::newRow("U+FFFF") << QString(QChar(0xFFFF)) << false;
        // A high surrogate followed by an ordinary character is left unpaired.
        QTest::newRow("high half alone") << QString(QChar(0xD83D)) + u'x' << false;
        QTest::newRow("low half alone") << QString(QChar(0xDCC1)) << false;
    }
    void storableText()
    {
        QFETCH(QString, text);
        QFETCH(bool, storable);
        QCOMPARE(ConnectSettings::isStorableText(text), storable);
        // Each of the four text fields is tried in turn with the same value.
        for (int field = 0; field < 4; ++field) {
            ConnectSettings settings;
            const QString value = u"https://example.com/" + text;
            switch (field) {
            case 0:
                settings.setDescription(value);
                break;
            case 1:
                settings.setUrl(value);
                break;
            case 2:
                settings.setUserId(value);
                break;
            case 3:
                settings.setPassword(value);
                break;
            }
            // The password is stored scrambled: any text is storable there.
            QCOMPARE(settings.isStorable(), storable || field == 3);
        }
    }

    void newRecordWritesEmptyAttributes()
    {
        const QString document = ConnectSettings().formatTemplate(MyUtil::templateString(QStringLiteral("root")));
        const auto attributes = settingsAttributes(document);
        // A fresh record writes every attribute, empty or default, with timeout 120 and
        // connections 4.
        const QHash<QString, QString> expected { { "description", "" }, { "url", "" },        { "userid", "" },
                                                 { "password", "" },    { "timeout", "120" }, { "connections", "4" } };
        QCOMPARE(attributes, expected);
    }
};

PLUMOXA_TEST(ConnectSettingsTest);
#include "ConnectSettingsTest.moc"
