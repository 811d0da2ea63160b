/*
 * Parses XML with a streaming reader: each start tag's name is pushed onto m_stack and each end
 * tag pops it, so every start reaches the target with its full path from the root. The reader's
 * first error ends the loop, and its position and reason are kept as the error text.
 */
#include "document/XmlDelegater.h"

#include <QXmlStreamReader>

bool XmlDelegater::parse(const QByteArray& data)
{
    // Both are cleared first, so an earlier parse that broke off leaves no open elements and no
    // stale message behind.
    m_stack.clear();
    m_error.clear();
    QXmlStreamReader reader(data);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            m_stack.append(reader.name().toString());
            QHash<QString, QString> attributes;
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                attributes.insert(attribute.name().toString(), attribute.value().toString());
            if (m_target)
                m_target->addElement(m_stack, attributes);
            break;
        }
        case QXmlStreamReader::EndElement:
            m_stack.removeLast();
            break;
        default:
            break;
        }
    }
    if (!reader.hasError())
        return true;
    m_error = QStringLiteral("line %1, column %2: %3")
                  .arg(reader.lineNumber())
                  .arg(reader.columnNumber())
                  .arg(reader.errorString());
    return false;
}
