#include "document/MacAddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <tuple>

Q_LOGGING_CATEGORY(lcMacAddress, "plumoxa.document", QtInfoMsg)

namespace {

constexpr int kArphrdEther = 1;
// Values of addr_assign_type.
constexpr int kAddressPermanent = 0;
constexpr int kAddressRandom = 1;

QByteArray readAttribute(const QString& interfaceDir, const char* name)
{
    QFile file(interfaceDir + u'/' + QLatin1StringView(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().trimmed();
}

// "aa:bb:cc:dd:ee:ff" to "aabbccddeeff", or nothing when it is not a 6-byte non-zero address.
std::optional<QString> hexAddress(const QByteArray& colonForm)
{
    const QList<QByteArray> parts = colonForm.split(':');
    if (parts.size() != 6)
        return std::nullopt;
    QString hex;
    bool anyNonZero = false;
    for (const QByteArray& part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        if (!ok || part.size() != 2 || value > 0xFF)
            return std::nullopt;
        anyNonZero = anyNonZero || value != 0;
        hex += QString::asprintf("%02x", value);
    }
    if (!anyNonZero)
        return std::nullopt;
    return hex;
}

// The address that stays with the adapter, or nothing when the kernel says it was randomised.
// A missing addr_assign_type (older kernels) counts as permanent, as every address did before.
std::optional<QString> stableAddress(const QString& interfaceDir)
{
    const auto current = hexAddress(readAttribute(interfaceDir, "address"));
    if (!current)
        return std::nullopt;
    bool reported = false;
    const int assignType = readAttribute(interfaceDir, "addr_assign_type").toInt(&reported);
    if (!reported || assignType == kAddressPermanent)
        return current;
    // A wireless adapter whose address was set (scans and connections may randomise it) still
    // tells its own through its radio.
    if (const auto radio = hexAddress(readAttribute(interfaceDir, "phy80211/macaddress")))
        return radio;
    // Without the permanent address, a set address counts only when it is not locally
    // administered: randomised ones are.
    const bool locallyAdministered = (current->left(2).toUInt(nullptr, 16) & 0x02) != 0;
    if (assignType == kAddressRandom || locallyAdministered)
        return std::nullopt;
    return current;
}

// A USB adapter (a dock, a dongle) comes and goes; the built-in ones sit on PCI, the platform bus
// or a virtual machine's bus.
bool isOnUsb(const QString& interfaceDir)
{
    return QFileInfo(QFileInfo(interfaceDir + QStringLiteral("/device/subsystem")).symLinkTarget()).fileName()
        == u"usb";
}

} // namespace

std::optional<QString> MacAddress::primaryMacAddress()
{
    return primaryMacAddress(QStringLiteral("/sys/class/net"));
}

std::optional<QString> MacAddress::primaryMacAddress(const QString& sysClassNet)
{
    struct Candidate
    {
        bool onUsb = true;
        QString name;
        QString address;

        bool operator<(const Candidate& other) const
        {
            return std::tie(onUsb, name) < std::tie(other.onUsb, other.name);
        }
    };
    std::optional<Candidate> chosen;
    const QDir dir(sysClassNet);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString path = dir.filePath(name);
        if (readAttribute(path, "type").toInt() != kArphrdEther || !QFileInfo::exists(path + QStringLiteral("/device")))
            continue;
        const auto address = stableAddress(path);
        if (!address)
            continue;
        const Candidate candidate { isOnUsb(path), name, *address };
        if (!chosen || candidate < *chosen)
            chosen = candidate;
    }
    if (!chosen) {
        qCDebug(lcMacAddress) << "no primary Ethernet address";
        return std::nullopt;
    }
    qCDebug(lcMacAddress) << "primary Ethernet address" << chosen->name << chosen->address;
    return chosen->address;
}
