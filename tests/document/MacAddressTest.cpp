#include "document/MacAddress.h"
#include "document/ConnectSettings.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Interface
{
    QString name;
    int type;
    int ifindex;
    QByteArray address;
    int assignType; // addr_assign_type; -1: the kernel does not report it
    QString bus; // the device's subsystem; empty: no device, a virtual interface
    QByteArray radioAddress = {}; // phy80211/macaddress of a wireless adapter
};

} // namespace

Q_DECLARE_METATYPE(Interface)

namespace {

const QString kOtherKey = QStringLiteral("99887766");

void writeFile(const QString& path, const QByteArray& value)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(value + '\n');
}

// Lays out root/class/net shaped like /sys/class/net: each interface a link to its folder under
// root/devices, whose "device" links to the adapter and the adapter's "subsystem" to its bus.
void writeInterfaces(const QString& root, const QList<Interface>& interfaces)
{
    const QString classNet = root + QStringLiteral("/class/net");
    QVERIFY(QDir().mkpath(classNet));
    for (const Interface& i : interfaces) {
        const QString dir = root + QStringLiteral("/devices/net/") + i.name;
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QFile::link(dir, classNet + u'/' + i.name));
        writeFile(dir + QStringLiteral("/type"), QByteArray::number(i.type));
        writeFile(dir + QStringLiteral("/ifindex"), QByteArray::number(i.ifindex));
        writeFile(dir + QStringLiteral("/address"), i.address);
        if (i.assignType >= 0)
            writeFile(dir + QStringLiteral("/addr_assign_type"), QByteArray::number(i.assignType));
        if (!i.radioAddress.isEmpty()) {
            QVERIFY(QDir().mkpath(dir + QStringLiteral("/phy80211")));
            writeFile(dir + QStringLiteral("/phy80211/macaddress"), i.radioAddress);
        }
        if (i.bus.isEmpty())
            continue;
        const QString adapter = root + QStringLiteral("/devices/adapter-") + i.name;
        QVERIFY(QDir().mkpath(adapter) && QDir().mkpath(root + QStringLiteral("/bus/") + i.bus));
        QVERIFY(QFile::link(adapter, dir + QStringLiteral("/device")));
        // Relative, as the kernel makes it.
        QVERIFY(QFile::link(QStringLiteral("../../bus/") + i.bus, adapter + QStringLiteral("/subsystem")));
    }
}

} // namespace

