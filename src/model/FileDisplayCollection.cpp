/*
 * Keeps one remote directory's children and the sorted, filtered rows a file table shows, and
 * rebuilds them as a new listing of the directory arrives line by line. A relisting runs
 * invalidate, then addFileDisplay per line, then updateAll. invalidate parks the previous children
 * with a name index, each line reclaims a matching one or makes a new entry, and updateAll drops
 * the unclaimed ones and sorts. Between beginReceiving and keepReceived or dropReceived, a
 * Receiving record logs each change so a reply can be taken back. Directory children become
 * listings of their own, registered by full path in a registry shared across the tree.
 */
#include "model/FileDisplayCollection.h"

#include "model/ModelLog.h"
#include "model/OutlineView.h"
#include "model/SessionController.h"
#include "util/MyUtil.h"
#include "util/RemotePath.h"

#include <algorithm>

namespace {

// The sort key every new listing starts with; childrenSort turns it into a column through
// columnOf.
constexpr char kNameKey[] = "Name";

// Mode is padded to three decimal digits with zeros, so a mode of 44 reads "044" and 755 reads
// "755". Columns without a case here, Icon among them, get an empty string.
QString cellText(const FileDisplay& entry, FileDisplay::Column column)
{
    switch (column) {
    case FileDisplay::Column::Name:
        return entry.fileName();
    case FileDisplay::Column::Owner:
        return entry.fileOwner();
    case FileDisplay::Column::Group:
        return entry.fileGroup();
    case FileDisplay::Column::Date:
        return entry.fileDate();
    case FileDisplay::Column::Size:
        return QString::number(entry.fileSize());
    case FileDisplay::Column::Mode:
        return QStringLiteral("%1").arg(entry.fileMode(), 3, 10, QLatin1Char('0'));
    default:
        return QString();
    }
}

} // namespace

// What the lines of a reply changed, in the order they came.
struct FileDisplayCollection::Receiving
{
    // An entry a line displaced: the previous child itself when the line's child replaced it, a
    // copy of its attributes when the line refreshed it in place.
    struct Previous
    {
        size_t child; // the line's child, by its place among the children
        std::shared_ptr<FileDisplay> entry;
        // True: entry holds copied attributes to copy back into the child. False: entry is the
        // displaced object itself, put back in the child's place.
        bool snapshot;
    };

    // How many children there were at beginReceiving; dropReceived keeps these and undoes every
    // child past them.
    size_t displaysBefore = 0;
    // Whether previous children were waiting to be matched; only then can a line's child be one.
    bool matching = false;
    // For each child added since, when matching: 1 + its place among the previous children, or 0.
    std::vector<quint32> from;
    // Pushed in line order, so dropReceived, going last first, meets them from the back.
    std::vector<Previous> previous;
    // The listings that new directory children displaced from the registry, under their paths.
    std::vector<std::pair<QString, std::weak_ptr<FileDisplayCollection>>> registrations;
    // The rows before the reply's first sort.
    std::optional<std::vector<FileDisplay*>> rows;
};

// The only way to get a listing from outside, since Token is private; shared ownership is what
// lets setPathDictionary call shared_from_this.
std::shared_ptr<FileDisplayCollection> FileDisplayCollection::create()
{
    return std::make_shared<FileDisplayCollection>(Token {});
}

FileDisplayCollection::FileDisplayCollection(Token)
    : m_sortKey(QString::fromLatin1(kNameKey))
{
    // The root and dummy directories have no listing line to say they are directories, so the flag
    // is set here, as the line constructor below also does.
    setDirectory(true);
}

FileDisplayCollection::FileDisplayCollection(Token, const ListingFields& listed, const FileDisplay* neighbour)
    : FileDisplay(listed, neighbour)
    , m_sortKey(QString::fromLatin1(kNameKey))
{
    setDirectory(true);
}

