/*
 * A dialog that looks up a typed full path in the tree already held and accepts it only when it
 * names a directory there. sheet refills the field before each opening, canOk refuses and
 * refocuses on a miss, and onOk emits the directory found.
 */
#include "ui/ChangeDirectoryDialog.h"

#include "model/FileDisplayController.h"
#include "util/MyUtil.h"

#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>

ChangeDirectoryDialog::ChangeDirectoryDialog(const FileDisplayController& tree, QWidget* documentWindow)
    : MyBaseDialog(documentWindow)
    , m_tree(tree)
    , m_dirName(new QLineEdit(panel()))
{
    m_dirName->setObjectName(QStringLiteral("directory"));
    m_dirName->setMinimumWidth(300);
    form()->addRow(MyUtil::localized("Directory:"), m_dirName);
    panel()->setWindowTitle(MyUtil::localized("Go to directory"));
}

QDialog* ChangeDirectoryDialog::sheet()
{
    m_dirName->setText(m_currentDirectry);
    focusTo(m_dirName);
    return panel();
}

FileDisplayCollection* ChangeDirectoryDialog::fileDisplay() const
{
    QString path = m_dirName->text();
    // Only one trailing slash goes and "/" stays: "/a/b/" becomes "/a/b", "/a//" becomes "/a/".
    if (!path.isEmpty() && path != u"/" && path.endsWith(u'/'))
        path.chop(1);
    FileDisplay* found = m_tree.retrieveFileDisplay(path);
    return found ? found->asCollection() : nullptr;
}

bool ChangeDirectoryDialog::canOk()
{
    if (fileDisplay())
        return true;
    MyUtil::messageBoxInternational("dir not found");
    focusTo(m_dirName);
    return false;
}

void ChangeDirectoryDialog::onOk()
{
    if (FileDisplayCollection* directory = fileDisplay())
        emit directoryAccepted(*directory);
}