class MacAddressTest : public QObject
{
    Q_OBJECT

private slots:
    void machineKeyFollowsTheBuiltInAdapter_data()
    {
        QTest::addColumn<QList<Interface>>("interfaces");
        QTest::addColumn<QByteArray>("machineId");
        QTest::addColumn<QString>("address");
        const Interface lo { "lo", 772, 1, "00:00:00:00:00:00", 0, "" };
        const Interface builtIn { "enp0s31f6", 1, 3, "AA:bb:cc:dd:ee:01", 0, "pci" };
        const Interface builtIn2 { "enp2s0", 1, 2, "aa:bb:cc:dd:ee:02", 0, "pci" };
        const Interface soc { "end0", 1, 2, "00:1a:2b:3c:4d:5e", 0, "platform" };
        const Interface vm { "eth0", 1, 2, "02:fc:00:00:00:01", 0, "virtio" };
        // A USB adapter present at boot takes the first kernel name and ifindex.
        const Interface dockAtBoot { "eth0", 1, 2, "00:e0:4c:68:00:0b", 0, "usb" };
        const Interface builtInAfter { "eth1", 1, 3, "aa:bb:cc:dd:ee:03", 0, "pci" };
        const Interface dock { "enx00e04c680001", 1, 2, "00:e0:4c:68:00:01", 0, "usb" };
        const Interface dongle { "enx00e04c680002", 1, 4, "00:e0:4c:68:00:02", 0, "usb" };
        const Interface randomised { "eth1", 1, 2, "06:11:22:33:44:55", 1, "pci" };
        const Interface setRandomly { "enp3s0", 1, 2, "3a:11:22:33:44:55", 3, "pci" };
        const Interface setByHand { "enp3s0", 1, 2, "00:25:90:aa:bb:cc", 3, "pci" };
        const Interface oldKernel { "eth0", 1, 2, "00:25:90:aa:bb:cd", -1, "pci" };
        const Interface wifi { "wlp0s20f3", 1, 2, "4e:8d:21:07:aa:bb", 3, "pci", "8c:b8:7e:01:02:03" };
        const Interface zero { "eth2", 1, 1, "00:00:00:00:00:00", 0, "pci" };
        const Interface wwan { "wwan0", 519, 1, "12:34:56:78:9a:bc", 0, "pci" };
        const Interface bridge { "br0", 1, 1, "02:42:00:00:00:09", 3, "" };
        const Interface veth { "veth1", 1, 5, "aa:42:00:00:00:0a", 1, "" };
        const QByteArray noId;
        // The present machine's adapters keep their key: one built-in, or a virtual machine's.
        QTest::newRow("one built-in") << QList { lo, builtIn, bridge } << noId << "aabbccddee01";
        QTest::newRow("virtual machine") << QList { lo, vm } << noId << "02fc00000001";
        QTest::newRow("system on a chip") << QList { soc, veth } << noId << "001a2b3c4d5e";
        QTest::newRow("no addr_assign_type") << QList { oldKernel } << noId << "002590aabbcd";
        QTest::newRow("set, not locally administered") << QList { setByHand } << noId << "002590aabbcc";
        // An adapter plugged in, or a lower ifindex, does not move it.
        QTest::newRow("USB first") << QList { dockAtBoot, builtInAfter } << noId << "aabbccddee03";
        QTest::newRow("built-in plus dock") << QList { builtIn, dongle } << noId << "aabbccddee01";
        QTest::newRow("ties by name, not ifindex") << QList { builtIn2, builtIn } << noId << "aabbccddee01";
        QTest::newRow("only USB") << QList { dongle, dock } << noId << "00e04c680001";
        // Randomised addresses take no part; a wireless adapter still has its radio's own.
        QTest::newRow("random address") << QList { randomised, dock } << noId << "00e04c680001";
        QTest::newRow("set locally administered") << QList { setRandomly } << noId << QString();
        QTest::newRow("wireless, randomised") << QList { wifi, dock } << noId << "8cb87e010203";
        QTest::newRow("zero address ignored") << QList { zero, builtIn } << noId << "aabbccddee01";
        QTest::newRow("non-ethernet ignored") << QList { wwan, bridge } << noId << QString();
        // Without an adapter the machine id keys the passwords, when there is one.
        QTest::newRow("only virtual interfaces") << QList { lo, bridge, veth } << noId << QString();
        QTest::newRow("only virtual, machine id")
            << QList { lo, bridge } << QByteArray("5f3a9c0e2b7d4e61a8c9f0b1d2e3f405") << QString();
        QTest::newRow("none") << QList<Interface> {} << noId << QString();
    }
    void machineKeyFollowsTheBuiltInAdapter()
    {
        QFETCH(QList<Interface>, interfaces);
        QFETCH(QByteArray, machineId);
        QFETCH(QString, address);
        QTemporaryDir root;
        writeInterfaces(root.path(), interfaces);
        const QString machineIdPath = root.filePath(QStringLiteral("machine-id"));
        if (!machineId.isEmpty())
            writeFile(machineIdPath, machineId);
        if (QTest::currentTestFailed())
            return;
        const QString sysClassNet = root.filePath(QStringLiteral("class/net"));
        QCOMPARE(MacAddress::primaryMacAddress(sysClassNet).value_or(QString()), address);
        const auto machineKey = ConnectSettings::scramblingKey(sysClassNet, machineIdPath);
        // The key is the address's first four bytes, else the start of the machine id.
        const QString key = address.isEmpty() ? QString::fromLatin1(machineId.left(8)) : address.left(8);
        QCOMPARE(machineKey.value_or(QString()), key);

        const QString password = QStringLiteral("s3cret-パスワード");
        const auto stored = ConnectSettings::encryptPassword(password, machineKey);
        if (key.isEmpty()) {
            // Nothing to scramble with, nor to read a stored password back.
            QVERIFY(!stored);
            QVERIFY(
                !ConnectSettings::decryptPassword(*ConnectSettings::encryptPassword(password, kOtherKey), machineKey));
            return;
        }
        QVERIFY(stored);
        QCOMPARE(ConnectSettings::decryptPassword(*stored, machineKey), password);
        QVERIFY(!ConnectSettings::decryptPassword(*stored, kOtherKey));
    }

    void thisMachineGivesTwelveHexDigitsOrNothing()
    {
        const auto address = MacAddress::primaryMacAddress();
        if (address) {
            QCOMPARE(address->size(), 12);
            QCOMPARE(address->toLower(), *address);
        }
    }
};

PLUMOXA_TEST(MacAddressTest);
#include "MacAddressTest.moc"
