/*
 * Tests the X11 side of XdndDirectSave against a real X server. A second xcb connection plays the
 * drop target and reads or writes the XdndDirectSave0 property on the source window. The first
 * test proposes a name and checks that the target sees it as UTF-8 text/plain. It then writes a
 * URI back, waits for the source to pick it up, and checks that destroying the object removes the
 * property. The second test starts a drag from a FileDropTableView. A timer inside the drag's loop
 * reads the proposal through the XdndSelection owner, then cancels the drag. Each helper sends one
 * request, waits for the reply and frees it with std::free.
 */
#include "ui/XdndDirectSave.h"
#include "model/FileDisplayCollection.h"
#include "support/TestRegistry.h"
#include "ui/FileDropTableView.h"
#include "ui/FileTableModel.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Interns the atom on the given connection, creating it if absent because only_if_exists is 0.
// Returns XCB_ATOM_NONE when no reply arrives. Atoms are server-wide, so either connection gets
// the same value for a name.
xcb_atom_t atom(xcb_connection_t* xcb, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(xcb, xcb_intern_atom(xcb, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// The property as another client reads it: its type's name and its bytes.
QPair<QByteArray, QByteArray> readProperty(xcb_connection_t* xcb, xcb_window_t window)
{
    // Reads from offset 0, up to 1024 32-bit units (4096 bytes), of any type. The 0 delete flag
    // leaves the property in place for later reads.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        xcb, xcb_get_property(xcb, 0, window, atom(xcb, "XdndDirectSave0"), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr);
    QPair<QByteArray, QByteArray> result;
    // An absent property comes back with type NONE, so both halves stay empty; the first test's
    // last check waits for exactly that.
    if (reply && reply->type != XCB_ATOM_NONE) {
        // The type atom is turned back into its name so tests compare readable text such as
        // "text/plain" rather than atom numbers.
        xcb_get_atom_name_reply_t* name = xcb_get_atom_name_reply(xcb, xcb_get_atom_name(xcb, reply->type), nullptr);
        if (name)
            result.first = QByteArray(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
        std::free(name);
        result.second
            = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return result;
}

// Returns the window that owns XdndSelection, which a drag source holds while its drag runs.
// Returns XCB_NONE when there is no owner or no reply.
xcb_window_t selectionOwner(xcb_connection_t* xcb)
{
    xcb_get_selection_owner_reply_t* reply
        = xcb_get_selection_owner_reply(xcb, xcb_get_selection_owner(xcb, atom(xcb, "XdndSelection")), nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_NONE);
    std::free(reply);
    return owner;
}

} // namespace

// The X11 side of a direct save against a real X server (run under the xcb platform, for
// example with xvfb-run and QT_QPA_PLATFORM=xcb); the drop target is a client of its own.
class XdndDirectSaveTest : public QObject
{
    Q_OBJECT

private slots:
    void proposedNameAndDestinationGoThroughTheSourceWindow()
    {
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("needs the xcb platform and an X server");
        QWidget source;
        source.show();
        QVERIFY(QTest::qWaitForWindowExposed(&source));
        // The ownership below is set on the application's own connection, so it belongs to the
        // source window's client. The target is a separate connection that xcb_connect opens from
        // DISPLAY.
        xcb_connection_t* own = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const auto window = xcb_window_t(source.winId());
        // As a running drag does: the source window owns the drag selection.
        xcb_set_selection_owner(own, window, atom(own, "XdndSelection"), XCB_CURRENT_TIME);
        // The flush sends the ownership change to the server before the target connection starts
        // reading.
        xcb_flush(own);
        xcb_connection_t* target = xcb_connect(nullptr, nullptr);
        QVERIFY(target && !xcb_connection_has_error(target));

        // create() can return null, so the test needs an object before going on.
        auto directSave = XdndDirectSave::create();
        QVERIFY(directSave);
        QVERIFY(directSave->propose(QStringLiteral("ä b.txt")));
        // The proposal is a text/plain property holding the name's UTF-8 bytes, with the non-ASCII
        // letter and the space left unescaped. Until a target answers, destinationUri() reports
        // the same bytes.
        QCOMPARE(readProperty(target, window), qMakePair(QByteArray("text/plain"), QString("ä b.txt").toUtf8()));
        QCOMPARE(directSave->destinationUri(), QString("ä b.txt").toUtf8());

        // Here the target answers as a direct-save target does, replacing the property with a file
        // URI in which the name is percent-encoded.
        const QByteArray uri("file:///tmp/drop/%C3%A4%20b.txt");
        // With format 8 the element count is a byte count, so uri.size() is the right length.
        xcb_change_property(target, XCB_PROP_MODE_REPLACE, window, atom(target, "XdndDirectSave0"),
                            atom(target, "text/plain"), 8, uint32_t(uri.size()), uri.constData());
        xcb_flush(target);
        // QTRY keeps processing events while it polls, so the source can see the property change,
        // for up to 5000 ms.
        QTRY_COMPARE_WITH_TIMEOUT(directSave->destinationUri(), uri, 5000);

        // Destroying the object must remove the property; an empty byte half means readProperty
        // found type NONE.
        directSave.reset();
        QTRY_COMPARE_WITH_TIMEOUT(readProperty(target, window).second, QByteArray(), 5000);
        xcb_disconnect(target);
    }

    void aDragOutProposesTheFirstNameWhileItRuns()
    {
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("needs the xcb platform and an X server");
        // Builds a root listing from two ls -l style lines, giving the files "a b.txt" and
        // "c.txt".
        const auto listing = FileDisplayCollection::create();
        listing->setFullPath(QStringLiteral("/"));
        listing->invalidate();
        listing->addFileDisplay(u"-rw-r--r-- 1 web staff 3 Jan  1 10:00 a b.txt");
        listing->addFileDisplay(u"-rw-r--r-- 1 web staff 3 Jan  1 10:00 c.txt");
        listing->updateAll();
        FileTableModel model;
        FileDropTableView view;
        view.setFileModel(&model);
        view.setDataSource(listing);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Both rows are selected, so the drag carries two files but may propose only one name.
        view.selectRows({ 0, 1 });
        xcb_connection_t* target = xcb_connect(nullptr, nullptr);
        QVERIFY(target && !xcb_connection_has_error(target));

        QPair<QByteArray, QByteArray> proposed;
        QStringList types;
        // This handler runs as the drag starts. The single-shot timer fires inside QDrag's nested
        // loop, so the property is read while the drag is live. cancel() ends that loop so that
        // sendEvent below can return.
        connect(&view, &FileDropTableView::dragOutStarted, this, [&](DragOutMimeData* data) {
            types = data->formats();
            // Looked at from the target's side while the drag's loop runs, then given up.
            QTimer::singleShot(200, this, [&] {
                // The target finds the window the way a drop target would, through the
                // XdndSelection owner, not from a known window id.
                proposed = readProperty(target, selectionOwner(target));
                QDrag::cancel();
            });
        });
        // The press lands on the name cell of row 1, yet the expected proposal names the first
        // file.
        const QPoint press
            = view.visualRect(view.model()->index(1, FileTableModel::column(FileTableModel::Column::Name))).center();
        QMouseEvent down(QEvent::MouseButtonPress, press, view.viewport()->mapToGlobal(press), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &down);
        // Moving four times the start-drag distance passes the threshold, so the view starts a
        // drag. The move event reports LeftButton as held and NoButton as the changed button, as a
        // real drag motion does.
        const QPoint to = press + QPoint(4 * QApplication::startDragDistance(), 0);
        QMouseEvent move(QEvent::MouseMove, to, view.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);

        // The drag data offers the file list as text/uri-list plus the XdndDirectSave0 format.
        QCOMPARE(types, QStringList({ "text/uri-list", "XdndDirectSave0" }));
        // The proposal is the bare name without percent-encoding, as in the first test.
        QCOMPARE(proposed, qMakePair(QByteArray("text/plain"), QByteArray("a b.txt")));
        xcb_disconnect(target);
    }
};

PLUMOXA_TEST(XdndDirectSaveTest);
#include "XdndDirectSaveTest.moc"