FileDisplayCollection::~FileDisplayCollection()
{
    qCDebug(lcModel, "dealloc = %p", static_cast<void*>(this));
    // This listing's own registry entry has expired by now; a live one under the same path is
    // another listing's and stays.
    if (m_pathDictionary) {
        const auto registered = m_pathDictionary->constFind(m_fullPath);
        // Weak pointers to this object already read as expired while it is destroyed, which tells
        // its own entry apart from another live listing's.
        if (registered != m_pathDictionary->constEnd() && registered->expired())
            m_pathDictionary->erase(registered);
    }
}

FileDisplayCollection* FileDisplayCollection::asCollection()
{
    return this;
}

const FileDisplayCollection* FileDisplayCollection::asCollection() const
{
    return this;
}

void FileDisplayCollection::setFullPath(const QString& path)
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    // For example, a link path "/lib -> usr/lib" is stored as "/lib".
    m_fullPath = RemotePath::withoutLinkTarget(path).toString();
}

std::shared_ptr<FileDisplayCollection> FileDisplayCollection::setPathDictionary(std::shared_ptr<PathRegistry> registry)
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    m_pathDictionary = std::move(registry);
    // A null registry leaves the listing unregistered, with nothing displaced.
    if (!m_pathDictionary)
        return nullptr;
    // Needs shared ownership: shared_from_this throws std::bad_weak_ptr on a listing no shared_ptr
    // holds.
    auto self = sharedListing();
    // operator[] inserts an empty slot for a new path, so lock below yields null.
    std::weak_ptr<FileDisplayCollection>& slot = (*m_pathDictionary)[m_fullPath];
    auto old = slot.lock();
    slot = self;
    // An expired entry or this listing's own counts as nothing displaced; only a live other
    // listing is returned, so the caller can keep or restore it.
    if (!old || old == self)
        return nullptr;
    qCDebug(lcModel, "fdOld = %s, self = %s", qUtf8Printable(old->fileName()), qUtf8Printable(fileName()));
    return old;
}

qsizetype FileDisplayCollection::count() const
{
    return qsizetype(m_displays.size());
}

FileDisplay* FileDisplayCollection::objectAtIndex(qsizetype index) const
{
    // Any index out of range, negative included, gives null.
    return index >= 0 && index < count() ? m_displays[index].get() : nullptr;
}

qsizetype FileDisplayCollection::displayCount() const
{
    return qsizetype(m_sortedArray.size());
}

FileDisplay* FileDisplayCollection::displayObjectAtIndex(qsizetype row) const
{
    return row >= 0 && row < displayCount() ? m_sortedArray[row] : nullptr;
}

void FileDisplayCollection::rebuildDirectories() const
{
    // Every method that changes m_displays clears m_directoriesValid; until then the cached list
    // is reused.
    if (m_directoriesValid)
        return;
    m_directories.clear();
    for (const auto& child : m_displays) {
        if (const auto directory = child->asCollection())
            m_directories.push_back(const_cast<FileDisplayCollection*>(directory));
    }
    m_directoriesValid = true;
}

qsizetype FileDisplayCollection::directoryCount() const
{
    rebuildDirectories();
    return qsizetype(m_directories.size());
}

FileDisplayCollection* FileDisplayCollection::directoryAtIndex(qsizetype index) const
{
    rebuildDirectories();
    return index >= 0 && index < qsizetype(m_directories.size()) ? m_directories[index] : nullptr;
}

void FileDisplayCollection::invalidate()
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    // Previous children keep their order; of two children with one name the first is found.
    for (auto& child : m_displays)
        m_invalidates.push_back(std::move(child));
    m_displays.clear();
    m_invalidateNames.reserve(qsizetype(m_invalidates.size()));
    for (size_t i = 0; i < m_invalidates.size(); ++i) {
        // Slots whose child a line already took are null and have no name to index.
        if (!m_invalidates[i])
            continue;
        // The key views the child's own name text, so the child must stay parked while the index
        // holds it. Values are 1 + index, so 0, what a new slot starts as, means unset: children
        // [a, b, a] give a→1, b→2.
        size_t& slot = m_invalidateNames[QStringView(m_invalidates[i]->fileName())];
        if (slot == 0)
            slot = i + 1;
    }
    m_displays.reserve(m_invalidates.size());
    // The rows must stay a subset of m_displays, which is now empty.
    m_sortedArray.clear();
    m_directoriesValid = false;
}

