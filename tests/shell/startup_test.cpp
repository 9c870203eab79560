/*
 * Checks the startup helpers: API tokens and their UUID form, and the choice of backend and
 * frontend ports. Held occupies real ports with bound sockets, so port checks run against the live
 * system, and pick_frontend_port is fed a candidate function so each test fixes exactly which
 * ports get proposed.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "platform/uuid.hpp"
#include "startup/ports.hpp"
#include "startup/token.hpp"

namespace {

TEST(ApiToken, IsALowercaseVersion4Uuid) {
    std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    // Fifty tokens must be distinct as well as well-formed, so a generator returning a constant
    // fails.
    for (int i = 0; i < 50; ++i) {
        auto token = quelda::make_api_token();
        ASSERT_TRUE(token);
        EXPECT_EQ(token->size(), 36u);
        EXPECT_TRUE(std::regex_match(*token, form)) << *token;
        seen.insert(*token);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(ApiToken, VersionAndVariantBitsAreForced) {
    std::array<std::uint8_t, 16> ones;
    ones.fill(0xff);
    // Byte 6 is forced to 0x4_ and byte 8 to binary 10______: all ones gives 4fff and bfff, all
    // zeros gives 4000 and 8000.
    EXPECT_EQ(quelda::platform::format_uuid_v4(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    std::array<std::uint8_t, 16> zeros{};
    EXPECT_EQ(quelda::platform::format_uuid_v4(zeros), "00000000-0000-4000-8000-000000000000");
}

// Holds a socket bound to a port on the IPv4 wildcard address.
struct Held {
    int fd;
    std::uint16_t port;
    // wanted 0 lets the system choose, and getsockname then reads back the port actually bound. A
    // failed bind is only reported; the object is still built.
    Held(int type, std::uint16_t wanted = 0) {
        fd = ::socket(AF_INET, type, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(wanted);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        if (type == SOCK_STREAM) ::listen(fd, 1);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Held() { ::close(fd); }
};

TEST(BackendPort, IsAssignedByTheSystemAndFreeAgain) {
    auto port = quelda::pick_backend_port();
    ASSERT_TRUE(port);
    EXPECT_NE(*port, 0);
    // Binding the returned port again succeeds only if the picker released it.
    Held again(SOCK_STREAM, *port);
    EXPECT_EQ(again.port, *port);
}

TEST(FrontendPort, ACandidateTakenForTcpOrUdpOnlyIsSkipped) {
    Held udp(SOCK_DGRAM);
    Held tcp(SOCK_STREAM);
    EXPECT_FALSE(quelda::frontend_port_free(udp.port));
    EXPECT_FALSE(quelda::frontend_port_free(tcp.port));

    std::vector<std::uint16_t> candidates{udp.port, tcp.port};
    std::size_t next = 0;
    // Offers the UDP-held port, then the TCP-held one, then 0 for every later request.
    auto random = [&] { return next < candidates.size() ? candidates[next++] : std::uint16_t(0); };
    auto picked = quelda::pick_frontend_port(std::nullopt, random);
    ASSERT_TRUE(picked);
    EXPECT_NE(*picked, udp.port);
    EXPECT_NE(*picked, tcp.port);
    EXPECT_TRUE(quelda::frontend_port_free(*picked));
}

TEST(FrontendPort, WhenEveryCandidateIsTakenTheSystemAssignsOne) {
    Held taken(SOCK_DGRAM);
    int asked = 0;
    auto picked = quelda::pick_frontend_port(std::nullopt, [&] {
        ++asked;
        return taken.port;
    });
    // Ten candidates are tried, all taken, before a system-assigned port is used instead.
    EXPECT_EQ(asked, 10);
    ASSERT_TRUE(picked);
    EXPECT_NE(*picked, taken.port);
}

TEST(FrontendPort, ThePreviousPortIsKeptWhileItIsFree) {
    auto free_port = quelda::pick_backend_port();
    ASSERT_TRUE(free_port);
    auto never = [] { return std::uint16_t(0); };
    // A free previous port is kept as is, even though every candidate offered would be 0.
    EXPECT_EQ(quelda::pick_frontend_port(*free_port, never), free_port);

    Held busy(SOCK_STREAM);
    auto picked = quelda::pick_frontend_port(busy.port, [] { return std::uint16_t(20000); });
    ASSERT_TRUE(picked);
    // A busy previous port is replaced, here by the fixed candidate or a system-assigned port.
    EXPECT_NE(*picked, busy.port);
}

}  // namespace
