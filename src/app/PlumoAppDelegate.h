#pragma once

#include "app/MenuEnabler.h"
#include "session/CopyBuffer.h"

#include <QIcon>

// The application's one delegate: the menu rules, the two icons of the file table and the copy
// buffer that carries entries from one window to another (handed to every window). Made once by
// main (or a test) and reachable through instance() while it lives. Used on the GUI thread.
class PlumoAppDelegate final
{
public:
    PlumoAppDelegate();
    ~PlumoAppDelegate();
    Q_DISABLE_COPY_MOVE(PlumoAppDelegate)

    // The delegate alive now, or null.
    static PlumoAppDelegate* instance();

    const QIcon& folderImage() const { return m_folderImage; }
    const QIcon& documentImage() const { return m_documentImage; }
    MenuEnabler& menuEnabler() { return m_menuEnabler; }
    CopyBuffer& copyBuffer() { return m_copyBuffer; }
    const CopyBuffer& copyBuffer() const { return m_copyBuffer; }

private:
    QIcon m_folderImage;
    QIcon m_documentImage;
    MenuEnabler m_menuEnabler;
    CopyBuffer m_copyBuffer;
};
