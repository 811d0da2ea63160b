/*
 * Stands in for the session controller of a FileDisplayController in model tests. It records each
 * call it receives as a text line in m_calls and answers listing requests from lines registered
 * with serve. chmod, rename and drops get preset results. clientList feeds served lines into the
 * tree the way a finished reply does, so tests drive listings through the real model code.
 */
#include "FakeSession.h"

#include "model/FileDisplayController.h"

#include <QMimeData>

FakeSession::FakeSession(FileDisplayController& tree)
    : m_tree(tree)
{ }

void FakeSession::serve(const QString& path, const QStringList& lines)
{
    // Serving a path again replaces its lines.
    m_served.insert(path, lines);
}

void FakeSession::clear()
{
    // Served lines are kept, so listings still work after a clear.
    m_calls.clear();
    m_listed.clear();
}

bool FakeSession::refresh(FileDisplayCollection& listing)
{
    // The listing is invalidated first and updated only on success. A failed listing stays
    // invalidated.
    listing.invalidate();
    const bool ok = clientList(listing.fullPath());
    if (ok)
        listing.updateAll();
    return ok;
}

QString FakeSession::directoryLine(const QString& name, const QString& date)
{
    // Mode, link count, owner, group and size are fixed, and only the date and name vary.
    return QStringLiteral("drwxr-xr-x   2 web staff     4096 ") + date + u' ' + name;
}

QString FakeSession::fileLine(const QString& name, quint64 size, const QString& date, const QString& mode)
{
    return mode + QStringLiteral(" 1 web staff ") + QString::number(size) + u' ' + date + u' ' + name;
}

void FakeSession::clientSetCurrentDirectory(const QString& path)
{
    m_calls.append(QStringLiteral("clientSetCurrentDirectory ") + path);
}

bool FakeSession::clientList(const QString& path)
{
    m_calls.append(QStringLiteral("clientList ") + path);
    m_listed.append(path);
    const auto served = m_served.constFind(path);
    // An unserved path fails without touching the tree, but the call is still recorded in calls
    // and in listed.
    if (served == m_served.constEnd())
        return false;
    // The process path must be set before the lines, so addFileDisplay files them under that
    // path's listing.
    m_tree.setProcessPath(path);
    for (const QString& line : *served)
        m_tree.addFileDisplay(line);
    // The reply ended well: its lines stand.
    m_tree.keepListings();
    return true;
}

bool FakeSession::chmod(FileDisplayCollection& listing, const QString& fileName, const QString& mode)
{
    m_calls.append(QStringLiteral("chmod %1 %2 %3").arg(listing.fullPath(), fileName, mode));
    return m_chmodResult;
}

bool FakeSession::renameFile(FileDisplayCollection& listing, const QString& from, const QString& to)
{
    m_calls.append(QStringLiteral("renameFile %1 %2 %3").arg(listing.fullPath(), from, to));
    return m_renameResult;
}

void FakeSession::setCurrentDirectory(const QString& path)
{
    m_calls.append(QStringLiteral("setCurrentDirectory ") + path);
}

void FakeSession::directorySelectionHasChanged(FileDisplayCollection& listing)
{
    // Also records which directory the tree was showing when the call came.
    m_calls.append(QStringLiteral("directorySelectionHasChanged %1 while showing %2")
                       .arg(listing.fullPath(), m_tree.currentDirectory()));
}

bool FakeSession::droppedFromFinder(const QMimeData& drop, FileDisplayCollection& listing)
{
    m_calls.append(QStringLiteral("droppedFromFinder %1 %2").arg(listing.fullPath(), drop.text()));
    return m_dropResult;
}
