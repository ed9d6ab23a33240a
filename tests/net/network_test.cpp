// network_test.cpp — the client connection against an ENet server in the test: version
// fallback, disconnect reasons, unknown ids, and which local changes go out when.
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "game/player.h"
#include "net/ext_handlers.h"
#include "net/local_send.h"
#include "net/net_limits.h"
#include "net/network.h"
#include "common/log_capture.h"
#include "common/wait.h"
#include "net/packet.h"
#include "render/chunk.h"
#include "game/messages.h"
#include "ui/hud_ingame.h"
#include "world/map.h"

namespace {

// A server host serviced on its own thread: it accepts or refuses versions, records every
// packet it receives, and sends what the test queues.
class TestServer {
public:
    explicit TestServer(uint32_t refuse_version, uint32_t refuse_code = 3)
        : refuse_version_(refuse_version), refuse_code_(refuse_code) {
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = 0;
        host_ = enet_host_create(&address, 4, 1, 0, 0);
        EXPECT_TRUE(host_);
        enet_host_compress_with_range_coder(host_);
        ENetAddress bound;
        enet_socket_get_address(host_->socket, &bound);
        port = bound.port;
        thread_ = std::thread([this] { run(); });
    }
    ~TestServer() {
        stop_ = true;
        thread_.join();
        enet_host_destroy(host_);
    }
    std::vector<std::vector<uint8_t>> packets() {
        std::lock_guard<std::mutex> g(lock_);
        return received_;
    }
    void clear() {
        std::lock_guard<std::mutex> g(lock_);
        received_.clear();
    }
    void send(std::vector<uint8_t> packet) {
        std::lock_guard<std::mutex> g(lock_);
        outgoing_.push_back(std::move(packet));
    }
    void kick(uint32_t code) { kick_code_ = code; }
    // Whether a client is connected, as this host sees it.
    bool has_peer() {
        std::lock_guard<std::mutex> g(lock_);
        return peer_ != nullptr;
    }
    std::vector<uint32_t> versions_seen() {
        std::lock_guard<std::mutex> g(lock_);
        return versions_;
    }
    int port = 0;

private:
    void run() {
        while (!stop_) {
            ENetEvent e;
            while (enet_host_service(host_, &e, 5) > 0) {
                std::lock_guard<std::mutex> g(lock_);
                if (e.type == ENET_EVENT_TYPE_CONNECT) {
                    versions_.push_back(e.data);
                    if (e.data == refuse_version_)
                        enet_peer_disconnect(e.peer, refuse_code_);
                    else
                        peer_ = e.peer;
                } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                    received_.emplace_back(e.packet->data, e.packet->data + e.packet->dataLength);
                    enet_packet_destroy(e.packet);
                } else if (e.type == ENET_EVENT_TYPE_DISCONNECT && e.peer == peer_) {
                    peer_ = nullptr;
                }
            }
            std::lock_guard<std::mutex> g(lock_);
            if (peer_) {
                for (auto& p : outgoing_)
                    enet_peer_send(peer_, 0, enet_packet_create(p.data(), p.size(), ENET_PACKET_FLAG_RELIABLE));
                outgoing_.clear();
                if (kick_code_) {
                    enet_peer_disconnect(peer_, kick_code_);
                    kick_code_ = 0;
                }
            }
        }
    }
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    uint32_t refuse_version_, refuse_code_;
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> kick_code_{0};
    std::mutex lock_;
    std::vector<std::vector<uint8_t>> received_, outgoing_;
    std::vector<uint32_t> versions_;
    std::thread thread_;
};

// The test's clock, in the seconds the client counts in; no window system is involved.
float test_clock() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
}