QString FileDisplayCollection::childPath(QStringView name) const
{
    return RemotePath(m_fullPath).child(name).toString();
}

std::shared_ptr<FileDisplayCollection> FileDisplayCollection::makeChild(FileDisplayCollection& child) const
{
    child.setController(m_controller);
    // The path is built from the child's name through setFullPath, so a link directory's path
    // loses its target part.
    child.setFullPath(childPath(child.fileName()));
    return child.setPathDictionary(m_pathDictionary);
}

void FileDisplayCollection::addFileDisplay(QStringView line)
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    // A line that yields no fields adds nothing and records nothing, so the received log stays in
    // step with m_displays.
    const auto listed = parseListingLine(line);
    if (!listed)
        return;
    m_directoriesValid = false;

    size_t from = 0;
    // Each previous child can be reclaimed once: its name leaves the index and its slot is
    // emptied. For example, after invalidate of [a, b], line b finds 2 and takes m_invalidates[1].
    const auto previous = m_invalidateNames.constFind(listed->name);
    if (previous != m_invalidateNames.constEnd()) {
        from = *previous;
        std::shared_ptr<FileDisplay> entry = std::move(m_invalidates[from - 1]);
        m_invalidateNames.erase(previous);
        // Unchanged: the same object comes back, with only its origin to record.
        if (entry->isEqualFile(*listed)) {
            received(from);
            m_displays.push_back(std::move(entry));
            return;
        }
        // Same kind but changed: refreshed in place so pointers to it stay valid. Under a reply, a
        // copy of the old attributes lets dropReceived copy them back.
        if (entry->isDirectory() == listed->isDirectory) {
            received(from);
            if (m_receiving) {
                auto before = std::make_shared<FileDisplay>();
                before->copyFrom(*entry);
                m_receiving->previous.push_back({ m_displays.size(), std::move(before), true });
            }
            entry->copyFrom(*listed);
            m_displays.push_back(std::move(entry));
            return;
        }
        // A file that became a directory, or the reverse, needs a new object. The old one is kept
        // for dropReceived, and from still names its parked slot.
        if (m_receiving)
            m_receiving->previous.push_back({ m_displays.size(), std::move(entry), false });
    }
    // Every path through this method calls received exactly once before its single push onto
    // m_displays.
    received(from);
    // Neighbouring lines mostly share owner, group and often the date: share their texts too.
    const FileDisplay* neighbour = m_displays.empty() ? nullptr : m_displays.back().get();
    if (!listed->isDirectory) {
        m_displays.push_back(std::make_shared<FileDisplay>(*listed, neighbour));
        return;
    }
    auto directory = std::make_shared<FileDisplayCollection>(Token {}, *listed, neighbour);
    // A directory child becomes a listing of its own and takes its registry slot. Under a reply,
    // the listing it displaced is kept so dropReceived can put it back; otherwise the returned
    // pointer is dropped here.
    auto displaced = makeChild(*directory);
    if (m_receiving && displaced)
        m_receiving->registrations.push_back({ directory->fullPath(), std::move(displaced) });
    m_displays.push_back(std::move(directory));
}

void FileDisplayCollection::updateAll()
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    // The name index goes first, because its keys view the names of the unclaimed children
    // released on the next line.
    m_invalidateNames.clear();
    m_invalidates.clear();
    childrenSort();
}

void FileDisplayCollection::beginReceiving()
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    // Replaces any earlier record, so an earlier reply can no longer be taken back.
    m_receiving = std::make_unique<Receiving>();
    m_receiving->displaysBefore = m_displays.size();
    // With no parked children, every line's origin would be 0, so none is recorded and
    // dropReceived reads 0 for each.
    m_receiving->matching = !m_invalidates.empty();
    // A relisting mostly brings back as many lines as there were children.
    if (m_receiving->matching)
        m_receiving->from.reserve(m_invalidates.size());
}

void FileDisplayCollection::keepReceived()
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    // Commits: the record, with the snapshots and displaced objects it kept, is released.
    m_receiving.reset();
}

