/*
 * Pins down what the capture code tells its callers about devices: the filter expression, the
 * failure kind and advice made from an error text, the default device and a device's JSON. Only
 * the device listing and the failed open ask the machine itself, so those two allow for
 * differences between hosts. The other cases feed literal values.
 */
#include "tq/capture/device.hpp"

#include <net/if.h>

#include <gtest/gtest.h>

namespace tq::capture {
namespace {

TEST(CaptureFilter, ListsTheGamePortsInOrder) {
    EXPECT_EQ(capture_filter(), "udp and (port 5055 or port 5056 or port 4535)");
}

TEST(ClassifyCaptureError, PermissionTextsTellHowToAllowCapture) {
    // Upper case shows that matching ignores case, while the message keeps the original spelling
    // and gains its advice after a full stop.
    CaptureError denied = classify_capture_error("socket: PERMISSION DENIED");
    EXPECT_EQ(denied.kind, CaptureFailure::permission);
    // Searching backwards from position 0 can only match at the start, so a result of 0 means
    // "begins with".
    EXPECT_EQ(denied.message.rfind("socket: PERMISSION DENIED. ", 0), 0u);
    EXPECT_NE(denied.message.find("(run once: sudo setcap cap_net_raw=ep "), std::string::npos);
    EXPECT_EQ(denied.message.find("cap_net_admin"), std::string::npos);
    EXPECT_EQ(classify_capture_error("eth9: Operation not permitted").kind, CaptureFailure::permission);
    // A text that is no refusal comes back unchanged, without advice.
    EXPECT_EQ(classify_capture_error("eth9: No such device exists"),
              (CaptureError{CaptureFailure::device, "eth9: No such device exists"}));
}

TEST(ClassifyCaptureError, ARefusalDespiteTheCapabilityIsTheDevicesOwnCause) {
    // As the helper meets a device that wants more than cap_net_raw (a netfilter log, say): no grant helps.
    CaptureError refused = classify_capture_error("nflog: Operation not permitted", true);
    // The same wording without the second argument is a permission failure; with it, the kind
    // changes and the setcap advice must disappear.
    EXPECT_EQ(refused.kind, CaptureFailure::device);
    EXPECT_EQ(refused.message.rfind("nflog: Operation not permitted. ", 0), 0u);
    EXPECT_NE(refused.message.find("already holds cap_net_raw"), std::string::npos);
    EXPECT_EQ(refused.message.find("setcap"), std::string::npos);
    EXPECT_EQ(classify_capture_error("eth9: No such device exists", true),
              (CaptureError{CaptureFailure::device, "eth9: No such device exists"}));
}

TEST(ListDevices, OffersOnlyDevicesThatCanCarryTheGamesTraffic) {
    auto devices = list_devices();
    ASSERT_TRUE(devices) << devices.error().message;
    bool loopback = false;
    for (const CaptureDevice& device : devices.value()) {
        // A network interface of the system, or the library's device that captures on all of them.
        EXPECT_TRUE(device.name == "any" || ::if_nametoindex(device.name.c_str()) != 0) << device.name;
        loopback = loopback || device.name == "lo";
    }
    // The listing keeps loopback although the default choice skips it. The name "lo" ties this
    // check to Linux.
    EXPECT_TRUE(loopback);
}

TEST(DefaultDevice, FirstDeviceWithAnIpv4AddressOutsideLoopback) {
    // eth0 has its IPv4 address second, so every address of a device must be looked at. eth1 would
    // also do, which shows that list order decides.
    std::vector<CaptureDevice> devices = {
        {"lo", std::nullopt, {"127.0.0.1", "::1"}},
        {"v6only", std::nullopt, {"fe80::1"}},
        {"eth0", "Ethernet", {"fe80::2", "192.168.1.5"}},
        {"eth1", std::nullopt, {"10.0.0.2"}},
    };
    auto chosen = choose_default_device(devices);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen.value(), "eth0");

    // Leaves lo, whose IPv4 address is loopback, and v6only, which has none, so nothing qualifies.
    devices.erase(devices.begin() + 2, devices.end());
    auto none = choose_default_device(devices);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), (CaptureError{CaptureFailure::no_network_device,
                                          "No network interface with an IPv4 address found."}));
}

TEST(DeviceJson, MembersInOrder) {
    EXPECT_EQ(device_json({"eth0", std::nullopt, {"10.0.0.2", "fe80::1"}}),
              R"({"name":"eth0","description":null,"addresses":["10.0.0.2","fe80::1"]})");
}

TEST(OpenDevice, AnUnknownDeviceFailsWithTheLibraryText) {
    auto opened = open_device("tq-no-such-device0");
    ASSERT_FALSE(opened);
    // Either kind will do, because a run without capture rights may be refused before the name
    // matters.
    EXPECT_TRUE(opened.error().kind == CaptureFailure::device ||
                opened.error().kind == CaptureFailure::permission)
        << opened.error().message;
}

}  // namespace
}  // namespace tq::capture
