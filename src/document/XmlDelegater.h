#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// Receives every element start of a document as it is read.
class XmlElementTarget
{
public:
    virtual ~XmlElementTarget() = default;
    // elementPath: the names of the open elements, root first, the new one last.
    virtual bool addElement(const QStringList& elementPath, const QHash<QString, QString>& attributes) = 0;
};

// Reads XML as a stream of element starts and ends, keeping the path of open elements, so that a
// file that breaks off still yields every element that started before the break.
class XmlDelegater final
{
public:
    void setTarget(XmlElementTarget* target) { m_target = target; }
    // Reads to the end or to the first error; true when the whole text was well-formed.
    bool parse(const QByteArray& data);
    // Where and why the last parse stopped early: "line L, column C: reason"; empty after a
    // well-formed text.
    QString errorString() const { return m_error; }

private:
    XmlElementTarget* m_target = nullptr;
    QStringList m_stack;
    QString m_error;
};
