// packet.h — the game packets' ids, their records, the layout table with its length rules,
// and the coordinate and colour conversions between the wire and the client.
//
// A game packet is one byte of id followed by its payload; every reader and writer works on
// the payload alone. Readers (packet_read.h) take (payload, length) and fill a record; writers
// (packet_write.h) fill a payload buffer and return its length; both go through the field lists
// of packet_fields.h on the bounded cursors of packet_cursor.h. Records keep positions in the
// wire frame (the conversions below cross into the client's frame) and colours in the memory
// order 0x00BBGGRR of core/color.h.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

enum PacketId : uint8_t {
    PACKET_POSITION_DATA = 0,
    PACKET_ORIENTATION_DATA = 1,
    PACKET_WORLD_UPDATE = 2,
    PACKET_INPUT_DATA = 3,
    PACKET_WEAPON_INPUT = 4,
    PACKET_SET_HP = 5,  // server to client
    PACKET_HIT = 5,     // client to server
    PACKET_GRENADE = 6,
    PACKET_SET_TOOL = 7,
    PACKET_SET_COLOR = 8,
    PACKET_EXISTING_PLAYER = 9,
    PACKET_SHORT_PLAYER_DATA = 10,
    PACKET_MOVE_OBJECT = 11,
    PACKET_CREATE_PLAYER = 12,
    PACKET_BLOCK_ACTION = 13,
    PACKET_BLOCK_LINE = 14,
    PACKET_STATE_DATA = 15,
    PACKET_KILL_ACTION = 16,
    PACKET_CHAT_MESSAGE = 17,
    PACKET_MAP_START = 18,
    PACKET_MAP_DATA = 19,
    PACKET_PLAYER_LEFT = 20,
    PACKET_TERRITORY_CAPTURE = 21,
    PACKET_PROGRESS_BAR = 22,
    PACKET_INTEL_CAPTURE = 23,
    PACKET_INTEL_PICKUP = 24,
    PACKET_INTEL_DROP = 25,
    PACKET_RESTOCK = 26,
    PACKET_FOG_COLOR = 27,
    PACKET_WEAPON_RELOAD = 28,
    PACKET_CHANGE_TEAM = 29,
    PACKET_CHANGE_WEAPON = 30,
    PACKET_HANDSHAKE_INIT = 31,  // server to client
    PACKET_MAP_CACHED = 31,      // client to server
    PACKET_HANDSHAKE_RETURN = 32,
    PACKET_VERSION_REQUEST = 33,
    PACKET_VERSION_RESPONSE = 34,
    PACKET_EXT_INFO = 60,
    PACKET_PLAYER_PROPERTIES = 64,
};

enum PacketDirection : uint8_t {
    PACKET_TO_CLIENT = 0,  // sent by the server, read by the client
    PACKET_TO_SERVER = 1,  // sent by the client, read by the server
};

constexpr int PACKET_MAX_PLAYERS = 256;
constexpr int PACKET_MAX_TERRITORIES = 16;
constexpr uint8_t PACKET_TEAM_SPECTATOR = 255;
// Record string capacities, terminating NUL included. Longer texts on the wire are cut.
constexpr size_t PACKET_NAME_SIZE = 32;
constexpr size_t PACKET_MAP_NAME_SIZE = 64;
constexpr size_t PACKET_CHAT_SIZE = 256;
constexpr size_t PACKET_VERSION_TEXT_SIZE = 64;
constexpr size_t PACKET_TEAM_NAME_SIZE = 11;  // 10 bytes on the wire plus the NUL

// Key-state bits of PacketInputData.
enum : uint8_t {
    PACKET_KEY_FORWARD = 1 << 0,
    PACKET_KEY_BACKWARD = 1 << 1,
    PACKET_KEY_LEFT = 1 << 2,
    PACKET_KEY_RIGHT = 1 << 3,
    PACKET_KEY_JUMP = 1 << 4,
    PACKET_KEY_CROUCH = 1 << 5,
    PACKET_KEY_SNEAK = 1 << 6,
    PACKET_KEY_SPRINT = 1 << 7,
};

enum PacketGameMode : uint8_t { PACKET_MODE_CTF = 0, PACKET_MODE_TC = 1 };

// ---- records, in id order --------------------------------------------------------------

struct PacketPositionData { float pos[3]; };
struct PacketOrientationData { float orientation[3]; };

