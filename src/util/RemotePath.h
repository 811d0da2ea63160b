#pragma once

#include <QString>
#include <QStringView>

// A full path on the server: "/" and names joined by one "/", never ending in "/" (but for the
// root itself). Every join, split and normalisation of server paths goes through it.
class RemotePath
{
public:
    // The root, "/".
    RemotePath() = default;
    // Taken as it stands but for the slashes: a missing leading one is added, a trailing one and
    // doubled ones go. Names are kept verbatim ("." and ".." included): a server's names are its own.
    explicit RemotePath(QStringView path);
    // A path a person typed, read against the directory it is relative to (an absolute one
    // stands alone): "." steps are dropped, ".." goes up, never above the root.
    static RemotePath resolved(const RemotePath& start, QStringView typed);

    bool isRoot() const { return m_path.size() == 1; }
    QString toString() const { return m_path; }
    // The last name; empty for the root.
    QString name() const;
    // The directory holding it; the root's parent is the root.
    RemotePath parent() const;
    // A name, or a relative path of names, below this one.
    RemotePath child(QStringView relative) const;
    // A path below ancestor, at any depth.
    bool isBelow(const RemotePath& ancestor) const;
    // This path itself or one below it.
    bool isSameOrBelow(const RemotePath& ancestor) const { return *this == ancestor || isBelow(ancestor); }

    // A listed link's name without its target part (" -> target"): a link is reached under its
    // own name.
    static QStringView withoutLinkTarget(QStringView listedName);

    bool operator==(const RemotePath&) const = default;

private:
    QString m_path = QStringLiteral("/");
};
