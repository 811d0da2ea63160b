/*
 * Checks how PlumoRequest turns an Endpoint and a PendingCommand into an HTTP request: a
 * URL-encoded form body for ordinary commands, a multipart body for STOR, a fixed header list, and
 * an exception for a parameter count it does not handle. It also checks how findEncodeString maps
 * a reply's Content-Type to a ReplyEncoding, and that the decoders from decoderFor read Japanese
 * text. Each slot builds its own request from the account and command helpers, so no state passes
 * between slots.
 */
#include "protocol/PlumoRequest.h"
#include "protocol/ReplyEncoding.h"
#include "support/TestRegistry.h"
#include "util/PlumoException.h"

#include <QTest>

namespace {

// The URL keeps a query string and the timeout is the unusual 45.5, so formBodies can see that
// both reach the request unchanged.
Endpoint account(const QString& user = QStringLiteral("U"), const QString& password = QStringLiteral("P"))
{
    return { QStringLiteral("https://host.example/cgi/plumo.php?x=1"), user, password, 45.5 };
}

// The count says how many paramN fields the form body carries, whatever p0 and p1 hold. The two
// trailing braces leave the last two fields default-constructed.
PendingCommand command(const char* word, const QString& dir, unsigned count = 0, const QString& p0 = {},
                       const QString& p1 = {})
{
    return PendingCommand { QString::fromLatin1(word), p0, p1, count, dir, {}, {} };
}

} // namespace

// QTest::addColumn can only hold types known to the meta-type system, so PendingCommand must be
// declared here before formBodies_data uses it.
Q_DECLARE_METATYPE(PendingCommand)