struct PacketWorldUpdateEntry {
    uint8_t player_id;  // the entry's index in the 24-byte layout
    float pos[3];
    float orientation[3];
};
struct PacketWorldUpdate {
    bool has_ids;  // the 25-byte layout, which names each entry's player
    uint32_t count;
    PacketWorldUpdateEntry entries[PACKET_MAX_PLAYERS];
};

struct PacketInputData { uint8_t player_id; uint8_t keys; };
struct PacketWeaponInput { uint8_t player_id; uint8_t buttons; };

struct PacketSetHP {
    uint8_t health;
    uint8_t damage_type;  // 1: a hit
    float source[2];      // wire x and y of the damage source
};
struct PacketHit { uint8_t target_id; uint8_t hit_type; };  // 0 torso, 1 head, 2 arms, 3 legs, 4 spade

struct PacketGrenade {
    uint8_t player_id;
    float fuse;
    float pos[3];
    float velocity[3];
};

struct PacketSetTool { uint8_t player_id; uint8_t tool; };
struct PacketSetColor { uint8_t player_id; uint32_t color; };

struct PacketExistingPlayer {
    uint8_t player_id;
    uint8_t team;
    uint8_t weapon;
    uint8_t held_tool;
    uint32_t kills;
    uint32_t color;
    char name[PACKET_NAME_SIZE];
};

struct PacketMoveObject { uint8_t object_id; uint8_t team; float pos[3]; };

struct PacketCreatePlayer {
    uint8_t player_id;
    uint8_t weapon;
    uint8_t team;
    float pos[3];
    char name[PACKET_NAME_SIZE];
};

struct PacketBlockAction {
    uint8_t player_id;
    uint8_t action;  // 0 build, 1 destroy, 2 column of three, 3 cube of 3 × 3 × 3
    int32_t pos[3];
};
struct PacketBlockLine { uint8_t player_id; int32_t start[3]; int32_t end[3]; };

struct PacketCtfState {
    uint8_t team_score[2];
    uint8_t capture_limit;
    uint8_t intel_flags;       // bit t: the intel of team t is carried
    uint8_t intel_carrier[2];  // valid while carried
    float intel_pos[2][3];     // valid while not carried
    float base[2][3];
};
struct PacketTerritory { float pos[3]; uint8_t team; };
struct PacketTcState {
    uint8_t territory_count;  // at most 16; a larger count on the wire is cut to 16
    PacketTerritory territories[PACKET_MAX_TERRITORIES];
};
struct PacketStateData {
    uint8_t player_id;
    uint32_t fog_color;
    uint32_t team_color[2];
    char team_name[2][PACKET_TEAM_NAME_SIZE];
    uint8_t gamemode;  // another value carries no mode data
    PacketCtfState ctf;
    PacketTcState tc;
};

struct PacketKillAction {
    uint8_t victim_id;
    uint8_t killer_id;
    uint8_t kill_type;  // 0 weapon, 1 headshot, 2 spade, 3 grenade, 4 fall, 5 team, 6 weapon change
    uint8_t respawn_time;
};

struct PacketChatMessage {
    uint8_t player_id;
    uint8_t chat_type;
    char text[PACKET_CHAT_SIZE];
};

struct PacketMapStart {
    uint32_t size;  // of the compressed map
    bool has_crc;   // false: the 4-byte layout without checksum and name
    uint32_t crc;
    char name[PACKET_MAP_NAME_SIZE];
};

// Views into the payload they were read from; valid as long as that buffer.
struct PacketMapData { const uint8_t* data; size_t length; };
struct PacketHandshakeInit { const uint8_t* data; size_t length; };
struct PacketHandshakeReturn { const uint8_t* data; size_t length; };

struct PacketPlayerLeft { uint8_t player_id; };
struct PacketTerritoryCapture { uint8_t territory; uint8_t winning; uint8_t team; };
struct PacketProgressBar {
    uint8_t territory;
    uint8_t team;
    int8_t rate;
    float progress;  // 0-1 after reading
};
struct PacketIntelCapture { uint8_t player_id; uint8_t winning; };
struct PacketIntelPickup { uint8_t player_id; };
struct PacketIntelDrop { uint8_t player_id; float pos[3]; };
struct PacketRestock { uint8_t player_id; };  // 0 when the payload is empty
struct PacketFogColor { uint32_t color; };
struct PacketWeaponReload { uint8_t player_id; uint8_t ammo; uint8_t reserve; };
struct PacketChangeTeam { uint8_t player_id; uint8_t team; };
struct PacketChangeWeapon { uint8_t player_id; uint8_t weapon; };
struct PacketMapCached { uint8_t cached; };

