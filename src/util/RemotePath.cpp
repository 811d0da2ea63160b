/*
 * Keeps a server path in one normal form: a leading slash, single slashes between names, no
 * trailing slash, and "/" for the root. The constructor does the normalising. resolved and child
 * build their results through it, and parent cuts an already normal path.
 */
#include "util/RemotePath.h"

#include <QStringList>

namespace {

constexpr QStringView kLinkArrow = u" -> ";

} // namespace

RemotePath::RemotePath(QStringView path)
{
    QString joined;
    // Example: "a//b/" becomes "/a/b"; slashes alone or empty text give the root.
    for (const QStringView name : path.split(u'/', Qt::SkipEmptyParts)) {
        joined += u'/';
        joined += name;
    }
    if (!joined.isEmpty())
        m_path = joined;
}

RemotePath RemotePath::resolved(const RemotePath& start, QStringView typed)
{
    QStringList names;
    const auto walk = [&names](QStringView path) {
        for (const QStringView name : path.split(u'/', Qt::SkipEmptyParts)) {
            if (name == u".")
                continue;
            if (name == u"..") {
                if (!names.isEmpty())
                    names.removeLast();
                continue;
            }
            names.append(name.toString());
        }
    };
    if (!typed.startsWith(u'/'))
        walk(start.m_path);
    walk(typed);
    // Example: start "/srv/docs" and typed "../x/./y" leave the names srv, x, y, which the
    // constructor joins to "/srv/x/y".
    return RemotePath(names.join(u'/'));
}

QString RemotePath::name() const
{
    return m_path.mid(m_path.lastIndexOf(u'/') + 1);
}

RemotePath RemotePath::parent() const
{
    const qsizetype slash = m_path.lastIndexOf(u'/');
    RemotePath up;
    // "/a" has its slash at index 0 and so gets the root.
    if (slash > 0)
        up.m_path = m_path.left(slash);
    return up;
}

RemotePath RemotePath::child(QStringView relative) const
{
    return RemotePath(QString(m_path + u'/' + relative));
}

bool RemotePath::isBelow(const RemotePath& ancestor) const
{
    if (*this == ancestor)
        return false;
    // The '/' test keeps "/ab" from counting as below "/a".
    return ancestor.isRoot() || (m_path.startsWith(ancestor.m_path) && m_path.at(ancestor.m_path.size()) == u'/');
}

QStringView RemotePath::withoutLinkTarget(QStringView listedName)
{
    const qsizetype arrow = listedName.indexOf(kLinkArrow);
    return arrow < 0 ? listedName : listedName.first(arrow);
}