// Runs the client's per-frame sending and service for a while.
void pump(double seconds) {
    double end = test_clock() + seconds;
    while (test_clock() < end) {
        network_send_local(test_clock());
        network_update(test_clock());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Runs the per-frame service until done() holds, at most limit seconds; whether it held.
template <typename Done>
bool pump_until(Done done, double limit = kTestWaitSeconds) {
    return test_wait_until(done, [] {
        network_send_local(test_clock());
        network_update(test_clock());
    }, limit);
}

int count_id(const std::vector<std::vector<uint8_t>>& packets, int id) {
    int n = 0;
    for (auto& p : packets)
        n += !p.empty() && p[0] == id;
    return n;
}

class NetworkTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool ready = false;
        if (ready)
            return;
        ready = true;
        // network_init starts the LAN discovery; it must stay on loopback.
        std::snprintf(network_settings.lan_broadcast, sizeof network_settings.lan_broadcast, "127.0.0.1");
        vxl_create(&map, 512, 512, 64, nullptr, 0);
        chunk_init(&map, 0);
        ASSERT_TRUE(network_init());
    }
    void TearDown() override {
        if (network.connected)
            network_disconnect();
        server.reset();
    }
    // Starts a server that refuses one version and connects the client to it.
    void connect(uint32_t refuse_version = 99) {
        server.reset();
        server = std::make_unique<TestServer>(refuse_version);
        char address[64];
        std::snprintf(address, sizeof address, "vxp://127.0.0.1:%d", server->port);
        ASSERT_TRUE(network_connect(address, test_clock));
        EXPECT_TRUE(network.connected);
    }
    std::unique_ptr<TestServer> server;
    // A joined, living local player standing at a fixed place.
    void join_local_player() {
        players_reset();
        local_player_id = 3;
        Player& p = players[3];
        p.connected = p.alive = 1;
        p.team = 0;
        p.pos[0] = 100, p.pos[1] = 40, p.pos[2] = 100;
        p.orientation[0] = 1, p.orientation[1] = 0, p.orientation[2] = 0;
        network.joined = true;
    }
};

// The connection is made at once; a refusal of version 3 within the first second, on the
// caller's clock, is answered with version 4 while the frames go on; a later one is a
// disconnect like any other.
float probation_clock_now = 0;
float probation_clock() { return probation_clock_now; }

TEST_F(NetworkTest, WrongProtocolIsRetriedWithVersionFourWithinTheFirstSecond) {
    struct Case {
        float update_at;  // the updates' clock after the connection
        bool retried;
    } cases[] = {{0.5f, true}, {1.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update_at);
        server.reset();
        server = std::make_unique<TestServer>(3);
        char address[64];
        std::snprintf(address, sizeof address, "vxp://127.0.0.1:%d", server->port);
        probation_clock_now = 100.0f;
        ASSERT_TRUE(network_connect(address, probation_clock));
        EXPECT_TRUE(network.connected) << "no second of waiting before the frames go on";
        probation_clock_now = 100.0f + c.update_at;
        NetworkEvent last = NETWORK_EVENT_NONE;
        ASSERT_TRUE(test_wait_until([&] { return last == NETWORK_EVENT_DISCONNECTED || server->versions_seen().size() == 2; },
                                    [&] { last = network_update(probation_clock_now); }));
        if (c.retried) {
            EXPECT_EQ(last, NETWORK_EVENT_NONE);
            EXPECT_EQ(server->versions_seen(), (std::vector<uint32_t>{3, 4}));
            EXPECT_TRUE(network.connected);
        } else {
            EXPECT_EQ(last, NETWORK_EVENT_DISCONNECTED);
            EXPECT_EQ(server->versions_seen(), std::vector<uint32_t>{3});
            EXPECT_STREQ(network.disconnect_reason, "Wrong protocol");
        }
        if (network.connected)
            network_disconnect();
    }
}

