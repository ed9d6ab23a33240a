// packet_test.cpp — game packet layouts against byte fixtures written out from the packet tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/color.h"
#include "net/packet.h"
#include "net/packet_read.h"
#include "net/packet_write.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian IEEE-754 singles used in the fixtures.
#define F_0 0x00, 0x00, 0x00, 0x00
// Each macro expands to four comma-separated bytes, lowest byte first, so it drops straight into a
// braced byte list. 1.0 is 0x3F800000 and therefore appears as 00 00 80 3F.
#define F_1 0x00, 0x00, 0x80, 0x3F      // 1.0
#define F_2 0x00, 0x00, 0x00, 0x40      // 2.0
#define F_3 0x00, 0x00, 0x40, 0x40      // 3.0
#define F_HALF 0x00, 0x00, 0x00, 0x3F   // 0.5
#define F_M1 0x00, 0x00, 0x80, 0xBF     // -1.0
#define F_10 0x00, 0x00, 0x20, 0x41     // 10.0
#define F_63 0x00, 0x00, 0x7C, 0x42     // 63.0
#define F_100 0x00, 0x00, 0xC8, 0x42    // 100.0
#define F_256 0x00, 0x00, 0x80, 0x43    // 256.0

// Reads the fixture, writes the record back and expects the very same bytes.
template <typename R>
void round_trip(const Bytes& wire, bool (*read)(const uint8_t*, size_t, R*),
                size_t (*write)(const R*, uint8_t*, size_t), R* record) {
    // Callers pass uninitialised records and reuse some of them for a second fixture. Zeroing
    // first keeps stale values from an earlier read from satisfying a later expectation. It also
    // means R has to be a plain struct that may be cleared bytewise.
    std::memset(record, 0, sizeof *record);
    // ASSERT_TRUE returns from this helper only. After a refused read the calling test carries on
    // and compares its fields with the zeroed record, so the first failure reported is the one to
    // look at.
    ASSERT_TRUE(read(wire.data(), wire.size(), record));
    uint8_t out[PACKET_MAX_RECORD_PAYLOAD];
    size_t n = write(record, out, sizeof out);
    // Comparing whole vectors also compares their lengths, so a writer that drops or adds a
    // trailing byte, such as a terminator, fails even when the leading bytes agree. Fields that no
    // test names one by one are covered here too.
    EXPECT_EQ(Bytes(out, out + n), wire);
}

// The wanted values are floats, so the whole numbers in the calls convert exactly. EXPECT_FLOAT_EQ
// allows a few units in the last place.
void expect_vec(const float got[3], float x, float y, float z) {
    EXPECT_FLOAT_EQ(got[0], x);
    EXPECT_FLOAT_EQ(got[1], y);
    EXPECT_FLOAT_EQ(got[2], z);
}

// Runs a row's reader over an exact-size heap copy, so a read past the length trips ASan.
bool accepts(PacketDirection direction, uint8_t id, const Bytes& payload) {
    // A direction and id without a table row count as refused. The cases for empty slots and for
    // packets sent the wrong way rely on this null result.
    const PacketLayout* layout = packet_layout(direction, id);
    if (!layout)
        return false;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[payload.size() + 1]);
    // data() of an empty vector may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!payload.empty())
        std::memcpy(copy.get(), payload.data(), payload.size());
    // Only the record's size is known from the row, not its type, so the reader fills a zeroed
    // byte buffer and the contents are thrown away. Only the verdict matters here.
    std::vector<uint8_t> record(layout->record_size + 1);
    return layout->read(copy.get(), payload.size(), record.data());
}