class PlumoRequestTest : public QObject
{
    Q_OBJECT

private slots:
    void formBodies_data()
    {
        QTest::addColumn<PendingCommand>("pending");
        QTest::addColumn<QByteArray>("body");
        // Fields always come in the order user, password, dir, cmd, then the parameters. The dir
        // value is escaped, but "~" needs no escaping.
        QTest::newRow("CONN") << command("CONN", QStringLiteral("~")) << QByteArray("user=U&password=P&dir=~&cmd=CONN");
        // "/" becomes %2F, but the space in the directory stays a literal space.
        QTest::newRow("LIST carries the listed directory")
            << command("LIST", QStringLiteral("/a b/c")) << QByteArray("user=U&password=P&dir=%2Fa b%2Fc&cmd=LIST");
        // An "&" inside a parameter becomes %26, so it cannot start a new form field.
        QTest::newRow("RETR") << command("RETR", QStringLiteral("/"), 1, QStringLiteral("r&d.txt"))
                              << QByteArray("user=U&password=P&dir=%2F&cmd=RETR&param0=r%26d.txt");
        QTest::newRow("CHMOD") << command("CHMOD", QStringLiteral("/home/u"), 2, QStringLiteral("a.txt"),
                                          QStringLiteral("755"))
                               << QByteArray("user=U&password=P&dir=%2Fhome%2Fu&cmd=CHMOD&param0=a.txt&param1=755");
        // Non-ASCII parameters go out as percent-escaped bytes, one escape per byte.
        QTest::newRow("REN non-ASCII") << command(
            "REN", QStringLiteral("/"), 2, QStringLiteral("旧"),
            QStringLiteral("新")) << QByteArray("user=U&password=P&dir=%2F&cmd=REN&param0=%E6%97%A7&param1=%E6%96%B0");
        // A count of 1 with no p0 still writes "param0=" with an empty value.
        QTest::newRow("absent parameter is empty")
            << command("MKD", QStringLiteral("/"), 1) << QByteArray("user=U&password=P&dir=%2F&cmd=MKD&param0=");
    }
    void formBodies()
    {
        QFETCH(PendingCommand, pending);
        QFETCH(QByteArray, body);
        // Every row uses the default account, so every expected body starts "user=U&password=P".
        const PlumoRequest request = PlumoRequest::createRequest(account(), pending);
        QCOMPARE(request.body, body);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.url, QStringLiteral("https://host.example/cgi/plumo.php?x=1"));
        QCOMPARE(request.timeout, 45.5);
    }

    // A space is left as it is, but "+", "=", "&" and "%" are escaped. Otherwise the server would
    // read "+" as a space or split the password at "&".
    void credentialsAreEscaped()
    {
        const PlumoRequest request = PlumoRequest::createRequest(
            account(QStringLiteral("x y+z"), QStringLiteral("p=&%")), command("LIST", QStringLiteral("/")));
        QCOMPARE(request.body, QByteArray("user=x y%2Bz&password=p%3D%26%25&dir=%2F&cmd=LIST"));
    }

    // A count of 3 has no field layout. createRequestContent throws rather than sending a partial
    // body. Only counts 0 to 2 appear in the other rows.
    void unknownParameterCountThrows()
    {
        QVERIFY_THROWS_EXCEPTION(PlumoException,
                                 PlumoRequest::createRequestContent(account(), command("RM", QStringLiteral("/"), 3)));
    }

    void headersInOrder()
    {
        // The headers are compared as one list, so their order and every byte of each value count.
        // Content-Type sits at index 4.
        const auto form = PlumoRequest::createRequest(account(), command("LIST", QStringLiteral("/"))).headers;
        const QList<PlumoRequest::Header> expected {
            { "Accept", "text/html,application/xml;q=9.0,*/*;9=0.8" },
            { "Accept-Charset", "Shift_JIS,utf-8;q=0.8,*q=0.7" },
            { "Accept-Encoding", "gzip,deflate" },
            { "Accept-Language", "ja,en-us;q=0.7;q=0.3" },
            { "Content-Type", "application/x-www-form-urlencoded" },
            { "Referer", "https://plumoxa.example/" },
            { "User-Agent",
              "Plumoxa/0.1 (Macintosh; U; Wintel Mac OS X 10.6; ja-JP-mac; rv:1.9.2.10) Gacko/20101008 Plumoxa/0.1.0" },
        };
        QCOMPARE(form, expected);
        // For STOR only the Content-Type header differs. It names the multipart boundary, here the
        // plain one because the content is empty.
        auto stor = PlumoRequest::createRequest(account(), command("STOR", QStringLiteral("/"), 1, "f")).headers;
        QCOMPARE(stor.at(4), PlumoRequest::Header("Content-Type", "multipart/form-data; boundary=0xKhTmLbOuNdArY"));
    }

    void multipartBodyByteForByte()
    {
        // The count is 0, yet the file part takes its filename from p0.
        PendingCommand stor = command("STOR", QStringLiteral("/home/ü"), 0, QStringLiteral("日本 a+b.txt"));
        // The explicit length of 20 keeps the leading NUL byte. The content holds the boundary
        // minus its last character, which must not count as a clash with the boundary.
        stor.content = QByteArray("\x00\r\n--0xKhTmLbOuNdAr\xff", 20);
        const PlumoRequest request = PlumoRequest::createRequest(account(QStringLiteral("a&b"), QString()), stor);
        // Multipart values are raw. "a&b" is not escaped, the dir is not percent-encoded, the
        // empty password still gets a part, and the file part carries its own Content-Type.
        const QByteArray expected = QByteArray("--0xKhTmLbOuNdArY\r\n"
                                               "Content-Disposition: form-data; name=\"user\"\r\n\r\n"
                                               "a&b\r\n--0xKhTmLbOuNdArY\r\n"
                                               "Content-Disposition: form-data; name=\"password\"\r\n\r\n"
                                               "\r\n--0xKhTmLbOuNdArY\r\n"
                                               "Content-Disposition: form-data; name=\"dir\"\r\n\r\n"
                                               "/home/\xc3\xbc\r\n--0xKhTmLbOuNdArY\r\n"
                                               "Content-Disposition: form-data; name=\"cmd\"\r\n\r\n"
                                               "STOR\r\n--0xKhTmLbOuNdArY\r\n"
                                               "Content-Disposition: form-data; name=\"file\"; filename=\""
                                               "\xe6\x97\xa5\xe6\x9c\xac a+b.txt\"\r\n"
                                               "Content-Type: application/octet-stream\r\n\r\n")
            + stor.content + QByteArray("\r\n--0xKhTmLbOuNdArY--\r\n");
        // The comparison is byte for byte, so CRLFs, quotes and the closing "--" after the last
        // boundary all matter.
        QCOMPARE(request.body, expected);
    }

    void boundaryHeldInTheFileIsAvoided()
    {
        PendingCommand stor = command("STOR", QStringLiteral("/"), 0, QStringLiteral("f"));
        // The content holds both the plain boundary and the "-1" variant. The expected boundary is
        // therefore "-2", the first variant that does not occur in the file.
        stor.content = QByteArray("a\r\n--0xKhTmLbOuNdArY--\r\nb\r\n--0xKhTmLbOuNdArY-1\r\n");
        const PlumoRequest request = PlumoRequest::createRequest(account(), stor);
        // The header and the body must agree on whichever boundary was chosen.
        QCOMPARE(request.headers.at(4).second, QByteArray("multipart/form-data; boundary=0xKhTmLbOuNdArY-2"));
        QVERIFY(request.body.startsWith("--0xKhTmLbOuNdArY-2\r\n"));
        // The file bytes pass through unchanged and are followed directly by the closing
        // delimiter.
        QVERIFY(request.body.endsWith(QByteArray(stor.content + "\r\n--0xKhTmLbOuNdArY-2--\r\n")));
    }

    void replyCharset_data()
    {
        // Charset names are matched without regard to case or surrounding quotes, and aliases map
        // to one encoding. An unlisted charset or a missing header falls back to Utf8.
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<ReplyEncoding>("encoding");
        QTest::newRow("Shift_JIS") << QByteArray("text/html; charset=Shift_JIS") << ReplyEncoding::ShiftJis;
        QTest::newRow("SJIS upper case") << QByteArray("text/html;charset=SJIS") << ReplyEncoding::ShiftJis;
        QTest::newRow("utf-8") << QByteArray("text/html; charset=utf-8") << ReplyEncoding::Utf8;
        QTest::newRow("UTF8") << QByteArray("text/plain; charset=UTF8") << ReplyEncoding::Utf8;
        QTest::newRow("EUC-JP") << QByteArray("text/html; charset=EUC-JP") << ReplyEncoding::EucJp;
        QTest::newRow("euc_jp quoted") << QByteArray("text/html; charset=\"euc_jp\"") << ReplyEncoding::EucJp;
        QTest::newRow("ISO-8859-1 reads as UTF-8")
            << QByteArray("text/html; charset=ISO-8859-1") << ReplyEncoding::Utf8;
        QTest::newRow("no charset") << QByteArray("text/html") << ReplyEncoding::Utf8;
        QTest::newRow("no header") << QByteArray() << ReplyEncoding::Utf8;
        // The charset parameter is still found after other parameters, and its name "Charset" is
        // matched without regard to case.
        QTest::newRow("other parameters first")
            << QByteArray("text/html; q=1; Charset=shift_jis") << ReplyEncoding::ShiftJis;
    }
    void replyCharset()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(ReplyEncoding, encoding);
        // An empty QByteArray stands for a reply that had no Content-Type header.
        QCOMPARE(findEncodeString(contentType), encoding);
    }

    void replyDecodersRead()
    {
        // "日本" in Shift_JIS and EUC-JP.
        auto sjis = decoderFor(ReplyEncoding::ShiftJis);
        // The decoder's result is converted to QString before the comparison.
        QCOMPARE(QString(sjis.decode(QByteArray("\x93\xfa\x96\x7b"))), QStringLiteral("日本"));
        auto euc = decoderFor(ReplyEncoding::EucJp);
        QCOMPARE(QString(euc.decode(QByteArray("\xc6\xfc\xcb\xdc"))), QStringLiteral("日本"));
    }
};

PLUMOXA_TEST(PlumoRequestTest);
#include "PlumoRequestTest.moc"