void FileDisplayCollection::received(size_t from)
{
    if (m_receiving && m_receiving->matching)
        m_receiving->from.push_back(quint32(from));
}

void FileDisplayCollection::dropReceived()
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    if (!m_receiving)
        return;
    // m_receiving is null from here on, just as after keepReceived.
    const std::unique_ptr<Receiving> receiving = std::move(m_receiving);
    // Last first, so that each previous child goes back to its place and name.
    for (size_t child = m_displays.size(); child-- > receiving->displaysBefore;) {
        std::shared_ptr<FileDisplay> entry = std::move(m_displays[child]);
        // from holds one entry per child added since displaysBefore, in the same order, so child -
        // displaysBefore indexes it.
        const size_t from = receiving->matching ? receiving->from[child - receiving->displaysBefore] : 0;
        // Displacements were pushed in child order, so the last one left belongs to the highest
        // child not yet undone.
        if (!receiving->previous.empty() && receiving->previous.back().child == child) {
            Receiving::Previous previous = std::move(receiving->previous.back());
            receiving->previous.pop_back();
            if (previous.snapshot)
                entry->copyFrom(*previous.entry);
            else
                entry = std::move(previous.entry);
        }
        // A child that came from no previous one is simply released.
        if (from == 0)
            continue;
        // Goes back into the slot it was taken from and under the name that matched, so a later
        // line can reclaim it again.
        m_invalidates[from - 1] = std::move(entry);
        m_invalidateNames.insert(QStringView(m_invalidates[from - 1]->fileName()), from);
    }
    m_displays.resize(receiving->displaysBefore);
    // Reverse order leaves the listing that held a path before the reply in its slot when two new
    // directories displaced entries under one path.
    for (auto registration = receiving->registrations.rbegin(); registration != receiving->registrations.rend();
         ++registration)
        (*m_pathDictionary)[registration->first] = registration->second;
    // Without a sort during the reply, the rows are left as they are.
    if (receiving->rows)
        m_sortedArray = std::move(*receiving->rows);
    m_directoriesValid = false;
}

void FileDisplayCollection::childrenSort()
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    // Only the first sort of a reply saves the rows, so dropReceived restores those from before
    // the reply, not from a later sort.
    if (m_receiving && !m_receiving->rows)
        m_receiving->rows = std::move(m_sortedArray);
    m_sortedArray.clear();
    m_sortedArray.reserve(m_displays.size());
    const Column column = columnOf(m_sortKey);
    for (const auto& child : m_displays) {
        // Names with a leading '.' stay children but never become rows.
        if (child->fileName().startsWith(u'.'))
            continue;
        // Each child compares by its parent's column and direction, so both are set before any
        // comparison.
        child->setParentSortColumn(column);
        child->setParentAscending(m_ascending);
        m_sortedArray.push_back(child.get());
    }
    // Listings mostly arrive sorted by name: checking first spares the sort its buffer.
    const auto before = [](const FileDisplay* a, const FileDisplay* b) { return a->compare(*b) < 0; };
    if (!std::is_sorted(m_sortedArray.begin(), m_sortedArray.end(), before))
        std::stable_sort(m_sortedArray.begin(), m_sortedArray.end(), before);
}

void FileDisplayCollection::removeObjectOfName(const QString& name)
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    // Matches fileName, the whole listed name, not the title that childNamed uses.
    const auto child = std::find_if(m_displays.begin(), m_displays.end(),
                                    [&name](const auto& entry) { return entry->fileName() == name; });
    if (child == m_displays.end())
        return;
    // The row goes by identity, so no row can outlive the child that keeps it alive.
    const auto row = std::find(m_sortedArray.begin(), m_sortedArray.end(), child->get());
    if (row != m_sortedArray.end())
        m_sortedArray.erase(row);
    m_displays.erase(child);
    m_directoriesValid = false;
}

void FileDisplayCollection::removeAllObjects()
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    m_sortedArray.clear();
    m_displays.clear();
    m_directoriesValid = false;
}