TEST(Packet, PlayerMovementLayouts) {
    PacketPositionData pos;
    round_trip<PacketPositionData>({F_1, F_2, F_63}, packet_read_position_data,
                                   packet_write_position_data, &pos);
    expect_vec(pos.pos, 1, 2, 63);

    PacketOrientationData ori;
    round_trip<PacketOrientationData>({F_M1, F_0, F_HALF}, packet_read_orientation_data,
                                      packet_write_orientation_data, &ori);
    expect_vec(ori.orientation, -1, 0, 0.5f);

    PacketInputData input;
    // 0x91 has bits 0, 4 and 7 set, so the three key constants or-ed together must give exactly
    // these bits.
    round_trip<PacketInputData>({7, 0x91}, packet_read_input_data, packet_write_input_data, &input);
    EXPECT_EQ(input.player_id, 7);
    EXPECT_EQ(input.keys, PACKET_KEY_FORWARD | PACKET_KEY_JUMP | PACKET_KEY_SPRINT);

    PacketWeaponInput weapon;
    round_trip<PacketWeaponInput>({3, 0x02}, packet_read_weapon_input, packet_write_weapon_input, &weapon);
    EXPECT_EQ(weapon.player_id, 3);
    EXPECT_EQ(weapon.buttons, 2);

    PacketGrenade grenade;
    // The order is player id, fuse, position, velocity: 1 + 4 + 12 + 12 = 29 bytes. Nearly every
    // float differs, so a swapped field shows up in the checks below.
    round_trip<PacketGrenade>({9, F_3, F_100, F_256, F_10, F_1, F_0, F_M1}, packet_read_grenade,
                              packet_write_grenade, &grenade);
    EXPECT_EQ(grenade.player_id, 9);
    EXPECT_FLOAT_EQ(grenade.fuse, 3);
    expect_vec(grenade.pos, 100, 256, 10);
    expect_vec(grenade.velocity, 1, 0, -1);

    PacketSetHP hp;
    // Two bytes and two floats make 10 bytes. The length table further down refuses 9.
    round_trip<PacketSetHP>({75, 1, F_100, F_256}, packet_read_set_hp, packet_write_set_hp, &hp);
    EXPECT_EQ(hp.health, 75);
    EXPECT_EQ(hp.damage_type, 1);
    EXPECT_FLOAT_EQ(hp.source[0], 100);
    EXPECT_FLOAT_EQ(hp.source[1], 256);

    PacketHit hit;
    round_trip<PacketHit>({12, 4}, packet_read_hit, packet_write_hit, &hit);
    EXPECT_EQ(hit.target_id, 12);
    EXPECT_EQ(hit.hit_type, 4);
}

TEST(Packet, PlayerStateLayouts) {
    PacketSetTool tool;
    round_trip<PacketSetTool>({5, 3}, packet_read_set_tool, packet_write_set_tool, &tool);
    EXPECT_EQ(tool.tool, 3);

    PacketSetColor color;
    // After the player id the colour travels as blue, green, red: 0x32 is blue 50, 0x64 green 100
    // and 0xC8 red 200.
    round_trip<PacketSetColor>({5, 0x32, 0x64, 0xC8}, packet_read_set_color, packet_write_set_color, &color);
    EXPECT_EQ(color.color, color_rgb(200, 100, 50));  // in memory red is the low byte

    PacketExistingPlayer existing;
    // Kills are a little-endian 32-bit number: 10 27 00 00 is 0x2710, or 10000. The part before
    // the name is 4 single bytes, 4 bytes of kills and 3 of colour, 11 in all, a size that the
    // name tests below use again.
    round_trip<PacketExistingPlayer>({4, 1, 2, 2, 0x10, 0x27, 0, 0, 0x32, 0x64, 0xC8, 'A', 'd', 'a', 0},
                                     packet_read_existing_player, packet_write_existing_player, &existing);
    EXPECT_EQ(existing.player_id, 4);
    EXPECT_EQ(existing.team, 1);
    EXPECT_EQ(existing.weapon, 2);
    EXPECT_EQ(existing.held_tool, 2);
    EXPECT_EQ(existing.kills, 10000u);
    EXPECT_EQ(existing.color, color_rgb(200, 100, 50));
    EXPECT_STREQ(existing.name, "Ada");

    PacketCreatePlayer create;
    // Here the weapon comes before the team, the reverse of the existing-player packet above. The
    // bytes 1, 255 are weapon 1 and the spectator team.
    round_trip<PacketCreatePlayer>({8, 1, 255, F_1, F_2, F_3, 'B', 'o', 0}, packet_read_create_player,
                                   packet_write_create_player, &create);
    EXPECT_EQ(create.player_id, 8);
    EXPECT_EQ(create.weapon, 1);
    EXPECT_EQ(create.team, PACKET_TEAM_SPECTATOR);
    expect_vec(create.pos, 1, 2, 3);
    EXPECT_STREQ(create.name, "Bo");

    PacketKillAction kill;
    // Kill type 6 is accepted here, while the length table has 7 refused, so the two cases
    // together pin the upper limit.
    round_trip<PacketKillAction>({1, 2, 6, 5}, packet_read_kill_action, packet_write_kill_action, &kill);
    EXPECT_EQ(kill.victim_id, 1);
    EXPECT_EQ(kill.killer_id, 2);
    EXPECT_EQ(kill.kill_type, 6);
    EXPECT_EQ(kill.respawn_time, 5);

    PacketWeaponReload reload;
    round_trip<PacketWeaponReload>({6, 10, 50}, packet_read_weapon_reload, packet_write_weapon_reload, &reload);
    EXPECT_EQ(reload.ammo, 10);
    EXPECT_EQ(reload.reserve, 50);

    PacketChangeTeam team;
    round_trip<PacketChangeTeam>({6, 1}, packet_read_change_team, packet_write_change_team, &team);
    EXPECT_EQ(team.team, 1);
    PacketChangeWeapon weapon;
    round_trip<PacketChangeWeapon>({6, 2}, packet_read_change_weapon, packet_write_change_weapon, &weapon);
    EXPECT_EQ(weapon.weapon, 2);
    PacketPlayerLeft left;
    round_trip<PacketPlayerLeft>({200}, packet_read_player_left, packet_write_player_left, &left);
    EXPECT_EQ(left.player_id, 200);
    PacketRestock restock;
    round_trip<PacketRestock>({3}, packet_read_restock, packet_write_restock, &restock);
    EXPECT_EQ(restock.player_id, 3);

    PacketPlayerProperties props;
    // The leading 0 is a sub-type, and the length table shows that sub-type 1 is refused. The
    // score is signed and little-endian: FE FF FF FF reads as -2.
    round_trip<PacketPlayerProperties>({0, 7, 100, 50, 3, 10, 50, 0xFE, 0xFF, 0xFF, 0xFF},
                                       packet_read_player_properties, packet_write_player_properties, &props);
    EXPECT_EQ(props.player_id, 7);
    EXPECT_EQ(props.health, 100);
    EXPECT_EQ(props.blocks, 50);
    EXPECT_EQ(props.grenades, 3);
    EXPECT_EQ(props.ammo, 10);
    EXPECT_EQ(props.reserve, 50);
    EXPECT_EQ(props.score, -2);
}