TEST_F(NetworkTest, ServerDisconnectShowsItsReason) {
    struct Case {
        uint32_t code;
        const char* kick;  // a kick reason sent before, or null
        const char* shown;
    };
    const Case cases[] = {
        {7, nullptr, "Unknown"},
        {20, nullptr, "Invalid name"},
        {10, "griefing", "griefing"},  // the kick reason replaces the table text
    };
    for (const Case& c : cases) {
        connect();
        if (c.kick) {
            std::vector<uint8_t> chat = {17, 255, 2};
            chat.insert(chat.end(), c.kick, c.kick + std::strlen(c.kick) + 1);
            server->send(chat);
            ASSERT_TRUE(pump_until([&] { return std::strcmp(network.kick_reason, c.kick) == 0; }));
        }
        // Someone of this connection and a chat line: the disconnect clears them.
        players[4].connected = 1;
        message_add(&game_hud.chat_lines, "still here", COLOUR_WHITE, 0.0f);
        server->kick(c.code);
        double end = test_clock() + 3;
        bool dropped = false;
        while (test_clock() < end && !dropped) {
            dropped = network_update(test_clock()) == NETWORK_EVENT_DISCONNECTED;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(dropped) << c.code;
        EXPECT_FALSE(network.connected);
        EXPECT_FALSE(network.joined);
        EXPECT_STREQ(network.disconnect_reason, c.shown);
        EXPECT_FALSE(players[4].connected);
        EXPECT_STREQ(game_hud.chat_lines.slots[1].text, "");
        // The next update reports nothing more.
        EXPECT_EQ(network_update(test_clock()), NETWORK_EVENT_NONE);
        EXPECT_STREQ(game_hud.centre_message.text, c.shown);
        EXPECT_FLOAT_EQ(game_hud.centre_message.duration, 10.0f);
    }
}

TEST_F(NetworkTest, MapStreamPastItsAnnouncedSizeEndsTheConnection) {
    connect();
    ASSERT_TRUE(pump_until([&] { return server->has_peer(); }));
    // PacketMapStart: 1000 bytes announced, a checksum, the name "long".
    server->send({18, 0xE8, 0x03, 0, 0, 0x0D, 0xF0, 0xAD, 0x0B, 'l', 'o', 'n', 'g', 0});
    std::vector<uint8_t> data(1 + 32 * 1024, 0x77);
    data[0] = 19;  // PacketMapData
    for (int i = 0; i < 3; i++)  // 96 KiB: past the 1000 bytes and the slack
        server->send(data);
    bool dropped = false;
    ASSERT_TRUE(test_wait_until([&] { return dropped; },
                                [&] { dropped = network_update(test_clock()) == NETWORK_EVENT_DISCONNECTED; }));
    EXPECT_FALSE(network.connected);
    EXPECT_STREQ(network.disconnect_reason, "Map larger than announced");
    EXPECT_STREQ(game_hud.centre_message.text, "Map larger than announced");
    EXPECT_STREQ(network.refused, "");  // the next connection starts without it
    EXPECT_EQ(network_update(test_clock()), NETWORK_EVENT_NONE);
    // The server is told at once.
    EXPECT_TRUE(test_wait_until([&] { return !server->has_peer(); }));
}

// A work clock on which a little over a quarter of the handling time passes with each reading:
// an update handles three packets (the fourth reading finds the time spent), whatever the
// machine's speed.
float quarter_clock_now = 0;
float quarter_clock() {
    return quarter_clock_now += NET_HANDLE_BUDGET_SECONDS / 3.5f;
}
// One on which no time passes.
float still_clock() {
    return 0.0f;
}
// One on which twice the receiving time passes with each reading.
float spent_clock_now = 0;
float spent_clock() {
    return spent_clock_now += 2 * NET_RECEIVE_BUDGET_SECONDS;
}
constexpr float kUnbounded = 1e9f;
const NetworkBudget kThreeAnUpdate = {quarter_clock, kUnbounded, NET_HANDLE_BUDGET_SECONDS};
const NetworkBudget kTakeInOnly = {still_clock, kUnbounded, 0.0f};
const NetworkBudget kEverything = {still_clock, kUnbounded, kUnbounded};
const NetworkBudget kReceivingSpent = {spent_clock, NET_RECEIVE_BUDGET_SECONDS, kUnbounded};

// A system line (chat type 2) of the server, numbered.
std::vector<uint8_t> numbered_line(int n) {
    std::vector<uint8_t> chat = {17, 0, 2};
    const std::string text = std::to_string(n);
    chat.insert(chat.end(), text.begin(), text.end());
    chat.push_back(0);
    return chat;
}

TEST_F(NetworkTest, PacketsPastTheBudgetWaitInOrderForTheNextUpdate) {
    connect();
    constexpr int kLines = 40;
    for (int n = 0; n < kLines; n++)
        server->send(numbered_line(n));
    const uint32_t before = network.packets_received;
    int handled = 0, most_in_one = 0;
    size_t most_waiting = 0;
    ASSERT_TRUE(test_wait_until([&] { return handled == kLines; }, [&] {
        network_update(test_clock(), kThreeAnUpdate);
        const int now_handled = int(network.packets_received - before);
        most_in_one = std::max(most_in_one, now_handled - handled);
        most_waiting = std::max(most_waiting, network_waiting_packets());
        handled = now_handled;
        if (handled > 0) {
            // The newest line shown is the last one handled: they come in the order sent.
            EXPECT_EQ(std::string(game_hud.chat_lines.slots[1].text), std::to_string(handled - 1));
        }
    }));
    EXPECT_EQ(most_in_one, 3) << "an update stops once its budget is spent";
    EXPECT_GT(most_waiting, 0u) << "the rest waited for the next update";
    EXPECT_TRUE(network.connected);
}

TEST_F(NetworkTest, PacketsWaitingWhenTheServerEndsTheConnectionAreHandledFirst) {
    connect();
    constexpr int kLines = 30;
    for (int n = 0; n < kLines; n++)
        server->send(numbered_line(n));
    std::vector<uint8_t> kick = {17, 255, 2};
    const char* reason = "flooding";
    kick.insert(kick.end(), reason, reason + std::strlen(reason) + 1);
    server->send(kick);
    // Updates that only take in, until all of them wait; then the end arrives.
    ASSERT_TRUE(test_wait_until([&] { return network_waiting_packets() == kLines + 1; },
                                [&] { network_update(test_clock(), kTakeInOnly); }));
    server->kick(10);
    bool dropped = false;
    ASSERT_TRUE(test_wait_until([&] { return dropped; }, [&] {
        dropped = network_update(test_clock(), kTakeInOnly) == NETWORK_EVENT_DISCONNECTED;
    }));
    EXPECT_STREQ(network.disconnect_reason, reason) << "the kick reason sent last was handled";
    EXPECT_EQ(network_waiting_packets(), 0u);
}

TEST_F(NetworkTest, TheWaitingQueueStopsTakingAtItsBoundsAndTheRestWaitsInENet) {
    struct Case {
        const char* name;
        int packets;
        size_t size;
        size_t most_waiting;
    };
    const Case cases[] = {
        // each an eighth of the bytes' bound and a little more: the eighth fills the queue, and
        // ENet holds its own bound's worth of the rest
        {"bytes", 16, NET_QUEUE_MAX_BYTES / 8 + 1000, 8},
        {"packets", int(NET_QUEUE_MAX_PACKETS) + 100, 8, NET_QUEUE_MAX_PACKETS},
    };
    static_assert(NET_QUEUE_MAX_BYTES / 8 + 1000 < NET_PACKET_MAX_BYTES);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        connect();
        for (int n = 0; n < c.packets; n++)
            server->send(std::vector<uint8_t>(c.size, 0xEE));
        LogCapture quiet;  // each is reported as an unknown id
        // Updates that only take in, until the queue is full; then some more.
        size_t most_waiting = 0, most_in_enet = 0;
        auto take_in = [&] {
            network_update(test_clock(), kTakeInOnly);
            most_waiting = std::max(most_waiting, network_waiting_packets());
            most_in_enet = std::max(most_in_enet, network_enet_waiting_bytes());
        };
        ASSERT_TRUE(test_wait_until([&] { return network_waiting_packets() == c.most_waiting; }, take_in));
        for (int i = 0; i < 50; i++)
            take_in();
        // Then updates that handle: those held back in ENet follow.
        const uint32_t before = network.packets_received;
        ASSERT_TRUE(test_wait_until([&] { return network.packets_received - before == uint32_t(c.packets); },
                                    [&] { network_update(test_clock(), kEverything); }));
        EXPECT_EQ(most_waiting, c.most_waiting) << "never more than the bound's worth waited";
        // ENet takes a packet in while it holds less than its bound.
        EXPECT_LT(most_in_enet, NET_ENET_WAITING_MAX_BYTES + c.size);
        EXPECT_TRUE(network.connected);
        network_disconnect();
    }
}

