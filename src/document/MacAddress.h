#pragma once

#include <QString>

#include <optional>

// The hardware address of the machine's built-in Ethernet adapter, as 12 lower-case hex digits.
// It keys the stored passwords, so the choice must not move when an adapter is plugged in or an
// address is randomised. Candidates are the Ethernet interfaces (type 1) backed by a device, with
// a non-zero address that stays with the adapter: the current one when the kernel reports it
// permanent (or reports nothing); else the radio's own address of a wireless adapter; else a set
// address that is not locally administered. Randomised addresses take no part, nor do virtual
// interfaces. A device on USB is taken only when no other is left; ties go to the lowest name.
class MacAddress final
{
public:
    MacAddress() = delete;

    static std::optional<QString> primaryMacAddress();
    // The same rule over another copy of /sys/class/net, so that the choice can be tested.
    static std::optional<QString> primaryMacAddress(const QString& sysClassNet);
};