TEST(Packet, WorldEditAndObjectiveLayouts) {
    PacketBlockAction action;
    // Block coordinates are 32-bit little-endian integers: FF 01 00 00 is 511, 00 01 00 00 is 256
    // and 3F 00 00 00 is 63. Values above 255 show that more than the low byte is used.
    round_trip<PacketBlockAction>({2, 1, 0xFF, 0x01, 0, 0, 0x00, 0x01, 0, 0, 0x3F, 0, 0, 0},
                                  packet_read_block_action, packet_write_block_action, &action);
    EXPECT_EQ(action.action, 1);
    EXPECT_EQ(action.pos[0], 511);
    EXPECT_EQ(action.pos[1], 256);
    EXPECT_EQ(action.pos[2], 63);

    PacketBlockLine line;
    // One player id and two points of three 32-bit integers give 25 bytes. The four FF bytes must
    // come back as -1, so coordinates are signed and the reader does not reject a negative one.
    round_trip<PacketBlockLine>({2, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0, 6, 0,
                                 0, 0},
                                packet_read_block_line, packet_write_block_line, &line);
    EXPECT_EQ(line.start[0], 1);
    EXPECT_EQ(line.start[2], 3);
    EXPECT_EQ(line.end[0], -1);
    EXPECT_EQ(line.end[2], 6);

    PacketMoveObject move;
    round_trip<PacketMoveObject>({3, 1, F_100, F_256, F_63}, packet_read_move_object, packet_write_move_object,
                                 &move);
    EXPECT_EQ(move.object_id, 3);
    EXPECT_EQ(move.team, 1);
    expect_vec(move.pos, 100, 256, 63);

    PacketTerritoryCapture capture;
    round_trip<PacketTerritoryCapture>({4, 1, 0}, packet_read_territory_capture,
                                       packet_write_territory_capture, &capture);
    EXPECT_EQ(capture.territory, 4);
    EXPECT_EQ(capture.winning, 1);

    PacketProgressBar bar;
    // The rate is a signed byte, so 0xFD is 253 - 256 = -3.
    round_trip<PacketProgressBar>({2, 1, 0xFD, F_HALF}, packet_read_progress_bar, packet_write_progress_bar, &bar);
    EXPECT_EQ(bar.rate, -3);
    EXPECT_FLOAT_EQ(bar.progress, 0.5f);

    PacketIntelCapture intel;
    round_trip<PacketIntelCapture>({9, 1}, packet_read_intel_capture, packet_write_intel_capture, &intel);
    EXPECT_EQ(intel.winning, 1);
    PacketIntelPickup pickup;
    // With no field checks of its own, this packet is covered by the byte comparison inside
    // round_trip.
    round_trip<PacketIntelPickup>({9}, packet_read_intel_pickup, packet_write_intel_pickup, &pickup);
    PacketIntelDrop drop;
    round_trip<PacketIntelDrop>({9, F_1, F_2, F_3}, packet_read_intel_drop, packet_write_intel_drop, &drop);
    expect_vec(drop.pos, 1, 2, 3);

    PacketFogColor fog;
    // The colour starts at offset 1, behind a leading byte, and runs blue 0xFF, green 0x80, red
    // 0x10.
    round_trip<PacketFogColor>({0, 0xFF, 0x80, 0x10}, packet_read_fog_color, packet_write_fog_color, &fog);
    EXPECT_EQ(fog.color, color_rgb(0x10, 0x80, 0xFF));
}