TEST_F(NetworkTest, AnUpdateWhoseReceivingTimeIsSpentTakesNothingInAndTheRestWaitsInENet) {
    connect();
    constexpr int kLines = 5;
    for (int n = 0; n < kLines; n++)
        server->send(numbered_line(n));
    const uint32_t before = network.packets_received;
    for (int i = 0; i < 200; i++)
        network_update(test_clock(), kReceivingSpent);
    EXPECT_EQ(network.packets_received, before);
    EXPECT_EQ(network_waiting_packets(), 0u);
    ASSERT_TRUE(test_wait_until([&] { return network.packets_received - before == kLines; },
                                [&] { network_update(test_clock(), kEverything); }));
    EXPECT_TRUE(network.connected);
}

TEST_F(NetworkTest, UnknownIdsAreDroppedAndTheConnectionGoesOn) {
    connect();
    uint32_t before = network.packets_received;
    server->send({29, 1, 2});
    server->send({200});
    EXPECT_TRUE(pump_until([&] { return network.packets_received == before + 2; }));
    EXPECT_TRUE(network.connected);
}

TEST_F(NetworkTest, LocalChangesGoOutOnlyWhenTheRulesSaySo) {
    connect();
    join_local_player();
    pump(1.2);  // first position and orientation go out
    server->clear();

    Player& p = players[3];
    pump(1.2);  // standing still: nothing
    EXPECT_TRUE(server->packets().empty());

    // turning by less than half a degree: no orientation packet; by more: one
    float a = 0.004f;
    p.orientation[0] = std::cos(a), p.orientation[2] = std::sin(a);
    pump(0.2);
    EXPECT_EQ(count_id(server->packets(), PACKET_ORIENTATION_DATA), 0);
    a = 0.05f;
    p.orientation[0] = std::cos(a), p.orientation[2] = std::sin(a);
    pump_until([&] { return count_id(server->packets(), PACKET_ORIENTATION_DATA) >= 1; });
    pump(0.2);
    EXPECT_EQ(count_id(server->packets(), PACKET_ORIENTATION_DATA), 1);

    // fire while sprinting: the weapon input waits for the sprint to end
    server->clear();
    p.input_keys = INPUT_SPRINT | INPUT_FORWARD;
    p.input_buttons = BUTTON_PRIMARY;
    pump_until([&] { return count_id(server->packets(), PACKET_INPUT_DATA) >= 1; });
    pump(0.2);
    auto got = server->packets();
    EXPECT_EQ(count_id(got, PACKET_INPUT_DATA), 1);
    EXPECT_EQ(count_id(got, PACKET_WEAPON_INPUT), 0);
    p.input_keys = INPUT_FORWARD;
    pump_until([&] {
        auto now = server->packets();
        return count_id(now, PACKET_WEAPON_INPUT) >= 1 && count_id(now, PACKET_INPUT_DATA) >= 2;
    });
    got = server->packets();
    EXPECT_EQ(count_id(got, PACKET_WEAPON_INPUT), 1);
    EXPECT_EQ(count_id(got, PACKET_INPUT_DATA), 2);

    // moving: at most one position per second, and only after more than 0.1 units
    server->clear();
    p.pos[0] += 0.05f;
    pump(1.2);
    EXPECT_EQ(count_id(server->packets(), PACKET_POSITION_DATA), 0);
    p.pos[0] += 1.0f;
    pump_until([&] { return count_id(server->packets(), PACKET_POSITION_DATA) >= 1; });
    EXPECT_EQ(count_id(server->packets(), PACKET_POSITION_DATA), 1);

    // a dead player sends none of the periodic packets
    server->clear();
    p.alive = 0;
    p.input_keys = 0;
    p.held_tool = TOOL_SPADE;
    p.pos[0] += 5;
    pump(1.2);
    EXPECT_TRUE(server->packets().empty());
}