void FileDisplayCollection::addDummyDirectory(const QString& name)
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    // Compared by title, so a link of that name also blocks the dummy.
    for (const auto& child : m_displays) {
        if (child->fileTitleView() == name)
            return;
    }
    // A fresh empty listing; makeChild gives it this listing's controller, a path below this one
    // and a registry slot, and any listing it displaced is discarded.
    auto directory = create();
    directory->setFileName(name);
    makeChild(*directory);
    // Appended unsorted at the end of the rows; the next childrenSort places it.
    m_sortedArray.push_back(directory.get());
    m_displays.push_back(std::move(directory));
    m_directoriesValid = false;
}

FileDisplay* FileDisplayCollection::fileDisplay(QStringView path)
{
    // Compared with this listing's own name, not its full path.
    if (path == fileName())
        return this;
    const QList<QStringView> components = path.split(u'/');
    // A leading '/' gives an empty first component, which is skipped: "/a/b" splits into "", "a",
    // "b", and the walk starts at depth 1.
    return fileDisplay(components, components.first().isEmpty() ? 1 : 0);
}

FileDisplay* FileDisplayCollection::fileDisplay(const QList<QStringView>& components, qsizetype depth)
{
    // A depth outside the components finds nothing.
    if (depth < 0 || depth >= components.size())
        return nullptr;
    FileDisplay* child = childNamed(components.at(depth));
    if (!child || depth == components.size() - 1)
        return child;
    FileDisplayCollection* directory = child->asCollection();
    // A middle component that is not a directory ends the walk with null.
    return directory ? directory->fileDisplay(components, depth + 1) : nullptr;
}

FileDisplay* FileDisplayCollection::childNamed(QStringView title) const
{
    for (const auto& child : m_displays) {
        if (child->fileTitleView() == title)
            return child.get();
    }
    return nullptr;
}

bool FileDisplayCollection::hasPath(const QString& path, bool* isDir) const
{
    // Each step by its whole name, among the entries already listed: nothing is listed here, so
    // the check neither moves the directory commands act in nor changes a listing the views show.
    const FileDisplayCollection* directory = this;
    // Empty components are skipped, so "a//b/" walks a then b, and an empty path returns false.
    const QList<QStringView> components = QStringView(path).split(u'/', Qt::SkipEmptyParts);
    for (qsizetype depth = 0; depth < components.size(); ++depth) {
        const FileDisplay* found = directory->childNamed(components.at(depth));
        if (!found)
            return false;
        if (depth == components.size() - 1) {
            if (isDir)
                *isDir = found->isDirectory();
            return true;
        }
        directory = found->asCollection();
        if (!directory)
            return false;
    }
    return false;
}

void FileDisplayCollection::expandOutlineView(OutlineView& view, const QString& currentDirectory)
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    // A plain text prefix, so a listing at "/a" is also expanded for "/ab".
    if (currentDirectory.startsWith(m_fullPath)) {
        view.expandItem(*this);
        if (currentDirectory == m_fullPath)
            view.selectItem(*this);
    }
    // The view may ask for children (and so list) while it expands: keep each row alive.
    for (size_t i = 0; i < m_sortedArray.size(); ++i) {
        // The bound is read on each pass, since the rows may be rebuilt while the view expands.
        if (FileDisplayCollection* directory = m_sortedArray[i]->asCollection()) {
            const auto keep = directory->shared_from_this();
            directory->expandOutlineView(view, currentDirectory);
        }
    }
}

qsizetype FileDisplayCollection::numberOfRows() const
{
    return displayCount();
}

QVariant FileDisplayCollection::objectValue(const QString& columnIdentifier, qsizetype row) const
{
    // A row outside the table yields an invalid QVariant.
    const FileDisplay* entry = displayObjectAtIndex(row);
    if (!entry)
        return QVariant();
    const Column column = columnOf(columnIdentifier);
    if (column == Column::Icon)
        return QVariant::fromValue(entry->isDirectory() ? CellIcon::Folder : CellIcon::Document);
    return cellText(*entry, column);
}

