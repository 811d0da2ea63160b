/*
 * Tests Base64::encode and Base64::decode with RFC 4648 vectors in both directions, with round
 * trips for every length from 0 to 63 bytes, and with malformed input. decode returns an optional.
 * The malformed rows fix which inputs give no value and which give a partial result.
 */
#include "util/Base64.h"
#include "support/TestRegistry.h"

#include <QTest>

class Base64Test : public QObject
{
    Q_OBJECT

private slots:
    void rfc4648Vectors_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("f") << QByteArray("f") << QByteArray("Zg==");
        QTest::newRow("fo") << QByteArray("fo") << QByteArray("Zm8=");
        QTest::newRow("foo") << QByteArray("foo") << QByteArray("Zm9v");
        QTest::newRow("foob") << QByteArray("foob") << QByteArray("Zm9vYg==");
        QTest::newRow("fooba") << QByteArray("fooba") << QByteArray("Zm9vYmE=");
        QTest::newRow("foobar") << QByteArray("foobar") << QByteArray("Zm9vYmFy");
        // The bytes include high values and a zero in the middle. Passing the length explicitly
        // keeps QByteArray from stopping at the zero.
        QTest::newRow("all bits") << QByteArray("\xff\xfe\xfd\x00\x01", 5) << QByteArray("//79AAE=");
    }
    void rfc4648Vectors()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, encoded);
        // Each vector is checked both ways: encode must give the exact padded text, and decoding
        // that text must give back the input.
        QCOMPARE(Base64::encode(plain), encoded);
        const auto decoded = Base64::decode(encoded);
        QVERIFY(decoded.has_value());
        QCOMPARE(*decoded, plain);
    }

    void everyLengthRoundTrips()
    {
        QByteArray bytes;
        for (int n = 0; n < 64; ++n) {
            // Output is four characters per started group of three bytes: n = 4 gives (4 + 2) / 3
            // * 4 = 8, and n = 0 gives 0.
            QCOMPARE(Base64::encode(bytes).size(), (n + 2) / 3 * 4);
            // value() throws if decode returns nothing, so a failed decode also fails the test.
            QCOMPARE(Base64::decode(Base64::encode(bytes)).value(), bytes);
            // Appending after the checks means bytes holds exactly n bytes when length n is
            // tested; n * 37 + 11 wraps through char, so the values vary.
            bytes += char(n * 37 + 11);
        }
    }

    void malformedInput_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<bool>("hasResult");
        QTest::addColumn<QByteArray>("decoded");
        // Input whose length is not a multiple of four gives no value, even without padding
        // characters.
        QTest::newRow("2 characters") << QByteArray("Zg") << false << QByteArray();
        QTest::newRow("5 characters") << QByteArray("Zm9vY") << false << QByteArray();
        QTest::newRow("6 characters") << QByteArray("Zm9vYg") << false << QByteArray();
        // In the last group, decoding stops at the first character outside the alphabet, so "Zg=A"
        // gives the same "f" as "Zg==".
        QTest::newRow("last group ends at first non-alphabet") << QByteArray("Zg=A") << true << QByteArray("f");
        // One alphabet character holds only six bits, not a whole byte, so the trailing "Z" adds
        // nothing after "foo".
        QTest::newRow("last group of one character gives nothing")
            << QByteArray("Zm9vZ===") << true << QByteArray("foo");
        QTest::newRow("only padding") << QByteArray("====") << true << QByteArray();
        QTest::newRow("junk in a last group") << QByteArray("Zm9v!!!!") << true << QByteArray("foo");
        QTest::newRow("junk in an earlier group is not checked")
            << QByteArray("Zm9vZm8=Zm9v") << true << QByteArray("foofoAfoo");
    }
    void malformedInput()
    {
        QFETCH(QByteArray, encoded);
        QFETCH(bool, hasResult);
        QFETCH(QByteArray, decoded);
        const auto result = Base64::decode(encoded);
        // When hasResult is false, the decoded column is not looked at.
        QCOMPARE(result.has_value(), hasResult);
        if (hasResult)
            QCOMPARE(*result, decoded);
    }
};

PLUMOXA_TEST(Base64Test);
#include "Base64Test.moc"