// The in-game selection keys' packets as the server receives them, before and after joining.
TEST_F(NetworkTest, SelectionKeysSendTheJoinRequestAndLaterTheChanges) {
    connect();
    players_reset();
    local_player_id = 2;
    players[2].block_color[0] = 1, players[2].block_color[1] = 2, players[2].block_color[2] = 3;
    std::snprintf(settings.name, sizeof settings.name, "%s", "Deuce");
    network.joined = false;
    auto press = [](KeyId id) { hud_ingame.on_key(int(id), 0, 0, 0); };
    auto last = [this] {
        auto got = server->packets();
        return got.empty() ? std::vector<uint8_t>{} : got.back();
    };
    // id, team, weapon, tool 2, kills 0 (u32), blue, green, red, name, NUL
    const std::vector<uint8_t> join_green_smg = {9, 2, 1, 1, 2, 0, 0, 0, 0, 3, 2, 1, 'D', 'e', 'u', 'c', 'e', 0};
    const std::vector<uint8_t> join_spectator = {9, 2, 255, 0, 2, 0, 0, 0, 0, 3, 2, 1, 'D', 'e', 'u', 'c', 'e', 0};

    ingame_state.selection_screen = 1;  // as the state packet leaves it
    press(KeyId::select_2);
    pump(0.2);
    EXPECT_TRUE(server->packets().empty());  // a team alone is no join yet
    press(KeyId::select_2);
    pump_until([&] { return !server->packets().empty(); });
    EXPECT_EQ(last(), join_green_smg);

    ingame_state.selection_screen = 1;
    press(KeyId::select_3);
    pump_until([&] { return server->packets().size() >= 2; });
    EXPECT_EQ(last(), join_spectator);

    network.joined = true;
    server->clear();
    press(KeyId::change_team);
    press(KeyId::select_1);
    press(KeyId::change_weapon);
    press(KeyId::select_3);
    pump_until([&] { return server->packets().size() >= 2; });
    pump(0.1);
    auto got = server->packets();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (std::vector<uint8_t>{29, 2, 0}));
    EXPECT_EQ(got[1], (std::vector<uint8_t>{30, 2, 2}));
}