struct PacketVersionResponse {
    char client_id;
    uint8_t major;
    uint8_t minor;
    uint8_t revision;
    char text[PACKET_VERSION_TEXT_SIZE];
};

struct PacketExtension { uint8_t id; uint8_t version; };
struct PacketExtInfo {
    uint8_t count;
    PacketExtension extensions[255];
};

struct PacketPlayerProperties {
    uint8_t player_id;
    uint8_t health;
    uint8_t blocks;
    uint8_t grenades;
    uint8_t ammo;
    uint8_t reserve;
    int32_t score;
};

// ---- the layout table ------------------------------------------------------------------

enum PacketLengthRule : uint8_t {
    PACKET_LENGTH_MIN,           // at least min_length; bytes beyond it are not read
    PACKET_LENGTH_TEXT,          // min_length bytes, then a text to the end of the packet
    PACKET_LENGTH_ANY,           // any length, the empty payload included
    PACKET_LENGTH_WORLD_UPDATE,  // a positive multiple of 24, else of 25
    PACKET_LENGTH_MAP_START,     // exactly 4, or 8 and a name
    PACKET_LENGTH_STATE_DATA,    // 31, plus 52 for capture the flag or 209 for territories
    PACKET_LENGTH_EXT_INFO,      // 1 + 2 × the count in byte 0
};

// One row per packet and direction. Readers, writers and both ends' dispatchers use it, so a
// length rule lives in one place. The typed readers and writers stand behind the erased ones.
struct PacketLayout {
    uint8_t id;
    PacketDirection direction;
    const char* name;
    PacketLengthRule rule;
    uint16_t min_length;
    size_t record_size;  // 0 for packets without a record
    // Clears the record and reads into it; false when the payload is refused.
    bool (*read)(const uint8_t* payload, size_t length, void* record);
    // Writes the record's payload, returning its length (cap: the buffer's size).
    size_t (*write)(const void* record, uint8_t* out, size_t cap);
};

// The table row of a packet id in one direction; null for an id that direction does not carry.
const PacketLayout* packet_layout(PacketDirection direction, uint8_t id);
// Every row, for walking the whole table (tests, the fuzz target).
const PacketLayout* packet_layouts(size_t* count);
// Whether a payload meets its row's length rule (the reader also checks field values).
bool packet_length_ok(const PacketLayout* layout, const uint8_t* payload, size_t length);

// The largest payload any writer produces from a record (a full 25-byte world update; map data
// and handshake bytes are as long as the caller makes them).
constexpr size_t PACKET_MAX_RECORD_PAYLOAD = 25 * (PACKET_MAX_PLAYERS + 1);

// ---- conversions -----------------------------------------------------------------------

// Wire position (x, y, z down) ↔ client (x, height up, depth): client = (x, 63 − z, y).
void packet_position_to_client(const float wire[3], float client[3]);
void packet_position_to_wire(const float client[3], float wire[3]);
// Directions and velocities flip sign only: client = (x, −z, y).
void packet_direction_to_client(const float wire[3], float client[3]);
void packet_direction_to_wire(const float client[3], float wire[3]);
// Block cells: wire (x, y, z) is the client cell (x, 63 − z, y).
void packet_block_to_client(const int32_t wire[3], int32_t client[3]);
void packet_block_to_wire(const int32_t client[3], int32_t wire[3]);

// Three wire bytes blue, green, red ↔ the memory order 0x00BBGGRR (core/color.h); the top
// byte is not carried.
uint32_t packet_color_read(const uint8_t* bgr);
void packet_color_write(uint32_t color, uint8_t* bgr);

// Little-endian field access at a known place, for code that lays out raw bytes by hand (test
// fixtures, benchmarks); the readers and writers go through the cursors.
inline uint32_t packet_get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline float packet_get_f32(const uint8_t* p) { return std::bit_cast<float>(packet_get_u32(p)); }
inline void packet_put_u32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void packet_put_f32(uint8_t* p, float v) { packet_put_u32(p, std::bit_cast<uint32_t>(v)); }