TEST(Packet, ProgressIsClampedOnReceipt) {
    // These cases call the reader directly, because a clamped value would be written back as
    // different bytes and round_trip would fail.
    struct { Bytes wire; float want; } cases[] = {
        {{0, 0, 1, 0x00, 0x00, 0xC0, 0x3F}, 1.0f},  // 1.5
        {{0, 0, 1, 0x00, 0x00, 0x00, 0xBF}, 0.0f},  // -0.5
        {{0, 0, 1, 0x00, 0x00, 0xC0, 0x7F}, 0.0f},  // NaN
    };
    for (const auto& c : cases) {
        PacketProgressBar bar;
        ASSERT_TRUE(packet_read_progress_bar(c.wire.data(), c.wire.size(), &bar));
        // Exact comparison is intended, since clamping has to give precisely 1.0 or 0.0. A NaN
        // that slipped through would fail as well, because NaN equals nothing; range comparisons
        // with NaN are false, so the reader cannot leave it to a plain pair of limits without care
        // for their order.
        EXPECT_EQ(bar.progress, c.want);
    }
}

TEST(Packet, TextsEndWithinThePacket) {
    PacketChatMessage chat;
    round_trip<PacketChatMessage>({1, 0, 'h', 'i', 0}, packet_read_chat_message, packet_write_chat_message, &chat);
    EXPECT_EQ(chat.chat_type, 0);
    EXPECT_STREQ(chat.text, "hi");

    // No NUL at the end: the text stops at the packet's end; the byte behind it is never read.
    Bytes open = {1, 2, 'o', 'k', 'X'};
    // The vector holds five bytes but the length given is 4, so a reader that ran on would return
    // "okX" instead of "ok".
    ASSERT_TRUE(packet_read_chat_message(open.data(), 4, &chat));
    EXPECT_STREQ(chat.text, "ok");
    // A NUL inside ends it early; an empty text is fine.
    Bytes inner = {1, 2, 'a', 0, 'b'};
    ASSERT_TRUE(packet_read_chat_message(inner.data(), inner.size(), &chat));
    EXPECT_STREQ(chat.text, "a");
    // Two bytes are just the player id and chat type. The record still holds "a" from the read
    // before, so the reader itself must store the terminator for the text to come out empty.
    ASSERT_TRUE(packet_read_chat_message(inner.data(), 2, &chat));
    EXPECT_STREQ(chat.text, "");

    // Longer than the record holds: cut, still terminated.
    Bytes long_name = {1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    // The 11 fixed bytes are followed by 100 letters and no NUL, so both the cut and the
    // terminator must come from the reader.
    long_name.insert(long_name.end(), 100, 'n');
    PacketExistingPlayer player;
    ASSERT_TRUE(packet_read_existing_player(long_name.data(), long_name.size(), &player));
    EXPECT_EQ(std::strlen(player.name), PACKET_NAME_SIZE - 1);

    // Exactly the fixed bytes: an empty name.
    ASSERT_TRUE(packet_read_existing_player(long_name.data(), 11, &player));
    EXPECT_STREQ(player.name, "");

    // Team names are 10 bytes without terminator, and a writer cuts longer texts to its buffer.
    PacketChatMessage big{};
    // The record starts zeroed, so the 200 letters set below are followed by a NUL inside the text
    // field.
    big.player_id = 1;
    std::memset(big.text, 'z', 200);
    uint8_t small[16];
    size_t n = packet_write_chat_message(&big, small, sizeof small);
    // The 16 bytes are player id, chat type, 13 letters and the terminator. The terminator takes
    // the last place instead of being dropped when the text is cut.
    EXPECT_EQ(n, sizeof small);
    EXPECT_EQ(small[15], 0);

    PacketVersionResponse version;
    // Unlike chat text and player names, this text has no NUL on the wire, and the byte comparison
    // makes sure the writer adds none.
    round_trip<PacketVersionResponse>({'D', 0, 1, 5, 'D', 'e', 'l', 'v', 'o', 'r', 'a'},
                                      packet_read_version_response, packet_write_version_response, &version);
    EXPECT_EQ(version.client_id, 'D');
    EXPECT_EQ(version.revision, 5);
    EXPECT_STREQ(version.text, "Delvora");
}

TEST(Packet, MapStartLayouts) {
    PacketMapStart start;
    // The short form is the size alone: 00 00 01 00 is 65536. To get the same four bytes back, the
    // writer must leave out both checksum and name when has_crc is false.
    round_trip<PacketMapStart>({0x00, 0x00, 0x01, 0x00}, packet_read_map_start, packet_write_map_start, &start);
    EXPECT_EQ(start.size, 65536u);
    EXPECT_FALSE(start.has_crc);
    EXPECT_STREQ(start.name, "");

    // In the long form the checksum follows the size, also low byte first: 78 56 34 12 is
    // 0x12345678. The name then starts at offset 8.
    round_trip<PacketMapStart>({0x10, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12, 'i', 's', 'l', 'e', 0},
                               packet_read_map_start, packet_write_map_start, &start);
    EXPECT_EQ(start.size, 16u);
    EXPECT_TRUE(start.has_crc);
    EXPECT_EQ(start.crc, 0x12345678u);
    EXPECT_STREQ(start.name, "isle");

    // A name without NUL is read to the end of the packet.
    Bytes open = {1, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'};
    ASSERT_TRUE(packet_read_map_start(open.data(), open.size(), &start));
    EXPECT_STREQ(start.name, "ab");

    Bytes data = {0x78, 0x9C, 1, 2, 3};
    PacketMapData piece;
    // The bytes are opaque here, and the piece's length is simply that of the payload.
    round_trip<PacketMapData>(data, packet_read_map_data, packet_write_map_data, &piece);
    EXPECT_EQ(piece.length, 5u);

    PacketMapCached cached;
    round_trip<PacketMapCached>({1}, packet_read_map_cached, packet_write_map_cached, &cached);
    EXPECT_EQ(cached.cached, 1);
}

TEST(Packet, WorldUpdateLayouts) {
    // Two 24-byte entries: entry i belongs to player i.
    Bytes two = {F_1, F_2, F_3, F_HALF, F_0, F_M1, F_10, F_100, F_63, F_0, F_1, F_0};
    PacketWorldUpdate update;
    // 48 bytes divide by 24 but not by 25, which selects the layout without ids. The player ids
    // checked below are then filled in by the reader from the entry's index.
    round_trip<PacketWorldUpdate>(two, packet_read_world_update, packet_write_world_update, &update);
    EXPECT_FALSE(update.has_ids);
    ASSERT_EQ(update.count, 2u);
    EXPECT_EQ(update.entries[1].player_id, 1);
    expect_vec(update.entries[0].pos, 1, 2, 3);
    expect_vec(update.entries[0].orientation, 0.5f, 0, -1);
    expect_vec(update.entries[1].pos, 10, 100, 63);

    // Two 25-byte entries (50 bytes) carry their ids.
    Bytes ids = {30, F_1, F_2, F_3, F_0, F_0, F_1, 7, F_10, F_10, F_10, F_M1, F_0, F_0};
    // 50 divides by 25 and not by 24. The ids 30 and 7 are neither in order nor equal to their
    // index, so a reader that numbered the entries itself would fail.
    round_trip<PacketWorldUpdate>(ids, packet_read_world_update, packet_write_world_update, &update);
    EXPECT_TRUE(update.has_ids);
    ASSERT_EQ(update.count, 2u);
    EXPECT_EQ(update.entries[0].player_id, 30);
    EXPECT_EQ(update.entries[1].player_id, 7);
    expect_vec(update.entries[1].orientation, -1, 0, 0);

    // 600 bytes is a multiple of both: read as 25 entries of 24 bytes.
    Bytes both(600, 0);
    ASSERT_TRUE(packet_read_world_update(both.data(), both.size(), &update));
    EXPECT_FALSE(update.has_ids);
    EXPECT_EQ(update.count, 25u);
    EXPECT_EQ(update.entries[24].player_id, 24);

    // More than 256 entries: the first 256.
    Bytes many(24 * 300, 0);
    // 7200 bytes also divide by 25, and again the 24-byte layout wins. Surplus entries are dropped
    // and the packet is still accepted.
    ASSERT_TRUE(packet_read_world_update(many.data(), many.size(), &update));
    EXPECT_EQ(update.count, 256u);

    // 24 entries with ids would be 600 bytes; the writer repeats one so the reader keeps the ids.
    PacketWorldUpdate out{};
    // round_trip does not fit here: 24 entries go in and 25 come back.
    out.has_ids = true;
    out.count = 24;
    for (int i = 0; i < 24; i++)
        out.entries[i].player_id = uint8_t(100 + i);
    uint8_t buffer[PACKET_MAX_RECORD_PAYLOAD];
    size_t n = packet_write_world_update(&out, buffer, sizeof buffer);
    // 25 entries of 25 bytes give 625, which leaves a remainder of 1 when divided by 24, so the
    // reader can only choose the layout with ids.
    EXPECT_EQ(n, 625u);
    ASSERT_TRUE(packet_read_world_update(buffer, n, &update));
    EXPECT_TRUE(update.has_ids);
    EXPECT_EQ(update.count, 25u);
    EXPECT_EQ(update.entries[23].player_id, 123);
    // The extra entry is a copy of the last real one, player 100 + 23 = 123, so no unknown player
    // appears.
    EXPECT_EQ(update.entries[24].player_id, 123);
}

// The state data's head: player 3, fog (b 0x10, g 0x20, r 0x30), team colours, names.
Bytes state_head(uint8_t mode) {
    // Ten bytes: the player id, then three colours in blue, green, red order. FF 00 00 is
    // therefore a pure blue team and 00 00 FF a pure red one.
    Bytes b = {3, 0x10, 0x20, 0x30, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF};
    // "Blue" takes 4 characters and 6 NULs. The loop stops at 20 and so leaves out the literal's
    // own terminator.
    const char names[] = "Blue\0\0\0\0\0\0GreenTeam1";  // 10 bytes each, the second without NUL
    for (int i = 0; i < 20; i++)
        b.push_back(uint8_t(names[i]));
    // The mode lands at offset 30, which makes the head 31 bytes long. Mode data starts at offset
    // 31.
    b.push_back(mode);
    return b;
}

TEST(Packet, StateDataLayouts) {
    Bytes ctf = state_head(0);
    // An intel slot takes 12 bytes either way: three floats when it lies on the ground, or a
    // carrier id and 11 filler bytes when its flag is set. Flags 0x02 set bit 1, so only slot 1 is
    // read as carried. With the head this gives 31 + 4 + 24 + 24 = 83 bytes.
    Bytes ctf_data = {2, 1, 10, 0x02,                        // scores, limit, intel 1 carried
                      F_100, F_256, F_63,                    // intel 0 lies here
                      17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // intel 1 carried by player 17
                      F_10, F_10, F_63, F_256, F_100, F_63};
    ctf.insert(ctf.end(), ctf_data.begin(), ctf_data.end());
    ASSERT_EQ(ctf.size(), 83u);
    PacketStateData state;
    round_trip<PacketStateData>(ctf, packet_read_state_data, packet_write_state_data, &state);
    EXPECT_EQ(state.player_id, 3);
    EXPECT_EQ(state.fog_color, color_rgb(0x30, 0x20, 0x10));
    EXPECT_EQ(state.team_color[0], color_rgb(0, 0, 0xFF));
    EXPECT_EQ(state.team_color[1], color_rgb(0xFF, 0, 0));
    EXPECT_STREQ(state.team_name[0], "Blue");
    // This name fills its 10 wire bytes, so the string compares equal only if the record has room
    // for an eleventh byte and the reader puts a NUL there.
    EXPECT_STREQ(state.team_name[1], "GreenTeam1");
    EXPECT_EQ(state.gamemode, PACKET_MODE_CTF);
    EXPECT_EQ(state.ctf.team_score[0], 2);
    EXPECT_EQ(state.ctf.team_score[1], 1);
    EXPECT_EQ(state.ctf.capture_limit, 10);
    EXPECT_EQ(state.ctf.intel_flags, 2);
    expect_vec(state.ctf.intel_pos[0], 100, 256, 63);
    EXPECT_EQ(state.ctf.intel_carrier[1], 17);
    expect_vec(state.ctf.base[0], 10, 10, 63);
    expect_vec(state.ctf.base[1], 256, 100, 63);

    Bytes tc = state_head(1);
    tc.push_back(2);
    // All 16 records are on the wire although the count says 2: 31 + 1 + 16 * 13 = 240 bytes. The
    // round trip demands that reader and writer handle the records past the count too, as the
    // check of territory 15 shows.
    for (int i = 0; i < 16; i++) {
        Bytes record = {F_100, F_256, F_63, uint8_t(i == 1 ? 1 : 255)};
        tc.insert(tc.end(), record.begin(), record.end());
    }
    ASSERT_EQ(tc.size(), 240u);
    round_trip<PacketStateData>(tc, packet_read_state_data, packet_write_state_data, &state);
    EXPECT_EQ(state.gamemode, PACKET_MODE_TC);
    EXPECT_EQ(state.tc.territory_count, 2);
    expect_vec(state.tc.territories[15].pos, 100, 256, 63);
    EXPECT_EQ(state.tc.territories[1].team, 1);
    EXPECT_EQ(state.tc.territories[2].team, 255);

    // A count past the 16 records is cut to them.
    tc[31] = 40;
    ASSERT_TRUE(packet_read_state_data(tc.data(), tc.size(), &state));
    EXPECT_EQ(state.tc.territory_count, 16);

    // An unknown mode carries no data; its 31 bytes are read.
    Bytes other = state_head(7);
    round_trip<PacketStateData>(other, packet_read_state_data, packet_write_state_data, &state);
    EXPECT_EQ(state.gamemode, 7);
}

TEST(Packet, ExtensionLayouts) {
    PacketExtInfo ext;
    // A count byte is followed by pairs of id and version, 1 + 2 * 4 = 9 bytes.
    round_trip<PacketExtInfo>({4, 0x00, 1, 0xC0, 1, 0xC1, 1, 0xC2, 1}, packet_read_ext_info, packet_write_ext_info,
                              &ext);
    ASSERT_EQ(ext.count, 4);
    EXPECT_EQ(ext.extensions[1].id, 0xC0);
    EXPECT_EQ(ext.extensions[3].version, 1);
    round_trip<PacketExtInfo>({0}, packet_read_ext_info, packet_write_ext_info, &ext);
    EXPECT_EQ(ext.count, 0);

    PacketHandshakeInit init;
    round_trip<PacketHandshakeInit>({0xDE, 0xAD}, packet_read_handshake_init, packet_write_handshake_init, &init);
    EXPECT_EQ(init.length, 2u);
    PacketHandshakeReturn back;
    // An empty payload is valid for this packet. The reader may be handed a null pointer with
    // length 0 here and must still succeed.
    round_trip<PacketHandshakeReturn>({}, packet_read_handshake_return, packet_write_handshake_return, &back);
    EXPECT_EQ(back.length, 0u);
}

// One payload and whether its reader should take it. The text in why is printed on failure, since
// the id alone does not tell several cases of one packet apart.
struct LengthCase {
    PacketDirection direction;
    uint8_t id;
    Bytes payload;
    bool accepted;
    const char* why;
};

const PacketDirection TC_ = PACKET_TO_CLIENT;
const PacketDirection TS_ = PACKET_TO_SERVER;

// Bytes(n) in parentheses is n zero bytes, while a braced list gives the bytes themselves.
// Refusals come from three sources: a length that does not fit, a value out of range such as tool
// 4, and a direction or id without a row. For 30 bytes of world update, 24 leaves 6 over and 25
// leaves 5, so neither layout fits.
const LengthCase kLengths[] = {
    {TC_, PACKET_WORLD_UPDATE, Bytes(600), true, "600: 25 entries of 24"},
    {TC_, PACKET_WORLD_UPDATE, Bytes(50), true, "50: 2 entries of 25"},
    {TC_, PACKET_WORLD_UPDATE, Bytes(30), false, "30: neither layout"},
    {TC_, PACKET_WORLD_UPDATE, Bytes(), false, "empty"},
    {TC_, PACKET_MAP_START, Bytes(4), true, "size only"},
    {TC_, PACKET_MAP_START, Bytes(3), false, "short of the size"},
    {TC_, PACKET_MAP_START, Bytes(7), false, "short of the checksum"},
    {TC_, PACKET_MAP_START, Bytes(8), true, "checksum, empty name"},
    {TC_, PACKET_EXT_INFO, {3, 0, 1, 0xC0, 1, 0xC1}, false, "count 3 needs 7 bytes"},
    {TC_, PACKET_EXT_INFO, {3, 0, 1, 0xC0, 1, 0xC1, 1}, true, "count 3 in 7 bytes"},
    {TS_, PACKET_EXT_INFO, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, "count 5 in 10 bytes"},
    {TC_, PACKET_EXT_INFO, {}, false, "no count"},
    {TC_, PACKET_PLAYER_PROPERTIES, Bytes(10), false, "10 bytes"},
    {TC_, PACKET_PLAYER_PROPERTIES, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, "sub-type 1"},
    {TC_, PACKET_PLAYER_PROPERTIES, Bytes(11), true, "11 bytes, sub-type 0"},
    {TC_, PACKET_SET_TOOL, {1, 4}, false, "tool 4"},
    {TS_, PACKET_SET_TOOL, {1, 4}, false, "tool 4 from a client"},
    {TC_, PACKET_KILL_ACTION, {1, 2, 7, 5}, false, "kill type 7"},
    {TC_, PACKET_BLOCK_ACTION, {1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, "block action 4"},
    {TC_, PACKET_SET_HP, Bytes(9), false, "damage source cut short"},
    {TC_, PACKET_STATE_DATA, state_head(0), false, "capture the flag without its data"},
    {TC_, PACKET_STATE_DATA, state_head(7), true, "unknown mode, head alone"},
    {TC_, PACKET_STATE_DATA, Bytes(30), false, "head cut short"},
    {TC_, PACKET_CHAT_MESSAGE, {1}, false, "no chat type"},
    {TS_, PACKET_VERSION_RESPONSE, {'D', 0, 1}, false, "no revision"},
    {TC_, PACKET_MAP_DATA, {}, true, "empty map data"},
    {TC_, PACKET_RESTOCK, {}, true, "restock is not read"},
    {TC_, PACKET_CHANGE_TEAM, {1, 1}, false, "never sent by a server"},
    {TS_, PACKET_MAP_START, Bytes(8), false, "never sent by a client"},
    {TC_, 29, {1, 1}, false, "empty slot 29"},
    {TC_, 200, {1}, false, "empty slot 200"},
};

TEST(Packet, LengthRules) {
    // EXPECT rather than ASSERT lets the remaining cases run after a failure. The id is cast to
    // int because a uint8_t would be printed as a character.
    for (const LengthCase& c : kLengths)
        EXPECT_EQ(accepts(c.direction, c.id, c.payload), c.accepted) << int(c.id) << ": " << c.why;

    // resize fills with zeros, so the territory count is 0 here. 239 bytes are still refused and
    // 240 accepted: the 16 records are required whatever the count says.
    Bytes tc = state_head(1);
    tc.resize(239);
    EXPECT_FALSE(accepts(TC_, PACKET_STATE_DATA, tc)) << "territories cut short";
    tc.resize(240);
    EXPECT_TRUE(accepts(TC_, PACKET_STATE_DATA, tc));
}

// Every row of the table against payloads from empty to past its minimum, on exact-size buffers:
// the reader refuses below the minimum and never reads past the length (ASan watches).
TEST(Packet, EveryReaderHonoursItsMinimum) {
    size_t count = 0;
    const PacketLayout* rows = packet_layouts(&count);
    // Guards the loop below, which would pass without checking anything if the table came back
    // empty.
    ASSERT_GT(count, 50u);
    for (size_t i = 0; i < count; i++) {
        const PacketLayout& row = rows[i];
        // Looking a row up by its own key must lead back to the same row. Two rows with the same
        // direction and id would fail here, because the lookup can return only one of them.
        EXPECT_EQ(packet_layout(row.direction, row.id), &row) << row.name;
        for (size_t length = 0; length <= size_t(row.min_length) + 3; length++) {
            Bytes payload(length, 0);
            bool ok = accepts(row.direction, row.id, payload);
            // Under these three rules any length from the minimum up should be accepted when the
            // bytes are zero. The other rules depend on more than the minimum; world updates, for
            // instance, need a multiple of the entry size. Such rows get no expectation from their
            // minimum up, but their readers still run at each length.
            bool plain = row.rule == PACKET_LENGTH_MIN || row.rule == PACKET_LENGTH_TEXT ||
                         row.rule == PACKET_LENGTH_ANY;
            if (length < row.min_length) {
                EXPECT_FALSE(ok) << row.name << " at " << length;
            } else if (plain) {
                EXPECT_TRUE(ok) << row.name << " at " << length;
            }
        }
    }
}

TEST(Packet, ColourRoundTrip) {
    uint8_t wire[3];
    packet_color_write(color_rgb(200, 100, 50), wire);  // the memory order holds 0x003264C8
    EXPECT_EQ(wire[0], 50);
    EXPECT_EQ(wire[1], 100);
    EXPECT_EQ(wire[2], 200);
    EXPECT_EQ(packet_color_read(wire), 0x3264C8u);
    // Of 0xFF123456 only the low three bytes travel, as 12 34 56, and reading them gives a top
    // byte of 0. A colour held with a non-zero top byte therefore does not compare equal after a
    // trip over the wire.
    packet_color_write(0xFF123456, wire);  // the top byte is not carried
    EXPECT_EQ(wire[0], 0x12);
    EXPECT_EQ(wire[2], 0x56);
    EXPECT_EQ(packet_color_read(wire), 0x123456u);
}

TEST(Packet, CoordinateConversion) {
    const float wire[3] = {10, 20, 30};
    float client[3], back[3];
    // The wire's z grows downwards and becomes the client's height as 63 - z, while the wire's y
    // becomes the client's z. So (10, 20, 30) turns into (10, 63 - 30, 20) = (10, 33, 20).
    packet_position_to_client(wire, client);
    expect_vec(client, 10, 33, 20);
    packet_position_to_wire(client, back);
    expect_vec(back, 10, 20, 30);

    const float bottom[3] = {0, 0, 63};  // the water layer is height 0
    packet_position_to_client(bottom, client);
    expect_vec(client, 0, 0, 0);

    const float dir[3] = {1, 2, 3};
    // Directions swap axes and flip the sign like positions but without the offset of 63, so (1,
    // 2, 3) becomes (1, -3, 2).
    packet_direction_to_client(dir, client);
    expect_vec(client, 1, -3, 2);
    packet_direction_to_wire(client, back);
    expect_vec(back, 1, 2, 3);

    // In place works too.
    float v[3] = {1, 2, 3};
    // Source and target are the same array, so the conversion has to save the old y before storing
    // the height over it: y becomes 63 - 3 = 60 and z takes the old y, 2.
    packet_position_to_client(v, v);
    expect_vec(v, 1, 60, 2);

    const int32_t block[3] = {5, 7, 63};
    int32_t cell[3], cell_back[3];
    // Blocks follow the same mapping in whole numbers: (5, 7, 63) becomes (5, 63 - 63, 7), and the
    // way back restores z as 63 - 0.
    packet_block_to_client(block, cell);
    EXPECT_EQ(cell[0], 5);
    EXPECT_EQ(cell[1], 0);
    EXPECT_EQ(cell[2], 7);
    packet_block_to_wire(cell, cell_back);
    EXPECT_EQ(cell_back[2], 63);
    EXPECT_EQ(cell_back[1], 7);
}

}  // namespace