TEST_F(NetworkTest, ExtensionNegotiationsAreAnsweredByteForByte) {
    using Packet = std::vector<uint8_t>;
    const Packet client_extensions = {60, 4, 0x00, 1, 0xC0, 1, 0xC1, 1, 0xC2, 1};
    Packet version = {34, 'D', 0, 1, 5};
    // The platform the client runs on: the tests run on Linux.
    for (char c : std::string("Delvora (Linux) ") + EXT_SOURCE_REVISION)
        version.push_back(uint8_t(c));
    struct Case {
        const char* what;
        Packet in;
        std::vector<Packet> out;
    };
    const Case cases[] = {
        {"empty handshake", {31}, {{32}}},
        {"handshake", {31, 0xDE, 0xAD, 0x00, 0x7F}, {{32, 0xDE, 0xAD, 0x00, 0x7F}}},
        {"version request", {33, 9, 9}, {version}},
        {"no extensions", {60, 0}, {client_extensions}},
        {"two extensions", {60, 2, 0x00, 1, 0xC1, 2}, {client_extensions}},
        {"count 5, 10 bytes", {60, 5, 1, 1, 2, 2, 3, 3, 4, 4, 5}, {}},
        {"count 3, 6 bytes", {60, 3, 1, 1, 2, 2, 3}, {}},
        {"empty ext info", {60}, {}},
    };
    connect();
    uint8_t serial = 0;
    for (const Case& c : cases) {
        // A handshake after the case: the channel is ordered, so once its echo is back every
        // answer to the case has arrived before it.
        const Packet marker = {31, 'e', 'n', 'd', serial++};
        Packet echo = marker;
        echo[0] = 32;
        server->clear();
        server->send(c.in);
        server->send(marker);
        std::vector<Packet> got;
        ASSERT_TRUE(pump_until([&] {
            got = server->packets();
            return !got.empty() && got.back() == echo;
        })) << c.what;
        got.pop_back();
        EXPECT_EQ(got, c.out) << c.what;
    }
    // The revision is seven lower-case hexadecimal digits.
    std::string rev = EXT_SOURCE_REVISION;
    EXPECT_EQ(rev.size(), 7u);
    EXPECT_EQ(rev.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(NetworkTest, ExtensionListIsLoggedWithItsPacketlessIds) {
    connect();
    LogCapture log;
    server->send({60, 2, 0x00, 1, 0xC1, 2});
    server->send({60, 0});
    // Both lists are answered; the second answer comes after the second log lines.
    EXPECT_TRUE(pump_until([&] {
        return count_id(server->packets(), 60) == 2 &&
               log.text().find("Server does not support extensions") != std::string::npos;
    }));
    std::string got = log.text();
    size_t a = got.find("Server supports the following extensions:");
    size_t b = got.find("Extension 0x00 of version 1\n");
    size_t c = got.find("Extension 0xC1 of version 2 (which is packetless)\n");
    size_t d = got.find("Server does not support extensions");
    ASSERT_NE(a, std::string::npos) << got;
    EXPECT_TRUE(b != std::string::npos && a < b) << got;
    EXPECT_TRUE(c != std::string::npos && b < c) << got;
    EXPECT_TRUE(d != std::string::npos && c < d) << got;
    // Only the id from 0xC0 up is packetless.
    EXPECT_EQ(got.find("packetless"), got.rfind("packetless")) << got;
}

}  // namespace