bool FileDisplayCollection::shouldEdit(const QString& columnIdentifier, qsizetype row)
{
    const FileDisplay* entry = displayObjectAtIndex(row);
    const Column column = columnOf(columnIdentifier);
    const QString text = entry ? cellText(*entry, column) : QString();
    qCDebug(lcModel, "aTableColumn = %s, rowIndex = %lld", qUtf8Printable(text), static_cast<long long>(row));
    m_identifierTagOnEdit = columnIdentifier;
    // A link is renamed under its own name, without the target part.
    m_columnValueOnEdit = entry && entry->isLink() && column == Column::Name ? entry->fileTitle() : text;
    return true;
}

std::optional<qsizetype> FileDisplayCollection::setObjectValue(const QString& value, const QString& columnIdentifier,
                                                               qsizetype row)
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    // An unchanged value, or no controller to reach the server, leaves everything as it was.
    if (value == m_columnValueOnEdit || !m_controller)
        return std::nullopt;
    // The server command runs in this listing's directory, whatever directory was current before.
    m_controller->clientSetCurrentDirectory(m_fullPath);

    switch (columnOf(columnIdentifier)) {
    case Column::Name:
        // The old name is the value shouldEdit recorded; on success, this directory is made
        // current again.
        if (m_controller->renameFile(*this, m_columnValueOnEdit, value))
            m_controller->setCurrentDirectory(m_fullPath);
        return std::nullopt;
    case Column::Mode: {
        // Only exactly three characters, as in "644", go on to the server.
        if (value.size() != 3) {
            MyUtil::messageBoxInternational("Invalid mode format");
            return std::nullopt;
        }
        FileDisplay* rowEntry = displayObjectAtIndex(row);
        if (!rowEntry)
            return std::nullopt;
        // Held by shared_ptr so the entry outlives whatever chmod does to the rows.
        const std::shared_ptr<FileDisplay> entry = rowEntry->shared_from_this();
        if (!m_controller->chmod(*this, entry->fileName(), value))
            return std::nullopt;
        // "644" gives the leading integer 644, stored as the decimal number cellText pads back to
        // "644"; a negative parse is clamped to 0.
        entry->setFileMode(uint(std::max<qint64>(0, MyUtil::leadingInteger(value))));
        // Only a Mode sort can move the edited row, so only then is a row returned.
        if (columnOf(m_sortKey) != Column::Mode)
            return std::nullopt;
        childrenSort();
        // Found by name, so the row is found even if it now holds another object of that name.
        const auto sorted = std::find_if(m_sortedArray.begin(), m_sortedArray.end(),
                                         [&entry](const FileDisplay* r) { return r->fileName() == entry->fileName(); });
        if (sorted == m_sortedArray.end())
            return std::nullopt;
        return qsizetype(sorted - m_sortedArray.begin());
    }
    default:
        return std::nullopt;
    }
}

std::optional<FileDisplayCollection::SortIndicator>
FileDisplayCollection::didClickTableColumn(const QString& columnIdentifier)
{
    m_affinity.assertOwnerThread(Q_FUNC_INFO);
    qCDebug(lcModel, "tableView:%s didClickTableColumn:%s", qUtf8Printable(m_fullPath),
            qUtf8Printable(columnIdentifier));
    if (columnOf(columnIdentifier) == Column::Icon)
        return std::nullopt;
    // For example, clicking Size while sorted by Name sorts by Size ascending; clicking Size again
    // turns it descending.
    if (columnIdentifier != m_sortKey) {
        m_sortKey = columnIdentifier;
        m_ascending = true;
    } else {
        m_ascending = !m_ascending;
    }
    childrenSort();
    return SortIndicator { m_sortKey, m_ascending };
}

std::shared_ptr<FileDisplayCollection> FileDisplayCollection::sharedListing()
{
    // The cast holds because this object is a FileDisplayCollection.
    return std::static_pointer_cast<FileDisplayCollection>(shared_from_this());
}

bool FileDisplayCollection::acceptDrop(const QMimeData& drop)
{
    // Without a controller, no drop is accepted.
    return m_controller && m_controller->droppedFromFinder(drop, *this);
}
